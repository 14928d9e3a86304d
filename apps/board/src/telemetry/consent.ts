const optOut = ["0", "false", "off", "no"];
const optIn = ["1", "true", "on", "yes"];

// Reports are sent unless the operator opts out; development builds send
// only when the operator opts in.
export function telemetryEnabled(consent: string | null, hasDsn: boolean, buildId: string): boolean {
  const value = (consent ?? "").trim().toLowerCase();
  if (optOut.includes(value)) return false;
  if (!hasDsn) return false;
  if (buildId === "dev") return optIn.includes(value);
  return true;
}
