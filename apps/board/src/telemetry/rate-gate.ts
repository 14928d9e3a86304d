// At most 25 reports an hour, one per fingerprint a minute, and none while
// the service has asked for a pause.
export interface RateGate {
  allow(fingerprint: string, now: number): boolean;
  backOffUntil(time: number): void;
}

export const RATE_LIMIT = 25;
export const RATE_WINDOW_MS = 3_600_000;
export const DEDUPE_WINDOW_MS = 60_000;

export function rateGate(limit = RATE_LIMIT, windowMs = RATE_WINDOW_MS, dedupeMs = DEDUPE_WINDOW_MS): RateGate {
  let accepted: number[] = [];
  const lastSeen = new Map<string, number>();
  let pausedUntil = 0;
  return {
    allow(fingerprint, now) {
      if (now < pausedUntil) return false;
      accepted = accepted.filter((t) => now - t < windowMs);
      for (const [key, at] of lastSeen) if (now - at >= dedupeMs) lastSeen.delete(key);
      if (accepted.length >= limit || lastSeen.has(fingerprint)) return false;
      accepted.push(now);
      lastSeen.set(fingerprint, now);
      return true;
    },
    backOffUntil(time) {
      pausedUntil = Math.max(pausedUntil, time);
    },
  };
}
