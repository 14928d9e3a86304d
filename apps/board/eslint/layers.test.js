// The layer rule on a table of imports: which edges pass and which fail.
import path from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { RuleTester } from "eslint";
import tseslint from "typescript-eslint";
import { layersRule } from "./layers.js";

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

// The real src/, so that an import of a folder's index finds the folder.
const srcDir = fileURLToPath(new URL("../src", import.meta.url));
const at = (file) => path.join(srcDir, file);
const options = [{ srcDir }];
const tester = new RuleTester({ languageOptions: { parser: tseslint.parser } });

const ok = (file, code) => ({ filename: at(file), code, options });
const bad = (file, code) => ({ filename: at(file), code, options, errors: [{ messageId: "forbidden" }] });

tester.run("board/layers", layersRule, {
  valid: [
    ok("cli/run.ts", 'import { invoke } from "../bridge/native";'),
    ok("services/deputy/client.ts", 'import { runCli } from "../../cli/run"; import { toastWarning } from "../../ui/toast-store";'),
    ok("forms/GateForm.tsx", 'import { Field } from "../ui/FormPanel"; import { ackGate } from "../services/gates/client";'),
    ok("views/dispatch/DispatchView.tsx", 'import { Button } from "../../ui/Button"; import { GateForm } from "../../forms/GateForm";'),
    ok("views/dispatch/model.ts", 'import type { Result } from "../../bridge/result";'),
    ok("views/dispatch/model.ts", 'import { type CliRunner } from "../../cli/run";'),
    ok("services/messaging/routing.ts", 'import type { ViewId } from "../../views/types";'),
    ok("views/settings/model.ts", 'import { isObject } from "../../bridge/guards"; import { ok, err } from "../../bridge/result";'),
    ok("views/code-index/model.ts", 'import { useContextSelection } from "../../contexts";'),
    ok("contexts/projects.ts", 'import { listProjects } from "../services/projects/client";'),
    ok("shell-ui/Sidebar.tsx", 'import { views } from "../views/registry";'),
    ok("app/MainShell.tsx", 'import { invoke } from "../bridge/native"; import { Header } from "../shell-ui/Header";'),
    ok("App.tsx", 'import { routeDeepLink } from "./deeplinks/routing";'),
    ok("ui/Select.tsx", 'import { cx } from "./cx"; import React from "react"; import tokens from "@orlim/theme/tokens";'),
    // Tests and fakes may reach any layer.
    ok("views/dispatch/DispatchView.test.tsx", 'import { fakeShell } from "../../bridge/testing/fake-shell";'),
    ok("telemetry/testing/recording-telemetry.ts", 'import { fakeFetch } from "../../daemons/testing/fake-fetch";'),
  ],
  invalid: [
    // A view calls no bridge or runner itself.
    bad("views/dispatch/DispatchView.tsx", 'import { invoke } from "../../bridge/native";'),
    bad("views/dispatch/DispatchView.tsx", 'import { runCli } from "../../cli/run";'),
    bad("views/dispatch/DispatchView.tsx", 'const m = import("../../cli/run");'),
    bad("views/dispatch/index.ts", 'export { runCli } from "../../cli/run";'),
    bad("views/dispatch/DispatchView.tsx", 'import { runCli } from "../../cli";'),
    bad("views/dispatch/DispatchView.tsx", 'import { memo } from "../../bridge/memo";'),
    // The UI kit imports no client.
    bad("ui/Select.tsx", 'import { runCli } from "../cli/run";'),
    bad("ui/Toasts.tsx", 'import { useContextSelection } from "../contexts/hooks";'),
    // Lower layers never import higher ones.
    bad("bridge/report.ts", 'import { reportUnrecognisedReport } from "../telemetry/reporters";'),
    bad("backend/home.ts", 'import { runCli } from "../cli/run";'),
    bad("services/messaging/routing.ts", 'import { viewSections } from "../../views/types";'),
    bad("services/messaging/provider.tsx", 'import { GateForm } from "../../forms/GateForm";'),
    bad("services/projects/client.ts", 'import { useContextSelection } from "../../contexts";'),
    bad("forms/GateForm.tsx", 'import { DispatchView } from "../views/dispatch/DispatchView";'),
    bad("forms/GateForm.tsx", 'import { invoke } from "../bridge/native";'),
    bad("views/dispatch/DispatchView.tsx", 'import { MainShell } from "../../app/MainShell";'),
    bad("utils/format.ts", 'import { Badge } from "../ui/Badge";'),
    { filename: at("widgets/Thing.tsx"), code: 'import { x } from "../ui/Badge";', options, errors: [{ messageId: "unknown" }] },
  ],
});
