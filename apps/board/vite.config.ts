import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { releaseBuildId } from "./src/build-revision.ts";

// The board is served from an asset table built into the executable, so every
// file must be a real file of dist/ (no inline scripts: the page's CSP allows
// only the hashes of the table's scripts).
export default defineConfig(({ command }) => {
  // A build embeds its revision; the dev server and the tests are development builds.
  process.env.VITE_BOARD_BUILD_ID =
    command === "build" ? releaseBuildId(process.env.VITE_BOARD_BUILD_ID) : (process.env.VITE_BOARD_BUILD_ID ?? "dev");
  return {
    plugins: [react(), tailwindcss()],
    base: "/",
    build: {
      outDir: "dist",
      emptyOutDir: true,
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
      target: "es2022",
      sourcemap: false,
      // A size table of every chunk is the benchmark's business (bench/run.sh prints the asset table's size).
      reportCompressedSize: false,
      rolldownOptions: {
        // A dependency's module-level "use no memo" (the flow graph's compiler runtime) is a hint
        // to the React compiler, which this build does not run; its loss when bundled changes nothing.
        onLog(level, log, handler) {
          if (log.code === "MODULE_LEVEL_DIRECTIVE" && /[\\/]node_modules[\\/]react-compiler-runtime[\\/]/.test(log.id ?? "") && log.message.includes('"use no memo"')) return;
          handler(level, log);
        },
        output: {
          codeSplitting: {
            groups: [
              // What the first page needs arrives as one script, not dozens of small ones.
              { name: "index", tags: ["$initial"], priority: 2 },
              // The kit's small shared pieces of the lazily loaded views, packed together.
              { name: "kit", test: /node_modules[\\/]lucide-react|[\\/]src[\\/](ui|utils|contexts|bridge|cli|daemons|services|forms)[\\/]/, minShareCount: 2, priority: 1 },
            ],
          },
        },
      },
    },
    // The layout worker is an ES module, so the main thread can import the same file.
    worker: { format: "es" },
    server: { port: 1430, strictPort: true },
    test: {
      // Logic runs in plain node; components get a DOM. A .test.ts file that needs
      // one says so on its first line: `// @vitest-environment jsdom`.
      projects: [
        { extends: true, test: { name: "logic", include: ["src/**/*.test.ts"], environment: "node" } },
        // A file in a VM context of a worker that stays, not a fresh process: most of a
        // component file's time went on starting node and jsdom again.
        { extends: true, test: { name: "dom", include: ["src/**/*.test.tsx"], environment: "jsdom", pool: "vmForks" } },
      ],
      // One worker per core: the default leaves one core to the main process, which on
      // two cores halves the run while the main process mostly waits.
      maxWorkers: availableParallelism(),
      setupFiles: ["src/test-setup.ts"],
      restoreMocks: true,
      globals: true,
      // A timeout here only catches a hang: component tests render whole views, and on a
      // loaded runner one can take many seconds without being wrong.
      testTimeout: 30_000,
      // Builds for operators name their install script; the tests use a placeholder one.
      env: { VITE_BOARD_INSTALL_SCRIPT_URL: "https://releases.example.test/main/install.sh" },
    },
  };
});
