import { render } from "@testing-library/react";
import { Activity, memo } from "react";
import { NavigationProvider, useNavigation, useNavigationIntent } from "./navigation";
import type { NavigationIntent, NavigationTarget } from "./types";

function Taker({ onIntent }: { onIntent: (intent: NavigationIntent) => void }) {
  useNavigationIntent("dispatch", onIntent);
  return null;
}

test("a view's intent is taken once, through hiding and showing; a new target and only its own view's are taken", () => {
  const taken: NavigationIntent[] = [];
  const clearTarget = vi.fn();
  const tree = (target: NavigationTarget | null, mode: "visible" | "hidden" = "visible") => (
    <NavigationProvider navigate={() => {}} pendingTarget={target} clearTarget={clearTarget} openUpdate={() => {}}>
      <Activity mode={mode}>
        <Taker onIntent={(intent) => taken.push(intent)} />
      </Activity>
    </NavigationProvider>
  );
  const first: NavigationTarget = { view: "dispatch", intent: { kind: "row", id: "j1" } };
  const view = render(tree(first));
  expect(taken).toEqual([first.intent]);
  expect(clearTarget).toHaveBeenCalled();
  view.rerender(tree(first, "hidden"));
  view.rerender(tree(first));
  expect(taken).toEqual([first.intent]);
  view.rerender(tree({ view: "sequence", intent: { kind: "row", id: "r1" } }));
  expect(taken).toEqual([first.intent]);
  const second: NavigationTarget = { view: "dispatch", intent: { kind: "row", id: "j2" } };
  view.rerender(tree(second));
  expect(taken).toEqual([first.intent, second.intent]);
});

test("a new target draws its takers again, not a part that only navigates", () => {
  let navigatorDrawn = 0;
  let takerDrawn = 0;
  const Navigator = memo(function Navigator() {
    useNavigation();
    navigatorDrawn += 1;
    return null;
  });
  const CountedTaker = memo(function CountedTaker() {
    useNavigationIntent("dispatch", () => {});
    takerDrawn += 1;
    return null;
  });
  const actions = { navigate: () => {}, clearTarget: () => {}, openUpdate: () => {} };
  const tree = (target: NavigationTarget | null) => (
    <NavigationProvider {...actions} pendingTarget={target}>
      <Navigator />
      <CountedTaker />
    </NavigationProvider>
  );
  const view = render(tree(null));
  view.rerender(tree({ view: "dispatch", intent: { kind: "row", id: "j1" } }));
  view.rerender(tree(null));
  expect(navigatorDrawn).toBe(1);
  expect(takerDrawn).toBeGreaterThanOrEqual(3);
});
