import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import layers from "./eslint/layers.js";

const srcDir = new URL("./src", import.meta.url).pathname;

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks, board: layers },
    rules: {
      // The classic hook rules and, of the compiler's stricter checks, only the effect one.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A hidden view's effects run again when it is shown, so an effect never sets state.
      "react-hooks/set-state-in-effect": "error",
      // tsc's noUnused* checks already allow a leading underscore for a deliberately unused name.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_" }],
      "board/layers": ["error", { srcDir }],
    },
  },
  {
    // Tests read parsed JSON and fakes loosely.
    files: ["src/**/*.test.{ts,tsx}", "src/**/testing/**"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
