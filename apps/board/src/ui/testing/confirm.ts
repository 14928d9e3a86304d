// A confirmation's second press comes as a deliberate act of its own: after the pause that tells it from the arming gesture.
import { act } from "@testing-library/react";
import { confirmPauseMs } from "../ConfirmButton";

export async function afterConfirmPause(): Promise<void> {
  if (vi.isFakeTimers()) await act(() => vi.advanceTimersByTimeAsync(confirmPauseMs));
  else await act(() => new Promise<void>((resolve) => setTimeout(resolve, confirmPauseMs)));
}
