// ESLint for the UI: TypeScript and React hook rules, and the layer rule. Layers point one way,
// routes → components → contexts → lib; an import from a higher layer is an error.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

/** Forbids imports of the given top-level folders of src/ from the files a block applies to. */
function layerRule(layer, forbidden) {
  return {
    'no-restricted-imports': [
      'error',
      {
        patterns: forbidden.map((folder) => ({
          group: [`**/${folder}/*`, `**/${folder}`],
          message: `${layer} must not import from ${folder}/: layers point routes → components → contexts → lib.`,
        })),
      },
    ],
  };
}

export default tseslint.config(
  { ignores: ['dist', '.e2e-*'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022 },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      // the React Compiler's rules, but for one: the dialogs fill their fields and the screens start their loads
      // by setting state in an effect, which only a rework of those flows would change
      ...reactHooks.configs['recommended-latest'].rules,
      'react-hooks/set-state-in-effect': 'off',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  { files: ['src/lib/**'], rules: layerRule('lib', ['contexts', 'components', 'routes']) },
  { files: ['src/contexts/**'], rules: layerRule('contexts', ['components', 'routes']) },
  { files: ['src/components/**'], rules: layerRule('components', ['routes']) },
);
