// Runs axe-core inside the page. WebKitWebDriver has no window handles, which
// the webdriverjs wrapper needs, so the engine is injected and run directly.
import fs from "node:fs";
import { createRequire } from "node:module";

const source = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** Every finding of axe-core within the selector: { id, impact, nodes: [target] }. */
export async function axeFindings(board, selector) {
  // A panel still fading in reads as low contrast: let every finite animation end first.
  await board.waitFor(
    `return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity)`,
    { timeout: 10000, message: "animations to end before axe-core runs" },
  );
  await board.exec(source);
  const found = await board.execAsync(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document.querySelector(arguments[0]), { resultTypes: ["violations"] })
       .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ")) }))))
       .catch((e) => done({ error: String(e) }));`,
    selector,
  );
  if (!Array.isArray(found)) throw new Error(`axe-core did not run: ${found?.error}`);
  return found;
}

/** The ids of serious and critical findings; every finding is printed. */
export async function seriousFindings(board, selector) {
  const found = await axeFindings(board, selector);
  for (const f of found) console.log(`[axe] ${f.impact} ${f.id} (${f.help}): ${f.nodes.slice(0, 3).join(" | ")}`);
  return found.filter((f) => f.impact === "serious" || f.impact === "critical").map((f) => f.id);
}
