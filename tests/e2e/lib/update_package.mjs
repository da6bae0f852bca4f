// An installed program and a newer version of it served from loopback, made by scripts/package.sh:
// this build is packaged and installed with the package's install.sh into the isolated folders; the
// "new version" is the same program with its version text raised (and, when asked, its application
// id made invalid so that every start of it fails before its window), packaged and signed with a
// key made for the test, and served with its manifest.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { binary, repositoryRoot } from './vorn.mjs';

const packageScript = path.join(repositoryRoot, 'scripts/package.sh');
const buildFolder = path.dirname(path.dirname(binary));
// The web process extension, where the build puts it and where the package puts it.
const extensionInBuild = 'desktop/page_extension/libvorn-page-extension.so';
export const extensionInPackage = 'lib/vorn/libvorn-page-extension.so';

function cacheValue(cache, name) {
  const line = cache.split('\n').find((entry) => entry.startsWith(`${name}:`));
  return line ? line.slice(line.indexOf('=') + 1) : null;
}

/** A higher version text of the same length, so the program's bytes can carry it in place. */
function raisedVersion(version) {
  const parts = version.split('.');
  for (let i = parts.length - 1; i >= 0; i--) {
    const raised = [...parts];
    raised[i] = String(Number(parts[i]) + 1);
    if (raised.join('.').length === version.length) return raised.join('.');
  }
  throw new Error(`cannot raise ${version} in place`);
}

/** The program's application id; one NUL-ended string. */
export const applicationId = 'dev.vorn.desktop';
/** Not a valid application id (a blank), of the same length. */
const brokenApplicationId = 'dev.vorn.desk op';

/** Whether the program's bytes carry the version text. */
export function holdsVersion(program, version) {
  return fs.readFileSync(program).includes(Buffer.from(`\0${version}\0`));
}

/** Replaces a NUL-ended string (the version text, the application id) in the program's bytes. */
function replaceText(bytes, from, to) {
  let replaced = 0;
  const needle = Buffer.from(`\0${from}\0`);
  for (let at = bytes.indexOf(needle); at !== -1; at = bytes.indexOf(needle, at + 1)) {
    bytes.write(`\0${to}\0`, at);
    replaced++;
  }
  return replaced;
}

export function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

export function isAlive(pid) {
  const stat = readText(`/proc/${pid}/stat`);
  return stat !== null && stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
}

/** Running processes whose program is the file at program. */
export function processesOf(program) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`).replace(/ \(deleted\)$/, '') === program && isAlive(Number(entry))) found.push(Number(entry));
    } catch {
      // Ended meanwhile, or not ours to look at.
    }
  }
  return found;
}

/**
 * Installs this build into the folders and serves a newer version (broken: its starts fail before
 * the window). Answers the installed program, both versions, the served package's size, the
 * environment that points the program at the server, and the server (to close).
 */
export async function installAndServeUpdate(folders, { broken = false } = {}) {
  const work = path.join(folders.root, 'work');
  const installedProgram = path.join(folders.data, 'vorn', 'app', 'bin', 'vorn');
  const cache = fs.readFileSync(path.join(buildFolder, 'CMakeCache.txt'), 'utf8');
  const oldVersion = cacheValue(cache, 'CMAKE_PROJECT_VERSION');
  const newVersion = raisedVersion(oldVersion);
  fs.mkdirSync(work);
  // The commands are driven from the test; the page's own automatic checks stay off.
  fs.mkdirSync(path.join(folders.data, 'vorn'), { recursive: true });
  fs.writeFileSync(path.join(folders.data, 'vorn', 'preferences.json'), JSON.stringify({ autoCheckUpdates: false }));
  execFileSync('minisign', ['-G', '-W', '-p', 'test.pub', '-s', 'test.key'], { cwd: work, stdio: 'ignore' });
  const publicKey = fs.readFileSync(path.join(work, 'test.pub'), 'utf8').split('\n')[1];

  // The installed version: this build, packaged and installed as a user would.
  execFileSync(packageScript, [buildFolder, path.join(work, 'old')], { stdio: 'ignore' });
  execFileSync(path.join(work, 'old', 'vorn', 'install.sh'), [], { env: folders.env, stdio: 'ignore' });

  // The new version: a build folder holding the same program with the higher version.
  const newBuild = path.join(work, 'new-build');
  fs.mkdirSync(path.join(newBuild, 'desktop'), { recursive: true });
  fs.writeFileSync(path.join(newBuild, 'CMakeCache.txt'),
    `CMAKE_PROJECT_VERSION:STATIC=${newVersion}\nVORN_UPDATE_MANIFEST_URL:STRING=unused\n`);
  const program = fs.readFileSync(binary);
  assert.ok(replaceText(program, oldVersion, newVersion) > 0, 'the version text is in the program');
  if (broken) assert.ok(replaceText(program, applicationId, brokenApplicationId) > 0, 'the application id is in the program');
  fs.writeFileSync(path.join(newBuild, 'desktop', 'vorn'), program, { mode: 0o755 });
  fs.mkdirSync(path.join(newBuild, path.dirname(extensionInBuild)), { recursive: true });
  fs.copyFileSync(path.join(buildFolder, extensionInBuild), path.join(newBuild, extensionInBuild));

  const server = http.createServer((request, response) => {
    const file = path.join(work, 'new', path.basename(request.url));
    if (!request.url.startsWith('/v1/') || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Length': fs.statSync(file).size });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/v1`;
  execFileSync(packageScript, [newBuild, path.join(work, 'new')], {
    env: { ...process.env, SIGN_KEY: path.join(work, 'test.key'), UPDATE_BASE_URL: base, NOTES: 'Faster merges' },
    stdio: 'ignore',
  });
  const manifest = JSON.parse(fs.readFileSync(path.join(work, 'new', 'manifest.json'), 'utf8'));
  const packageSize = fs.statSync(path.join(work, 'new', path.basename(Object.values(manifest.platforms)[0].url))).size;
  const updateEnv = { VORN_UPDATE_MANIFEST_URL: `${base}/manifest.json`, VORN_UPDATE_PUBLIC_KEY: publicKey };
  return { installedProgram, oldVersion, newVersion, packageSize, updateEnv, server };
}
