// The foreman, messaging and deputy views against the stand-in orchestrator, in one board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seriousFindings } from "./lib/axe.js";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { clickButton, labelled, openView } from "./lib/page-scripts.js";
import { enter, field, press } from "./lib/operator.js";

describe("orchestration consoles", () => {
  let home;
  let daemons;
  let board;
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
  });
  after(() => closeBoardOnHome({ board, daemons, home }));

  test("the foreman view lists the stand-in's services and a service restart reaches it", async () => {
    await board.exec(openView("Foreman"));
    await board.waitFor("return document.querySelectorAll('[data-testid=foreman-service-row]').length === 5", {
      timeout: 60000,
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
    // The supervisor is running, so it queues the restart.
    await board.waitFor("return document.querySelector('[data-testid=foreman-outcome]')?.dataset.outcome === 'queued'", {
      timeout: 60000,
      message: "the restart's outcome",
    });
    assert.ok(home.calls().some((c) => c.app === "foreman" && c.args[0] === "restart" && c.args[1] === "sequence"));
    assert.deepEqual(home.readState().foreman.report.pendingRestarts.map((p) => p.service), ["sequence"]);
  });

  test("a failing service shows as failing, and an up that cannot start it is reported as failed", async () => {
    home.mutateState((s) => {
      Object.assign(s.foreman.report.services.messaging, { green: false, detail: "connection refused", failsToStart: "port 9794 in use" });
      s.foreman.report.overall = "red";
    });
    await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-service-row][data-service=messaging]')?.dataset.state === 'red'", {
      timeout: 60000,
      message: "messaging shown as down",
    });
    // The restart before this ends once the check after it has landed; Up is live again then.
    await board.waitFor("return [...document.querySelectorAll('[data-testid=foreman-view] button')].some((b) => b.textContent.trim() === 'Up' && !b.disabled)", {
      timeout: 60000,
      message: "Up enabled",
    });
    await board.exec(clickButton("[data-testid=foreman-view]", "Up"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-outcome]')?.dataset.outcome === 'failed'", {
      timeout: 60000,
      message: "a failed up",
    });
    const outcome = await board.exec("return document.querySelector('[data-testid=foreman-outcome]').textContent");
    assert.match(outcome, /up result/);
    assert.match(outcome, /messaging, port 9794 in use/);
    await board.screenshot("foreman-view-failed-up");
  });

  test("after an action during the fast poll, the services table shows the report from after it", async () => {
    home.mutateState((s) => {
      const report = s.foreman.report;
      for (const svc of Object.values(report.services)) {
        if (svc.available === false) continue;
        Object.assign(svc, { green: true, detail: "healthy" });
        delete svc.failsToStart;
        delete svc.state;
      }
      report.overall = "green";
      report.pendingRestarts = [];
    });
    await board.exec(openView("Foreman"));
    await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-service-row][data-service=dispatch]')?.dataset.state === 'green'", {
      timeout: 60000,
      message: "a green stack",
    });
    // Each check reads the stack, then answers 3 s later: the fast poll's check out when Down ends holds the stack from before it.
    home.setFault("foreman check", { delayMs: 3000 });
    try {
      await board.waitFor("return [...document.querySelectorAll('[data-testid=foreman-view] button')].some((b) => b.textContent.trim() === 'Down' && !b.disabled)", {
        timeout: 60000,
        message: "Down enabled",
      });
      // The controls come back only once the refresh after the action has answered, so the
      // table as they come back tells that refresh from any later poll, however slow the machine:
      // it must already hold the report from after Down.
      await board.exec(`
        const view = document.querySelector('[data-testid=foreman-view]');
        const refresh = () => [...view.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Refresh');
        const seen = (window.__afterDown = { busy: false, back: null });
        const watch = new MutationObserver(() => {
          if (refresh().disabled) seen.busy = true;
          else if (seen.busy) {
            seen.back = view.querySelector('[data-testid=foreman-service-row][data-service=dispatch]')?.dataset.state ?? 'none';
            watch.disconnect();
          }
        });
        watch.observe(view, { subtree: true, childList: true, attributes: true });
        ${clickButton("[data-testid=foreman-view]", "Down")};`);
      await board.waitFor("return document.querySelector('[data-testid=foreman-outcome]')?.dataset.outcome === 'down'", { timeout: 60000, message: "the down outcome" });
      await board.waitFor("return window.__afterDown.back !== null", { timeout: 60000, message: "the controls back after Down" });
      assert.equal(await board.exec("return window.__afterDown.back"), "red", "the dispatch row as the controls came back");
    } finally {
      home.setFault("foreman check", null);
    }
    await home.run("foreman", ["up"]);
    await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
    await board.waitFor("return document.querySelector('[data-testid=foreman-service-row][data-service=dispatch]')?.dataset.state === 'green'", { timeout: 60000, message: "the stack up again" });
  });

  test("a failed check after a good one keeps the services table under a note", async () => {
    await board.exec(openView("Foreman"));
    await board.exec("document.querySelector('[data-testid=foreman-service-row][data-service=messaging]').click()");
    await board.waitFor("return !!document.querySelector('[data-testid=foreman-service-detail]')", { message: "the service detail" });
    home.setFault("foreman check", { code: 2, stderr: "foreman is wedged" });
    try {
      await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
      await board.waitFor("return document.querySelector('[data-testid=foreman-refresh-note]')?.textContent.includes('foreman is wedged')", { timeout: 60000, message: "the refresh note" });
      assert.equal(await board.exec("return document.querySelectorAll('[data-testid=foreman-service-row]').length"), 5);
      assert.equal(await board.exec("return !!document.querySelector('[data-testid=foreman-service-detail]')"), true, "the open detail stays");
      await board.driver.manage().window().setRect({ width: 1280, height: 800 });
      await board.screenshot("foreman-refresh-failed-1280");
    } finally {
      home.setFault("foreman check", null);
    }
    await board.exec(clickButton("[data-testid=foreman-view]", "Refresh"));
    await board.waitFor("return !document.querySelector('[data-testid=foreman-refresh-note]')", { timeout: 60000, message: "the note cleared" });
  });

  test("the messaging view lists messages, acknowledges one with a response, and bulk marking leaves the one asking for a response", async () => {
    await board.exec(openView("Messaging"));
    await board.waitFor("return document.querySelectorAll('[data-testid=message-row]').length >= 6", {
      timeout: 60000,
      message: "the message rows",
    });
    await board.screenshot("messaging-view");
    assert.deepEqual(await seriousFindings(board, "[data-testid=messaging-view]"), []);

    home.clearCalls();
    const M = WORLD.messages;
    await board.exec(`document.querySelector('[data-testid=message-row][data-message-id="${M.approval}"]').click()`);
    await board.waitFor("return !!document.querySelector('[data-testid=message-detail] textarea')", { message: "the response field" });
    assert.ok(await enter(board, field("[data-testid=message-detail] textarea"), '{"choice":"approve"}'));
    await board.screenshot("messaging-detail");
    await board.exec(clickButton("[data-testid=message-detail]", "Acknowledge"));
    await board.waitFor(`return [...document.querySelectorAll('[data-testid=message-row]')].find((r) => r.dataset.messageId === '${M.approval}')?.textContent.includes('acknowledged')`, {
      timeout: 60000,
      message: "the approval acknowledged",
    });
    const ack = home.calls().find((c) => c.app === "messaging" && c.args[0] === "ack" && c.args[1] === M.approval);
    assert.deepEqual(ack?.args, ["ack", M.approval, "--response", '{"choice":"approve"}']);

    assert.ok(await press(board, field('input[aria-label="Select all messages"]')), "the select-all box");
    await board.waitFor("return !!document.querySelector('[data-testid=messaging-selection]')", { message: "the selection bar" });
    const total = await board.exec("return document.querySelectorAll('[data-testid=message-row]').length");
    const marking = Number(await board.exec("return [...document.querySelectorAll('[data-testid=messaging-selection] button')].map((b) => /^Mark (\\d+) as read$/.exec(b.textContent.trim())?.[1]).find(Boolean)"));
    assert.ok(marking > 0 && marking < total, `the bar offers to mark ${marking} of ${total}`);
    await board.exec(clickButton("[data-testid=messaging-selection]", `Mark ${marking} as read`));
    await board.waitFor("return !document.querySelector('[data-testid=messaging-selection]')", { timeout: 60000, message: "the bulk acknowledgement" });
    const bulk = home.calls().find((c) => c.app === "messaging" && c.args[0] === "ack" && c.args[1] === "--ids");
    assert.ok(bulk, "a bulk acknowledgement ran");
    assert.ok(!bulk.args[2].split(",").includes(M.gate), "the gate message, which asks for a response, is left out");
    assert.equal(bulk.args[2].split(",").length, marking, "the bar counted what it marked");
    const gate = home.readState().messages.find((m) => m.id === M.gate);
    assert.equal(gate.status, "pending");
  });
  test("the messaging inbox and an open detail stay, with a note, when the reload after activity fails", async () => {
    await board.exec(openView("Messaging"));
    await board.waitFor("return document.querySelectorAll('[data-testid=message-row]').length >= 6", { timeout: 60000, message: "the message rows" });
    const rows = await board.exec("return document.querySelectorAll('[data-testid=message-row]').length");
    const M = WORLD.messages;
    await board.exec(`document.querySelector('[data-testid=message-row][data-message-id="${M.gate}"]').click()`);
    await board.waitFor("return !!document.querySelector('[data-testid=message-detail] textarea')", { message: "the response field" });
    assert.ok(await enter(board, field("[data-testid=message-detail] textarea"), '{"choice":"hold'));
    home.setFault("messaging list", { code: 2, stderr: "messaging store is locked" });
    try {
      daemons.messaging.injectMessage({ title: "activity while the list is locked", kind: "info", target: { kind: "user" } });
      await board.waitFor("return document.querySelector('[data-testid=messaging-view] [data-testid=refresh-note]')?.textContent.includes('messaging store is locked')", {
        timeout: 60000,
        message: "the refresh note",
      });
      assert.equal(await board.exec("return document.querySelectorAll('[data-testid=message-row]').length"), rows, "the inbox stays");
      assert.equal(await board.exec("return document.querySelector('[data-testid=message-detail] textarea')?.value"), '{"choice":"hold', "the typed response stays");
      await board.driver.manage().window().setRect({ width: 1280, height: 800 });
      await board.screenshot("messaging-refresh-failed-1280");
    } finally {
      home.setFault("messaging list", null);
    }
    await board.exec(clickButton("[data-testid=messaging-view]", "Refresh"));
    await board.waitFor("return !document.querySelector('[data-testid=messaging-view] [data-testid=refresh-note]') && document.body.textContent.includes('activity while the list is locked')", {
      timeout: 60000,
      message: "the next good read clears the note",
    });
  });

  test("the deputy view starts a deputy from the form, shows its status and ledger, chats, and the chat survives leaving the view", async () => {
    await board.exec(openView("Deputy"));
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'none'", { timeout: 60000, message: "the start form" });
    await board.waitFor(`return !!${labelled("[data-testid=deputy-start-form]", "Project")}?.querySelector('option')`, { timeout: 60000, message: "the projects" });
    await board.screenshot("deputy-none");

    home.clearCalls();
    await board.exec(`const goal = ${labelled("[data-testid=deputy-start-form]", "Goal")}; goal.id = 'e2e-goal'; const preset = ${labelled("[data-testid=deputy-start-form]", "Preset")}; preset.id = 'e2e-preset';`);
    assert.ok(await enter(board, field("#e2e-goal"), "Keep main green"));
    assert.ok(await enter(board, field("#e2e-preset"), "fully-autonomous"));
    await board.exec(clickButton("[data-testid=deputy-start-form]", "Start Deputy"));
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'ready'", { timeout: 60000, message: "the new deputy" });
    const start = home.calls().find((c) => c.app === "deputy" && c.args[0] === "start");
    assert.ok(start, "a start ran");
    assert.deepEqual(start.args.slice(start.args.indexOf("--goal"), start.args.indexOf("--goal") + 2), ["--goal", "Keep main green"]);
    assert.deepEqual(start.args.slice(-2), ["--preset", "fully-autonomous"]);
    const started = home.readState().deputy.instance;
    assert.equal(started.preset, "fully-autonomous");
    assert.equal(started.charter.merges, "merge");

    // The deputy works: a decision and an open escalation land in its ledger, seen on the next poll.
    home.mutateState((s) => {
      const at = new Date().toISOString();
      s.deputy.ledger.push(
        { kind: "decision", instruction: null, id: "dec-e2e", instanceId: started.id, subjectKind: "gate", verdict: "approve", reasoning: "The review found nothing blocking.", actor: "deputy", createdAt: at, dedupeKey: null, subject: { runId: WORLD.runs.running, stepName: "review" }, evidence: [{ source: "run", ref: WORLD.runs.running }], action: { kind: "ack-gate" } },
        { kind: "escalation", id: "esc-e2e", instanceId: started.id, question: "Merge the release branch now?", createdAt: at, decisionId: null, answer: null, answeredBy: null, answeredAt: null, dedupeKey: null, messageId: WORLD.messages.escalation, state: "open" },
      );
    });
    await board.waitFor("return !!document.querySelector('[data-ledger-id=esc-e2e]')", { timeout: 25000, message: "the ledger's new entries" });
    const strip = await board.exec("return document.querySelector('[data-testid=deputy-status]').textContent");
    assert.match(strip, /active/);
    assert.match(strip, new RegExp(started.projectName));
    const order = await board.exec("return [...document.querySelectorAll('[data-ledger-id]')].map((e) => e.dataset.ledgerId)");
    assert.equal(order[0], "esc-e2e", "the open escalation is on top");
    assert.ok(order.includes("dec-e2e"));
    await board.screenshot("deputy-view");
    assert.deepEqual(await seriousFindings(board, "[data-testid=deputy-view]"), []);

    await board.exec(clickButton("[data-testid=deputy-chat]", "Open chat"));
    await board.waitFor("return !!document.querySelector('textarea[aria-label=\"Message Deputy\"]')", { timeout: 60000, message: "the chat composer" });
    assert.ok(await enter(board, field('textarea[aria-label="Message Deputy"]'), "what is waiting on me?"));
    await board.exec(clickButton("[data-testid=deputy-chat]", "Send"));
    await board.waitFor(
      "return [...document.querySelectorAll('[data-testid=deputy-chat] [data-role=deputy]')].some((e) => e.textContent.includes('Noted: what is waiting on me?'))",
      { timeout: 60000, message: "the deputy's reply" },
    );
    const chat = home.readState().deputy.chats.at(-1);
    assert.equal(chat.messages.at(-1).text, "what is waiting on me?");
    await board.screenshot("deputy-chat");

    // Leaving the view keeps the chat: its session belongs to the application.
    await board.exec(openView("Foreman"));
    await board.waitFor("return !!document.querySelector('[data-testid=foreman-view]')", { timeout: 60000, message: "the foreman view" });
    await new Promise((r) => setTimeout(r, 3000));
    const kept = home.readState().deputy.chats.find((c) => c.chatSessionId === chat.chatSessionId);
    assert.notEqual(kept?.revoked, true, "the chat's credential is kept");
    const held = home.readState().dispatch.sessions.filter((x) => x.caller === "deputy-chat");
    assert.ok(held.some((x) => x.state === "live"), "the held session stays live");

    // Back in the view the same chat goes on.
    await board.exec(openView("Deputy"));
    await board.waitFor("return !!document.querySelector('[data-testid=deputy-view] textarea[aria-label=\"Message Deputy\"]')", { timeout: 60000, message: "the chat composer still there" });
    assert.ok(
      await board.exec("return [...document.querySelectorAll('[data-testid=deputy-chat] [data-role=deputy]')].some((e) => e.textContent.includes('Noted: what is waiting on me?'))"),
      "the conversation so far is still shown",
    );
    assert.ok(await enter(board, field('textarea[aria-label="Message Deputy"]'), "anything new?"));
    await board.exec(clickButton("[data-testid=deputy-chat]", "Send"));
    await board.waitFor(
      "return [...document.querySelectorAll('[data-testid=deputy-chat] [data-role=deputy]')].some((e) => e.textContent.includes('Noted: anything new?'))",
      { timeout: 60000, message: "the deputy's reply in the kept chat" },
    );
    const same = home.readState().deputy.chats.at(-1);
    assert.equal(same.chatSessionId, chat.chatSessionId);
    assert.equal(same.messages.at(-1).text, "anything new?");
  });

  test("the deputy's edit form keeps its typed text through a failed status poll", async () => {
    await board.exec(openView("Deputy"));
    await board.waitFor("return document.querySelector('[data-testid=deputy-view]')?.dataset.state === 'ready'", { timeout: 60000, message: "the deputy" });
    await board.exec(clickButton("[data-testid=deputy-view]", "Edit goal and charter"));
    await board.waitFor("return !!document.querySelector('[data-testid=deputy-edit-form]')", { message: "the edit form" });
    await board.exec(`const goal = ${labelled("[data-testid=deputy-edit-form]", "Goal")}; goal.id = 'e2e-edit-goal';`);
    assert.ok(await enter(board, field("#e2e-edit-goal"), "Keep main green and tag the rel"));
    home.setFault("deputy status", { code: 2, stderr: "deputy store is locked" });
    try {
      // The status poll runs every 10 s.
      await board.waitFor("return document.body.textContent.includes('Deputy status refresh failed, showing the last good read: deputy store is locked')", {
        timeout: 25000,
        message: "the refresh note",
      });
      assert.equal(await board.exec("return document.querySelector('#e2e-edit-goal')?.value"), "Keep main green and tag the rel");
      await board.driver.manage().window().setRect({ width: 1280, height: 800 });
      await board.screenshot("deputy-refresh-failed-1280");
    } finally {
      home.setFault("deputy status", null);
    }
    await board.waitFor("return !document.body.textContent.includes('Deputy status refresh failed')", { timeout: 25000, message: "the next good poll clears the note" });
    assert.equal(await board.exec("return document.querySelector('#e2e-edit-goal')?.value"), "Keep main green and tag the rel", "still typed after the good poll");
  });
});
