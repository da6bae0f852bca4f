// The page's lint rules. Besides the usual checks they hold the page's structure: each folder of
// src/ belongs to a layer, and a module imports only from its own layer and the layers below it:
//
//   types, lib → bridge → stores → ui, hooks → frame, dock → panels, session, settings, update → root
//
// (the root being the files named in ROOT_FILES). Every folder and file of src/ has its place here:
// one that has none stops the lint. No import cycles, even within a layer and even through
// type-only imports. Only the modules named below touch the state, dock and terminal libraries.
// Tests may import across layers (nothing imports a test); only tests import src/test and the
// testing libraries. These rules cannot be switched off in the code: comments that configure the
// lint are ignored, and each one found is reported.
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const LAYERS = [
  ['types', 'lib'],
  ['bridge'],
  ['stores'],
  ['ui', 'hooks'],
  ['frame', 'dock'],
  ['panels', 'session', 'settings', 'update'],
];
const ROOT_FILES = ['App.tsx', 'boot.ts', 'dockPanels.ts', 'main.tsx'];
/** What the files of each folder of src/ may be: modules (and style sheets beside them) in the
 * layers, style sheets in styles/, the tests' helpers in test/. */
const FOLDER_FILES = {
  ...Object.fromEntries(LAYERS.flat().map((name) => [name, /\.(tsx?|css)$/])),
  styles: /\.css$/,
  test: /\.tsx?$/,
};
const TEST_FILE = /\.test\.tsx?$/;

const SOURCE = join(import.meta.dirname, 'src');

/** The folders and files of src/ that have no place above. */
function unplacedEntries() {
  const unplaced = [];
  for (const entry of readdirSync(SOURCE, { withFileTypes: true })) {
    const kind = FOLDER_FILES[entry.name];
    if (!entry.isDirectory()) {
      if (!ROOT_FILES.includes(entry.name) && !TEST_FILE.test(entry.name)) unplaced.push(`src/${entry.name}`);
    } else if (!kind) {
      unplaced.push(`src/${entry.name}/`);
    } else {
      const files = readdirSync(join(SOURCE, entry.name), { recursive: true, withFileTypes: true });
      for (const file of files) {
        if (file.isFile() && !kind.test(file.name))
          unplaced.push(relative(import.meta.dirname, join(file.parentPath, file.name)));
      }
    }
  }
  return unplaced;
}

const unplaced = unplacedEntries();
if (unplaced.length > 0) {
  throw new Error(
    `${unplaced.join(', ')}: not placed in the page's layers. Add each folder to LAYERS or each ` +
      'root file to ROOT_FILES in eslint.config.js, at its place in the order.',
  );
}

const folder = (name) => `./src/${name}/**`;
/** The root files, as one pattern (the rule takes either patterns or plain paths, not both). */
const rootFiles = `./src/{${ROOT_FILES.join(',')}}`;

/** For every layer: the folders and root files above it, which it must not import. */
const layerZones = LAYERS.flatMap((layer, index) =>
  layer.map((name) => ({
    target: folder(name),
    from: [
      ...LAYERS.slice(index + 1)
        .flat()
        .map(folder),
      rootFiles,
    ],
    message: `${name}/ imports only from its own layer and those below it (see eslint.config.js).`,
  })),
);

const TESTS = ['src/**/*.test.ts', 'src/**/*.test.tsx', 'src/test/**'];

/** A library that only the listed modules may import. */
const onlyIn = (files, pattern, why) => ({ files, pattern, why });
const GUARDED_LIBRARIES = [
  onlyIn(['src/stores/state.ts'], 'zustand', 'stores use the state library through stores/state.ts'),
  onlyIn(['src/dock/**'], 'dockview', 'only dock/ knows the dock library'),
  onlyIn(
    ['src/ui/terminalInstance.ts', 'src/ui/terminalModules.ts'],
    '@xterm/*',
    'only ui/terminalInstance.ts and ui/terminalModules.ts use xterm.js',
  ),
];
/** Libraries only tests and src/test import (the product is built without them). */
const TESTING_LIBRARIES = ['@testing-library/*', 'vitest', 'jsdom'].map((pattern) =>
  onlyIn(TESTS, pattern, 'only tests and src/test use the testing libraries'),
);
/** The globals the test runner defines (vitest's `globals`), which the product must not use. */
const TEST_GLOBALS = ['vi', 'describe', 'it', 'test', 'expect', 'beforeEach', 'afterEach', 'beforeAll', 'afterAll'];

const restrictedFor = (libraries) => ({
  'no-restricted-imports': [
    'error',
    {
      patterns: libraries.map((library) => ({
        group: [library.pattern, `${library.pattern}/**`],
        message: library.why,
      })),
    },
  ],
});

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  { linterOptions: { noInlineConfig: true } },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: './tsconfig.json' })],
      // The cycle check reads the imported modules too, which takes their parser.
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
    },
    rules: {
      // The type checker already reports unused names (noUnusedLocals, noUnusedParameters).
      '@typescript-eslint/no-unused-vars': 'off',
      'react-hooks/rules-of-hooks': 'error',
      'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }],
      'import-x/no-self-import': 'error',
      'import-x/no-useless-path-segments': 'error',
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: TESTS,
    rules: {
      'import-x/no-restricted-paths': [
        'error',
        {
          zones: [...layerZones, { target: './src/**', from: './src/test/**', message: 'only tests import src/test.' }],
        },
      ],
      ...restrictedFor([...GUARDED_LIBRARIES, ...TESTING_LIBRARIES]),
      'no-restricted-globals': [
        'error',
        ...TEST_GLOBALS.map((name) => ({ name, message: 'only tests use the test runner' })),
      ],
    },
  },
  // The guarded libraries' own modules may import what they guard.
  ...GUARDED_LIBRARIES.map((library) => ({
    files: library.files,
    ignores: TESTS,
    rules: restrictedFor([...GUARDED_LIBRARIES.filter((other) => other !== library), ...TESTING_LIBRARIES]),
  })),
  prettier,
);
