// The page's lint rules. Besides the usual checks they hold the page's structure: each folder of
// src/ belongs to a layer, and a module imports only from its own layer and the layers below it:
//
//   types, lib → bridge → stores → ui, hooks → frame, dock → panels, session, settings, update → root
//
// (the root being App.tsx, main.tsx and the other files directly in src/). No import cycles, even
// within a layer. Only the modules named below touch the state, dock and terminal libraries.
// Tests may import across layers (nothing imports a test); only tests import src/test.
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
const ROOT_FILES = ['./src/*.ts', './src/*.tsx'];

const folder = (name) => `./src/${name}/**`;

/** For every layer: the folders and root files above it, which it must not import. */
const layerZones = LAYERS.flatMap((layer, index) =>
  layer.map((name) => ({
    target: folder(name),
    from: [
      ...LAYERS.slice(index + 1)
        .flat()
        .map(folder),
      ...ROOT_FILES,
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
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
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
      ...restrictedFor(GUARDED_LIBRARIES),
    },
  },
  // The guarded libraries' own modules (and their tests) may import what they guard.
  ...GUARDED_LIBRARIES.map((library) => ({
    files: library.files,
    rules: restrictedFor(GUARDED_LIBRARIES.filter((other) => other !== library)),
  })),
  prettier,
);
