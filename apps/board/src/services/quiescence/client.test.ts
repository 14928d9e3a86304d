import { afterEach, beforeEach } from "vitest";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { quiescenceSummary, readQuiescence } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const busy = { quiet: false, blockers: [{ kind: "sequence", count: 1, detail: "1 sequence run" }] };

test.each([
  ["a quiet report", printed({ quiet: true, blockers: [] }), "Nothing is in flight. Updating now interrupts nothing."],
  ["exit 68 is read like exit 0", printed(busy, { code: 68 }), "In flight: 1 sequence run."],
  ["another exit names the error output", { code: 2, stderr: " no daemon \n" }, "In flight: could not read what is in flight: no daemon."],
  [
    "another exit without output names the code",
    { code: 3 },
    "In flight: could not read what is in flight: orlim update --quiescence exited with code 3.",
  ],
  [
    "quiet with blockers is refused",
    printed({ quiet: true, blockers: busy.blockers }),
    "In flight: could not read what is in flight: orlim update --quiescence printed an unrecognised report (exit 0).",
  ],
])("%s", async (_name, run, summary) => {
  fake.answer("orlim", run);
  const q = await readQuiescence();
  expect(quiescenceSummary(q)).toBe(summary);
  expect(fake.last()?.args).toEqual(["update", "--quiescence", "--json"]);
});

test("a program that does not start is unreachable, not a throw", async () => {
  fake.on("orlim", () => {
    throw new Error("spawn failed");
  });
  const q = await readQuiescence();
  expect(q.quiet).toBe(false);
  expect(q.blockers[0]?.kind).toBe("unreachable");
});
