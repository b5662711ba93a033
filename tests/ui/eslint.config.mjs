// ESLint for the pages (ui/*.js) and the page tests (tests/ui/*.mjs); scripts/lint.sh runs
// it from the repository's root with this file as its config. The pages are plain browser
// scripts with no build step: each is one function run at load, sharing nothing but the
// window object (window.VTClip, window.__LARKSPAN__), so they are scripts, not modules.
// shell.js is an expression the engines wrap in a call, which no parser takes as a file.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['ui/shell.js', '**/node_modules/**'] },
  js.configs.recommended,
  {
    files: ['ui/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: { ...globals.browser } },
    rules: {
      // A catch that names its error only to drop it is written `catch (_)`.
      'no-unused-vars': ['error', { caughtErrors: 'none', argsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['tests/ui/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      // The functions the tests hand to page.evaluate run inside the page, with its globals.
      globals: { ...globals.node, ...globals.browser, VTClip: 'readonly' },
    },
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none', argsIgnorePattern: '^_' }],
    },
  },
];
