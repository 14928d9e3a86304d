// An X display and a session bus for the board under test: the caller's own
// when it has one and no screen size is asked for, else a private Xvfb (of
// that size) and dbus-daemon that live as long as this process.
import { spawn } from "node:child_process";
import { once } from "node:events";

let shared;

const defaultScreen = "1400x900";

async function startXvfb(screen) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let text = "";
  xvfb.stdio[3].setEncoding("utf8");
  xvfb.stdio[3].on("data", (chunk) => (text += chunk));
  const deadline = Date.now() + 15000;
  while (!text.includes("\n") && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  if (!text.includes("\n")) throw new Error("Xvfb did not report a display");
  return { display: `:${text.trim()}`, process: xvfb };
}

async function startSessionBus(env) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
    env,
  });
  bus.stdout.setEncoding("utf8");
  const [line] = await Promise.race([
    once(bus.stdout, "data"),
    new Promise((_, reject) => setTimeout(() => reject(new Error("dbus-daemon did not start")), 10000)),
  ]);
  return { address: String(line).trim().split("\n")[0], process: bus };
}

/** `screen` ("1920x1080"): the physical size of a private screen; one per process. */
export async function ensureDisplay({ screen } = {}) {
  if (shared) {
    if (screen !== undefined && screen !== shared.screen) throw new Error(`the display of this process is ${shared.screen ?? "the caller's"}, not ${screen}`);
    return shared;
  }
  const env = { ...process.env };
  const children = [];
  if (!env.DISPLAY || screen !== undefined) {
    const x = await startXvfb(screen ?? defaultScreen);
    env.DISPLAY = x.display;
    children.push(x.process);
  }
  if (!process.env.BOARD_E2E_KEEP_BUS) {
    const bus = await startSessionBus(env);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    children.push(bus.process);
  }
  // The display and bus must not keep the test process alive.
  for (const child of children) {
    child.unref();
    for (const stream of child.stdio) stream?.destroy?.();
  }
  process.on("exit", () => children.forEach((c) => c.kill()));
  shared = { env: { DISPLAY: env.DISPLAY, DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS }, children, screen };
  return shared;
}
