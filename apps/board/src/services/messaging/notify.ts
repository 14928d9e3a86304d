// The operating-system notification of a new message.
import { executeProgram, invoke, isDesktop } from "../../bridge/native";
import { programTimeLimitMs } from "../../utils/input-limits";
import { hostPlatform, type Platform } from "../../cli/host";
import type { Message } from "./message";

export function notificationText(message: Message): { title: string; body: string } {
  const body = typeof message.body === "string" ? message.body : "";
  return {
    title: typeof message.title === "string" ? message.title : "",
    body: body !== "" ? body : message.kind === "human-ack" ? "needs your response" : "",
  };
}

// An AppleScript string literal: backslashes doubled, quotes escaped.
const appleScriptText = (text: string) => text.replace(/\\/g, "\\\\").replace(/"/g, '\\"');

export function osascriptArgs(title: string, body: string): string[] {
  return ["-e", `display notification "${appleScriptText(body)}" with title "${appleScriptText(title)}"`];
}

async function viaOsascript(title: string, body: string): Promise<boolean> {
  try {
    return (await executeProgram("osascript", osascriptArgs(title, body), { timeoutMs: programTimeLimitMs.answer.read })).code === 0;
  } catch {
    return false;
  }
}

async function viaPlugin(title: string, body: string): Promise<void> {
  let granted = (await invoke("plugin:notification|is_permission_granted")) === true;
  if (!granted) granted = (await invoke("plugin:notification|request_permission")) === "granted";
  if (granted) await invoke("plugin:notification|notify", { title, body });
}

function viaPage(message: Message, title: string, body: string): void | Promise<void> {
  if (typeof Notification === "undefined") return;
  const show = () => {
    const notification = new Notification(title, { body, tag: message.id });
    notification.onclick = () => window.focus();
  };
  if (Notification.permission === "granted") return show();
  if (Notification.permission !== "default") return;
  return Notification.requestPermission().then((permission) => {
    if (permission === "granted") show();
  });
}

export interface NotifyDeps {
  platform: () => Promise<Platform | null>;
}

/**
 * Inside the desktop shell: `osascript` on macOS (falling back to the
 * notification plug-in), the notification plug-in elsewhere. In a plain
 * browser: the page's own notifications. Errors are swallowed.
 */
export async function notifyOperator(message: Message, deps: NotifyDeps = { platform: hostPlatform }): Promise<void> {
  const { title, body } = notificationText(message);
  try {
    if (!isDesktop()) return await viaPage(message, title, body);
    if ((await deps.platform()) === "macos" && (await viaOsascript(title, body))) return;
    await viaPlugin(title, body);
  } catch {
    // A notification that cannot be shown is not worth an error of its own.
  }
}
