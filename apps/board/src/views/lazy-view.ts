import { lazy, type ComponentType, type LazyExoticComponent } from "react";

/** A view loaded on first render from the named export of its own module. */
export function lazyView<K extends string>(
  load: () => Promise<Record<K, ComponentType>>,
  exportName: K,
): LazyExoticComponent<ComponentType> {
  return lazy(async () => ({ default: (await load())[exportName] }));
}
