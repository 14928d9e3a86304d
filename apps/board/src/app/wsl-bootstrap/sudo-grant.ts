// The sudo rule granted for set-up, kept in local storage so that a board
// restarted between the grant and its removal still removes it.
import { errorMessage } from "../../bridge/result";

export const sudoGrantKey = "board:wsl-sudo-grant";

export interface SudoGrant {
  distro: string;
  /** `revokeFailed`: a removal was tried and failed; the rule is still there. */
  state: "granted" | "revokeFailed";
  error?: string;
}

export interface GrantStore {
  read(): SudoGrant | null;
  write(grant: SudoGrant | null): void;
}

function isSudoGrant(v: unknown): v is SudoGrant {
  if (typeof v !== "object" || v === null) return false;
  const g = v as Record<string, unknown>;
  return typeof g.distro === "string" && (g.state === "granted" || g.state === "revokeFailed");
}

export function localGrantStore(storage: () => Storage = () => window.localStorage): GrantStore {
  return {
    read() {
      try {
        const text = storage().getItem(sudoGrantKey);
        const value: unknown = text === null ? null : JSON.parse(text);
        return isSudoGrant(value) ? value : null;
      } catch {
        return null;
      }
    },
    write(grant) {
      try {
        if (grant === null) storage().removeItem(sudoGrantKey);
        else storage().setItem(sudoGrantKey, JSON.stringify(grant));
      } catch (error) {
        console.warn("board: could not persist the sudo grant", error);
      }
    },
  };
}

/**
 * Removes a recorded grant. A removal that fails stays recorded, as failed,
 * so the next start tries again; it never counts as done.
 */
export async function revokeRecordedGrant(store: GrantStore, revoke: (distro: string) => Promise<unknown>): Promise<boolean> {
  const grant = store.read();
  if (grant === null) return true;
  try {
    await revoke(grant.distro);
  } catch (error) {
    console.warn("board: could not remove the sudo grant", error);
    store.write({ distro: grant.distro, state: "revokeFailed", error: errorMessage(error) });
    return false;
  }
  store.write(null);
  return true;
}
