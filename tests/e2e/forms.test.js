// The question strips in the real window against the stand-in: a live job's
// open relay questions in the dispatch job detail, and a worker step parked
// on questions in the run detail. One board session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { createHome, WORLD } from "../standin/harness.js";
import { boardOnHome, closeBoardOnHome } from "./lib/standin-board.js";
import { FORMS_WORLD as F } from "../standin/lib/world/forms.js";
import { seriousFindings } from "./lib/axe.js";

const strip = "section[aria-label='worker is asking']";
const parked = "[data-testid=parked-questions]";
const movedOn = "That question is no longer open; the worker has already moved on.";

let home;
let daemons;
let board;

const inner = (selector) => board.exec("return document.querySelector(arguments[0])?.innerText ?? null", selector);
const toastShown = (text) =>
  board.waitFor(
    `return [...document.querySelectorAll('[role=status]')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`,
    { timeout: 60000, message: `the toast "${text}"` },
  );
// The detail panes scroll: an element is brought into view before it is clicked.
const shown = async (element) => {
  await board.exec("arguments[0].scrollIntoView({ block: 'center' })", element);
  return element;
};
const button = async (scope, label) => {
  const buttons = await board.driver.findElements(By.css(`${scope} button`));
  for (const b of buttons) if ((await b.getText()).trim() === label) return shown(b);
  throw new Error(`no button "${label}" in ${scope}`);
};
// Option rows are labels: clicking one is what the operator does.
const pick = async (scope, legend, option) => {
  const clicked = await board.exec(
    `const fieldset = [...document.querySelectorAll(arguments[0] + ' fieldset')].find((f) => f.querySelector('legend')?.textContent.trim() === arguments[1]);
     const label = [...(fieldset?.querySelectorAll('label') ?? [])].find((l) => l.querySelector('strong')?.textContent.trim() === arguments[2] || l.textContent.trim() === arguments[2]);
     return label ? label.id || (label.id = 'pick-' + Math.random().toString(36).slice(2)) : null;`,
    scope,
    legend,
    option,
  );
  assert.ok(clicked, `option "${option}" of "${legend}"`);
  await (await shown(await board.driver.findElement(By.id(clicked)))).click();
};
const lastAck = () => {
  const acks = home.calls().filter((c) => c.app === "sequence" && c.args[0] === "ack");
  return acks.at(-1);
};

async function openView(label) {
  const opened = await board.exec(
    "const b = [...document.querySelectorAll('li > button[aria-label]')].find((x) => x.getAttribute('aria-label') === arguments[0]); if (b) b.click(); return !!b;",
    label,
  );
  assert.ok(opened, `the ${label} sidebar entry`);
}

describe("question strips", () => {
  before(async () => {
    home = await createHome({ seed: true });
    ({ daemons, board } = await boardOnHome(home));
  });

  after(() => closeBoardOnHome({ board, daemons, home }));

  test("a live job's open questions count down, and the answer reaches the relay", async () => {
    await openView("Dispatch");
    const row = `document.querySelector('tr[data-job-id="${WORLD.jobs.running}"]')`;
    await board.waitFor(`return !!${row}`, { timeout: 60000, message: "the running job in the list" });
    await board.exec(`${row}.click()`);
    await board.waitFor(`return !!document.querySelector("${strip}")`, { timeout: 60000, message: "the worker-is-asking strip" });

    // The seconds shown beside the seconds truly left to the set's end, on the page's own clock:
    // the count never runs ahead of the clock, and it falls while the same set stays.
    const expiresAt = Date.parse(home.readState().relay.questions.find((q) => q.id === F.relayQuestion).expiresAt);
    const countdown = () =>
      board.exec(
        "return [Number(/(\\d+)s left/.exec(document.querySelector(arguments[0])?.innerText ?? '')?.[1]), Math.floor((arguments[1] - Date.now()) / 1000)]",
        strip,
        expiresAt,
      );
    const [first, leftAtFirst] = await countdown();
    assert.ok(first <= 600 && first >= leftAtFirst, `a ten-minute window counted to its end: ${first}s shown, ${leftAtFirst}s left`);
    await board.waitFor(`return /(\\d+)s left/.exec(document.querySelector("${strip}").innerText)?.[1] < ${first}`, {
      timeout: 60000,
      message: "the countdown to move",
    });
    const [moved, leftAtMoved] = await countdown();
    assert.ok(moved < first && moved >= leftAtMoved, `the count after it moved: ${moved}s shown, ${leftAtMoved}s left`);

    // A sequence contract: every question needs a pick before the answer goes.
    const send = await button(strip, "Send answer");
    assert.equal(await send.isEnabled(), false);
    await pick(strip, "Chip order", "Codex");
    assert.equal(await send.isEnabled(), false, "one of two questions answered");
    await pick(strip, "Show the reset time?", "Always");
    assert.equal(await send.isEnabled(), true);

    // Another view and back (the view hidden, then shown again), and a poll after it: the picks stay.
    home.clearCalls();
    await openView("Foreman");
    await openView("Dispatch");
    await board.waitFor(`return !!document.querySelector("${strip}")`, { timeout: 20000, message: "the strip shown again" });
    const polled = () => home.calls().filter((c) => c.app === "relay" && c.args[0] === "questions").length;
    const deadline = Date.now() + 15000;
    while (polled() < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.ok(polled() >= 2, "polls after the view was shown again");
    assert.equal(await board.exec(`return document.querySelectorAll("${strip} input:checked").length`), 2, "both picks kept");
    assert.equal(await send.isEnabled(), true);
    await board.screenshot("forms-job-questions");
    assert.deepEqual(await seriousFindings(board, strip), [], "serious accessibility findings in the strip");

    home.clearCalls();
    await send.click();
    await toastShown("Answer sent to the worker");
    const answers = home.calls().filter((c) => c.app === "relay" && c.args[0] === "answer");
    assert.deepEqual(answers.map((c) => c.args), [["answer", "--id", F.relayQuestion, "--picks", "[[1],[0]]"]]);
    const set = home.readState().relay.questions.find((q) => q.id === F.relayQuestion);
    assert.deepEqual([set.status, set.picks], ["answered", [[1], [0]]]);
    await board.waitFor(`return !document.querySelector("${strip}")`, { timeout: 10000, message: "the strip to go once answered" });
  });

  test("an answer after the worker moved on says so, and a closed window says what happens next", async () => {
    const bare = {
      id: "f0000000-0000-4000-8000-000000000102",
      jobId: WORLD.jobs.running,
      status: "open",
      contract: "bare",
      askedAt: new Date(Date.now() - 60_000).toISOString(),
      expiresAt: new Date(Date.now() + 120_000).toISOString(),
      questions: [
        { header: "Retry", question: "The flaky test failed twice. Retry it?", options: [{ label: "Retry once", recommended: true }, { label: "Skip it" }] },
        { question: "Open an issue for it?", options: [{ label: "Yes" }, { label: "No", recommended: true }] },
      ],
    };
    home.mutateState((s) => s.relay.questions.push(bare));
    await board.waitFor(`return (document.querySelector("${strip}")?.innerText ?? '').includes('Retry it?')`, {
      timeout: 60000,
      message: "the worker's second question set",
    });
    // A bare contract: one pick is enough; the relay closes the set in between.
    assert.equal(await (await button(strip, "Send answer")).isEnabled(), false, "no pick carried over from the answered set");
    await pick(strip, "Retry", "Skip it");
    home.mutateState((s) => {
      s.relay.questions.find((q) => q.id === bare.id).status = "expired";
    });
    await (await button(strip, "Send answer")).click();
    await toastShown(movedOn);
    await board.waitFor(`return !document.querySelector("${strip}")`, { timeout: 10000, message: "the closed set to go at the next poll" });

    // The worker has not yet acted on a window that has run out: the relay still lists the set.
    const closed = { ...bare, id: "f0000000-0000-4000-8000-000000000103", expiresAt: new Date(Date.now() - 5000).toISOString() };
    home.setFault("relay questions", { code: 0, report: [closed] });
    try {
      await board.waitFor(`return (document.querySelector("${strip}")?.innerText ?? '').includes('window closed')`, {
        timeout: 60000,
        message: "the closed window",
      });
      const text = await inner(strip);
      assert.match(text, /The window closed\. The worker took its own recommended option\./);
      await pick(strip, "Retry", "Retry once");
      assert.equal(await (await button(strip, "Send answer")).isEnabled(), false, "nothing is sent once the window closed");
      await board.screenshot("forms-job-questions-closed");
    } finally {
      home.setFault("relay questions", null);
    }
    await board.waitFor(`return !document.querySelector("${strip}")`, { timeout: 10000, message: "the strip to go" });
  });

  test("a worker step parked on questions: a refused ack keeps the answers, the next one releases the step", async () => {
    await openView("Sequence");
    const row = `document.querySelector("main tr[data-run-id='${F.runs.parkedWorker}']")`;
    await board.waitFor(`return !!${row}`, { timeout: 30000, message: "the parked run in the console" });
    await board.exec(`${row}.click()`);
    // The park message is looked up after the run is read.
    await board.waitFor(`return (document.querySelector("${parked}")?.innerText ?? '').includes('Still unanswered')`, {
      timeout: 60000,
      message: "the parked questions",
    });

    let text = await inner(parked);
    assert.match(text, /Step ‘implement’ is waiting on an answer/);
    assert.match(text, /Still unanswered: Spend guard; Keep the half-done branch\?/);
    assert.equal(await (await button(parked, "Send answers")).isEnabled(), false);
    assert.equal(await (await button(parked, "Accept recommendations")).isEnabled(), true);
    await board.screenshot("forms-parked-questions");
    assert.deepEqual(await seriousFindings(board, parked), [], "serious accessibility findings in the parked panel");

    // Continuing past the spend guard offers the session choice.
    await pick(parked, "Spend guard", "Continue");
    await board.waitFor(`return (document.querySelector("${parked}")?.innerText ?? '').includes('Continue in a fresh session')`, {
      message: "the session choice",
    });
    await pick(parked, "Session", "Continue in a fresh session from its last checkpoint");
    const notes = await board.driver.findElement(By.css(`${parked} textarea`));
    await notes.sendKeys("  Raise the budget only once.  ");
    await board.screenshot("forms-parked-questions-session");

    home.setFault("sequence ack", { code: 2, stderr: "the sequence store is locked", once: true });
    home.clearCalls();
    await (await button(parked, "Accept recommendations for the rest")).click();
    await toastShown("the sequence store is locked");
    const refused = lastAck();
    assert.ok(refused, "the refused ack ran");
    text = await inner(parked);
    assert.match(text, /Continue in a fresh session/, "the answers stay after a refusal");
    assert.equal(await notes.getAttribute("value"), "  Raise the budget only once.  ");

    await (await button(parked, "Accept recommendations for the rest")).click();
    await toastShown("Answers sent: the step resumes as a new attempt");
    const ack = lastAck();
    assert.equal(ack.args[1], F.runs.parkedWorker);
    assert.equal(ack.args[ack.args.indexOf("--step-run") + 1], F.stepRuns.parkedWorker);
    const data = { picks: [[0], [0]], notes: "Raise the budget only once.", spendGuardSession: "fresh" };
    assert.deepEqual(JSON.parse(ack.args[ack.args.indexOf("--data") + 1]), data);
    const step = home.readState().sequences.runs.find((r) => r.id === F.runs.parkedWorker).steps.find((s) => s.id === F.stepRuns.parkedWorker);
    assert.deepEqual(step.output, data);
    await board.waitFor(`return !document.querySelector("${parked}")`, { timeout: 60000, message: "the panel to go once the step is released" });
  });
});
