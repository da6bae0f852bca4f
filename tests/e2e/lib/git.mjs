// Git fixtures of the end-to-end tests: real git on temporary repositories.
//
//   const env = { ...app.folders.env, ...gitIdentity };
//   makeRepository(folder, env, { remote: bare });   // branch main, one commit, pushed to bare
//   commitFile(folder, env, 'app.txt', 'one\n', 'change');
//   git(folder, env, 'rev-parse', 'HEAD');
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

/** Who the tests' commits are by, for an environment (the program's own commits too). */
export const gitIdentity = {
  GIT_AUTHOR_NAME: 'E2E',
  GIT_AUTHOR_EMAIL: 'e2e@example.com',
  GIT_COMMITTER_NAME: 'E2E',
  GIT_COMMITTER_EMAIL: 'e2e@example.com',
};

/** Runs git in the folder and returns its trimmed output; a failing git throws. */
export function git(cwd, env, ...args) {
  return execFileSync('git', args, { cwd, env, encoding: 'utf8' }).trim();
}

/** Writes the file and commits it on the checked-out branch. */
export function commitFile(folder, env, file, content, message) {
  fs.writeFileSync(path.join(folder, file), content);
  git(folder, env, 'add', '--', file);
  git(folder, env, 'commit', '-q', '-m', message);
}

/** True when git sees nothing to commit in the folder (untracked files count). */
export function isClean(folder, env) {
  return git(folder, env, 'status', '--porcelain', '--untracked-files=all') === '';
}

/**
 * A repository on branch main with one committed file (app.txt of three lines unless given), its
 * own user name and address, and pulls that merge. With remote (a path), a bare repository is
 * made there and main is pushed to it as origin's main, with upstream.
 */
export function makeRepository(folder, env, { file = 'app.txt', content = 'one\ntwo\nthree\n', remote } = {}) {
  fs.mkdirSync(folder, { recursive: true });
  git(folder, env, 'init', '-q', '-b', 'main');
  git(folder, env, 'config', 'user.email', gitIdentity.GIT_AUTHOR_EMAIL);
  git(folder, env, 'config', 'user.name', gitIdentity.GIT_AUTHOR_NAME);
  git(folder, env, 'config', 'pull.rebase', 'false');
  commitFile(folder, env, file, content, 'start');
  if (remote) {
    git(path.dirname(remote), env, 'init', '-q', '--bare', '-b', 'main', remote);
    git(folder, env, 'remote', 'add', 'origin', remote);
    git(folder, env, 'push', '-q', '-u', 'origin', 'main');
  }
}
