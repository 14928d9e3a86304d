// The foreman and messaging views against the stand-in orchestrator, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome, startDaemons, WORLD } from "../standin/harness.js";
import { launchBoard, makeUserDirs } from "./lib/board.js";

const openView = (label) => `document.querySelector('button[aria-label="${label}"]').click()`;
const clickButton = (scope, text) =>
  `[...document.querySelectorAll('${scope} button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click()`;

describe("orchestration consoles", () => {
  let home;
  let daemons;
  let board;
  before(async () => {
    home = await createHome({ seed: true });
    daemons = await startDaemons(home);
    board = await launchBoard({ env: { ...makeUserDirs(home.dir), ...home.env } });
    await board.waitFor("return !!document.querySelector('[data-testid=board-root]')", { timeout: 30000, message: "the main shell" });
  });
  after(async () => {
    await board?.close();
    await daemons?.stop();
    await home?.cleanup();
  });

  test("the foreman view lists the stand-in's services and a service restart reaches it", async () => {
    await board.exec(openView("Foreman"));
    await board.waitFor("return document.querySelectorAll('[data-testid=foreman-service-row]').length === 5", {
      timeout: 20000,
      message: "five service rows",
    });
    const services = await board.exec(
      "return [...document.querySelectorAll('[data-testid=foreman-service-row]')].map((r) => r.dataset.service + ':' + r.dataset.state)",
    );
    assert.deepEqual(services, ["dispatch:green", "messaging:green", "sequence:green", "scheduler:green", "ollama:unavailable"]);
    await board.screenshot("foreman-view");
    assert.deepEqual(await seriousFindings(board, "[data-testid=foreman-view]"), []);

    home.clearCalls();
    await board.exec("document.querySelector('[data-testid=foreman-service-row][data-service=sequence] button[aria-label=\"Restart sequence\"]').click()");
    await board.waitFor("return document.querySelector('[data-testid=foreman-outcome]')?.dataset.outcome === 'restart'", {
      timeout: 20000,
      message: "the restart's outcome",
    });
    assert.ok(home.calls().some((c) => c.app === "foreman" && c.args[0] === "restart" && c.args[1] === "sequence"));
  });

  test("a failing service shows as failing, and an up that cannot start it is reported as failed", async () => {
    home.mutateState((s) => {
      Object.assign(s.foreman.report.services.messaging, { green: false, detail: "connection refused", failsToStart: "port 9794 in use" });
      s.foreman.report.overall = "red";
    });
    await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-service-row][data-service=messaging]')?.dataset.state === 'red'", {
      timeout: 20000,
      message: "messaging shown as down",
    });
    await board.exec(clickButton("[data-testid=foreman-view]", "Up"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-outcome]')?.dataset.outcome === 'failed'", {
      timeout: 20000,
      message: "a failed up",
    });
    const outcome = await board.exec("return document.querySelector('[data-testid=foreman-outcome]').textContent");
    assert.match(outcome, /up failed/);
    assert.match(outcome, /messaging, port 9794 in use/);
    await board.screenshot("foreman-view-failed-up");
  });

  test("the messaging view lists messages, acknowledges one with a response, and bulk marking leaves the one asking for a response", async () => {
    await board.exec(openView("Messaging"));
    await board.waitFor("return document.querySelectorAll('[data-testid=message-row]').length >= 6", {
      timeout: 20000,
      message: "the message rows",
    });
    await board.screenshot("messaging-view");
    assert.deepEqual(await seriousFindings(board, "[data-testid=messaging-view]"), []);

    home.clearCalls();
    const M = WORLD.messages;
    await board.exec(`document.querySelector('[data-testid=message-row][data-message-id="${M.escalation}"]').click()`);
    await board.waitFor("return !!document.querySelector('[data-testid=message-detail] textarea')", { message: "the response field" });
    await board.exec(`
      const box = document.querySelector('[data-testid=message-detail] textarea');
      const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      set.call(box, '{"choice":"approve"}');
      box.dispatchEvent(new Event('input', { bubbles: true }));`);
    await board.screenshot("messaging-detail");
    await board.exec(clickButton("[data-testid=message-detail]", "Acknowledge"));
    await board.waitFor(`return [...document.querySelectorAll('[data-testid=message-row]')].find((r) => r.dataset.messageId === '${M.escalation}')?.textContent.includes('acknowledged')`, {
      timeout: 20000,
      message: "the escalation acknowledged",
    });
    const ack = home.calls().find((c) => c.app === "messaging" && c.args[0] === "ack" && c.args[1] === M.escalation);
    assert.deepEqual(ack?.args, ["ack", M.escalation, "--response", '{"choice":"approve"}']);

    await board.exec("document.querySelector('input[aria-label=\"Select all messages\"]').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=messaging-selection]')", { message: "the selection bar" });
    await board.exec(clickButton("[data-testid=messaging-selection]", "Mark 6 as read"));
    await board.waitFor("return !document.querySelector('[data-testid=messaging-selection]')", { timeout: 20000, message: "the bulk acknowledgement" });
    const bulk = home.calls().find((c) => c.app === "messaging" && c.args[0] === "ack" && c.args[1] === "--ids");
    assert.ok(bulk, "a bulk acknowledgement ran");
    assert.ok(!bulk.args[2].split(",").includes(M.gate), "the gate message, which asks for a response, is left out");
    const gate = home.readState().messages.find((m) => m.id === M.gate);
    assert.equal(gate.status, "pending");
  });
});
