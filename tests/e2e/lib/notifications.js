// A recording notification service on the test session bus.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repoRoot } from "./board.js";
import { ensureDisplay } from "./display.js";

const binary = path.join(repoRoot, "build/test/apps/board/native/tests/fake_notifications");

export async function startNotificationService() {
  const { env } = await ensureDisplay();
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "board-notify-")), "notifications.jsonl");
  const child = spawn(process.env.ORLIM_FAKE_NOTIFICATIONS_BIN ?? binary, [file], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the notification service did not start")), 10000);
    child.stdout.on("data", (chunk) => {
      if (String(chunk).includes("ready")) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once("exit", () => reject(new Error("the notification service exited")));
  });
  return {
    received() {
      if (!fs.existsSync(file)) return [];
      return fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
    },
    async stop() {
      child.kill();
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
    },
  };
}
