// Reads one run for the detail panel: the first read, polls while the run can
// still change, and a kept last good run when a later read fails.
import { useCallback, useEffect, useRef, useState } from "react";
import { sequenceStatus } from "../../services/sequence/client";
import type { SequenceRun } from "../../services/sequence/records";
import { detailPollMs, isPolled } from "./model";

export type RunDetailState =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "ready"; run: SequenceRun; pollError: string | null };

export type RunRead = { ok: true; run: SequenceRun } | { ok: false; message: string };

/** The next state after one read; the same object when nothing changed, so nothing re-renders. */
export function nextDetailState(state: RunDetailState, read: RunRead, reset: boolean, runId: string): RunDetailState {
  if (!read.ok) {
    if (state.kind === "ready" && state.run.id === runId && !reset) {
      return state.pollError === read.message ? state : { ...state, pollError: read.message };
    }
    return state.kind === "error" && state.message === read.message ? state : { kind: "error", message: read.message };
  }
  if (state.kind === "ready" && state.pollError === null && JSON.stringify(state.run) === JSON.stringify(read.run)) return state;
  return { kind: "ready", run: read.run, pollError: null };
}

export function useRunReader(runId: string, read = sequenceStatus) {
  const [state, setState] = useState<RunDetailState>({ kind: "loading" });
  const current = useRef(runId);
  current.current = runId;

  const readRun = useCallback(
    async (reset = false) => {
      const id = runId;
      if (reset) setState({ kind: "loading" });
      const answer = await read(id);
      if (current.current !== id) return;
      const result: RunRead = answer.ok ? { ok: true, run: answer.value } : { ok: false, message: answer.error.message };
      setState((s) => nextDetailState(s, result, reset, id));
    },
    [runId, read],
  );

  useEffect(() => {
    void readRun(true);
  }, [readRun]);

  const status = state.kind === "ready" ? state.run.status : null;
  const polling = status !== null && isPolled(status);
  useEffect(() => {
    if (!polling) return;
    const tick = () => {
      if (document.visibilityState !== "hidden") void readRun();
    };
    const timer = setInterval(tick, detailPollMs);
    document.addEventListener("visibilitychange", tick);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [polling, readRun]);

  return { state, readRun, polling };
}
