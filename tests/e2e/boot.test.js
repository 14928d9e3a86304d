// The executable serves its embedded interface safely.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { launchBoard, makeUserDirs, repoRoot, withBoard } from "./lib/board.js";

const dist = path.join(repoRoot, "apps/board/dist");
const distScripts = () =>
  fs.readdirSync(path.join(dist, "assets")).filter((f) => f.endsWith(".js") || f.endsWith(".mjs"));

test(
  "the boot page comes from the embedded table and its main script runs",
  withBoard("boot-page", () => ({ env: makeUserDirs() }), async (board) => {
    const served = await board.execAsync(
      "const done = arguments[0]; fetch('/index.html').then((r) => r.text()).then(done, (e) => done(String(e)));",
    );
    assert.equal(served, fs.readFileSync(path.join(dist, "index.html"), "utf8"));
    // A fresh user has no orlim installed: the bundle renders the not-installed screen.
    await board.waitFor("return document.getElementById('root').childElementCount > 0", { message: "the main bundle to render" });
    const fallback = await board.execAsync(
      "const done = arguments[0]; fetch('/dispatch').then((r) => r.text()).then(done, (e) => done(String(e)));",
    );
    assert.equal(fallback, served, "an unknown path falls back to the boot page");
    await board.screenshot("boot-page");
  }),
);

test(
  "the page's CSP carries one hash per script and refuses other scripts",
  withBoard("csp", () => ({ env: makeUserDirs() }), async (board) => {
    const csp = await board.execAsync(
      "const done = arguments[0]; fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')), (e) => done(String(e)));",
    );
    assert.ok(csp, "a Content-Security-Policy header is sent");
    const scriptSrc = csp.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src"));
    const hashes = scriptSrc.split(/\s+/).filter((t) => t.startsWith("'sha256-")).sort();
    const expected = distScripts()
      .map((f) => `'sha256-${crypto.createHash("sha256").update(fs.readFileSync(path.join(dist, "assets", f))).digest("base64")}'`)
      .sort();
    assert.deepEqual(hashes, expected);
    assert.ok(!scriptSrc.includes("'unsafe-inline'"));
    const ran = await board.execAsync(`
      const done = arguments[0];
      // The refusal is reported as an event; the script would have run as it was added.
      document.addEventListener("securitypolicyviolation", () => done({ ran: window.__injected === true, violated: true }));
      const s = document.createElement("script");
      s.textContent = "window.__injected = true;";
      document.head.appendChild(s);
      if (window.__injected === true) done({ ran: true, violated: false });`);
    assert.deepEqual(ran, { ran: false, violated: true });
  }),
);

test(
  "a link to an outside address does not navigate the view",
  withBoard("navigation", () => ({ env: makeUserDirs() }), async (board) => {
    const before = await board.driver.getCurrentUrl();
    await board.exec(`
      const a = document.createElement("a");
      a.href = "https://example.com/";
      a.id = "outside";
      a.textContent = "outside";
      a.style.cssText = "position:fixed;top:10px;left:10px;z-index:99999;font-size:24px;";
      document.body.appendChild(a);`);
    await board.driver.findElement({ id: "outside" }).click();
    await board.exec("window.location.href = 'https://example.com/again';");
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await board.driver.getCurrentUrl(), before);
    assert.ok(await board.exec("return !!window.__ORLIM_SHELL__"), "the page was not replaced");
  }),
);

test("local storage written in one run is read in the next", async () => {
  const user = makeUserDirs();
  const first = await launchBoard({ env: user });
  try {
    await first.exec("localStorage.setItem('board:e2e-probe', 'kept');");
  } finally {
    await first.close();
  }
  const second = await launchBoard({ env: user });
  try {
    assert.equal(await second.exec("return localStorage.getItem('board:e2e-probe');"), "kept");
  } finally {
    await second.close();
  }
});
