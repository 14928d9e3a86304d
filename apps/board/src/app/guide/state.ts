// Which guided path the operator follows, kept in local storage.
import { useCallback, useEffect, useState } from "react";
import type { GuidePathId } from "./paths";

export const guideKeys = {
  path: "board:guide-path",
  dockCollapsed: "board:guide-dock-collapsed",
  chooserSeen: "board:guide-chooser-seen",
} as const;

export interface GuideState {
  pathId: GuidePathId | null;
  dockCollapsed: boolean;
  chooserSeen: boolean;
}

const pathIds: readonly string[] = ["first-code", "first-research"];

function readKey(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readGuideState(storage: Storage | null): GuideState {
  const path = readKey(storage, guideKeys.path);
  return {
    pathId: path !== null && pathIds.includes(path) ? (path as GuidePathId) : null,
    dockCollapsed: readKey(storage, guideKeys.dockCollapsed) === "true",
    chooserSeen: readKey(storage, guideKeys.chooserSeen) === "true",
  };
}

export function writeGuideState(storage: Storage | null, state: GuideState): void {
  try {
    if (!storage) throw new Error("no local storage");
    if (state.pathId === null) storage.removeItem(guideKeys.path);
    else storage.setItem(guideKeys.path, state.pathId);
    storage.setItem(guideKeys.dockCollapsed, String(state.dockCollapsed));
    storage.setItem(guideKeys.chooserSeen, String(state.chooserSeen));
  } catch (error) {
    console.warn("[board] could not persist guide state", error);
  }
}

function defaultStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export interface GuideControls {
  pathId: GuidePathId | null;
  dockCollapsed: boolean;
  chooserOpen: boolean;
  firstRun: boolean;
  pick: (id: GuidePathId) => void;
  skip: () => void;
  openChooser: () => void;
  dismiss: () => void;
  toggleDock: () => void;
}

export function useGuideState(storage: Storage | null = defaultStorage()): GuideControls {
  const [start] = useState(() => {
    const state = readGuideState(storage);
    return { state, firstRun: !state.chooserSeen && state.pathId === null };
  });
  const [state, setState] = useState<GuideState>(start.state);
  const [chooserOpen, setChooserOpen] = useState(start.firstRun);

  useEffect(() => writeGuideState(storage, state), [storage, state]);

  const pick = useCallback((id: GuidePathId) => {
    setChooserOpen(false);
    setState({ pathId: id, dockCollapsed: false, chooserSeen: true });
  }, []);
  const skip = useCallback(() => {
    setChooserOpen(false);
    setState((s) => ({ ...s, chooserSeen: true }));
  }, []);
  const openChooser = useCallback(() => setChooserOpen(true), []);
  const dismiss = useCallback(() => setState((s) => ({ ...s, pathId: null })), []);
  const toggleDock = useCallback(() => setState((s) => ({ ...s, dockCollapsed: !s.dockCollapsed })), []);

  return {
    pathId: state.pathId,
    dockCollapsed: state.dockCollapsed,
    chooserOpen,
    firstRun: start.firstRun,
    pick,
    skip,
    openChooser,
    dismiss,
    toggleDock,
  };
}
