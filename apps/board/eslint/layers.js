// The web part's one-way layers, as an ESLint rule: a module under src/ may
// import its own top-level folder and the folders its layer lists, nothing else.
//
//   bridge → clients → UI kit → forms → views → app
//
// Clients build on one another in the order below; the UI kit imports no client;
// forms may use clients and the UI kit, never a view; a form or a view never
// imports the bridge or the runner (src/cli) for their values, only for their
// types (the bridge's pure results and guards excepted, see sharedModules).
// Tests and `testing/` fakes may import any layer: they stand in for it.
import fs from "node:fs";
import path from "node:path";

const utils = ["utils"];
const bridge = ["bridge", ...utils];
const backend = ["backend", ...bridge];
const telemetry = ["telemetry", ...backend];
const cli = ["cli", ...telemetry];
const daemons = ["daemons", ...cli];
const deeplinks = ["deeplinks", ...daemons];
const ui = ["ui", ...utils];
// Services and contexts hold the clients' React providers and widgets, which use the UI kit.
const services = ["services", ...deeplinks, "ui"];
const contexts = ["contexts", ...services];
const forms = ["forms", ...contexts.filter((f) => f !== "bridge" && f !== "cli")];
// The sequence graph: drawn from the sequence records with the UI kit, beside the forms.
const graph = ["graph", ...contexts.filter((f) => f !== "bridge" && f !== "cli")];
const views = ["views", "shell-ui", ...forms, "graph"];

/** For each top-level folder of src/: the folders it may import values from, and types from. */
export const layers = {
  utils: { values: utils },
  bridge: { values: bridge },
  backend: { values: backend },
  telemetry: { values: telemetry },
  cli: { values: cli },
  daemons: { values: daemons },
  deeplinks: { values: deeplinks },
  ui: { values: ui },
  services: { values: services },
  contexts: { values: contexts },
  forms: { values: forms, types: ["bridge", "cli"] },
  graph: { values: graph, types: ["bridge", "cli"] },
  views: { values: views, types: ["bridge", "cli"] },
  "shell-ui": { values: views, types: ["bridge", "cli"] },
  app: { values: null },
};

// Pure vocabulary every layer may use: results, shape guards and the bounded
// JSON reader (the bridge's own files, but none calls native code), and the view ids and navigation
// intents every layer routes with (types only).
const sharedModules = ["bridge/result", "bridge/guards", "bridge/json"];
const sharedTypeModules = ["views/types"];

const isTest = (file) => /\.test\.tsx?$|[\\/]testing[\\/]|[\\/]test-setup\.ts$/.test(file);

// "src/<folder>/..." or the folder itself → folder; files directly in src/
// (App.tsx, main.tsx) are the app.
function layerOf(srcDir, file) {
  const rel = path.relative(srcDir, file);
  if (rel === "" || rel.startsWith("..") || path.isAbsolute(rel)) return null;
  const parts = rel.split(path.sep);
  if (parts.length > 1) return parts[0];
  return isFolder(file) ? parts[0] : "app";
}

function isFolder(file) {
  try {
    return fs.statSync(file).isDirectory();
  } catch {
    return false;
  }
}

export const layersRule = {
  meta: {
    type: "problem",
    docs: { description: "Keeps imports between the folders of src/ one-way" },
    schema: [{ type: "object", properties: { srcDir: { type: "string" } }, required: ["srcDir"], additionalProperties: false }],
    messages: {
      forbidden: "{{from}} may not import {{to}} ({{what}}); the layers are bridge → clients → UI kit → forms → views → app",
      unknown: "src/{{folder}} has no place in the layer table of eslint/layers.js",
    },
  },
  create(context) {
    const srcDir = path.resolve(context.options[0].srcDir);
    const file = context.filename;
    if (isTest(file)) return {};
    const from = layerOf(srcDir, file);
    if (from === null) return {};
    const rule = layers[from];

    function check(node, source, typeOnly) {
      if (typeof source !== "string" || !source.startsWith(".")) return;
      const target = path.resolve(path.dirname(file), source);
      const to = layerOf(srcDir, target);
      if (to === null || to === from) return;
      if (!rule) return context.report({ node, messageId: "unknown", data: { folder: from } });
      if (rule.values === null || rule.values.includes(to)) return;
      const module = path.relative(srcDir, target).split(path.sep).join("/").replace(/\.[jt]sx?$/, "");
      if (sharedModules.includes(module)) return;
      if (typeOnly && (rule.types?.includes(to) || sharedTypeModules.includes(module))) return;
      context.report({ node, messageId: "forbidden", data: { from: `src/${from}`, to: `src/${to}`, what: source } });
    }

    const allTypes = (node) => node.specifiers.length > 0 && node.specifiers.every((s) => s.importKind === "type" || s.exportKind === "type");
    return {
      ImportDeclaration(node) {
        check(node, node.source.value, node.importKind === "type" || allTypes(node));
      },
      ExportNamedDeclaration(node) {
        if (node.source) check(node, node.source.value, node.exportKind === "type" || allTypes(node));
      },
      ExportAllDeclaration(node) {
        check(node, node.source.value, node.exportKind === "type");
      },
      ImportExpression(node) {
        if (node.source.type === "Literal") check(node, node.source.value, false);
      },
    };
  },
};

export default { rules: { layers: layersRule } };
