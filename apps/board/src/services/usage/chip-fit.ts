import { useLayoutEffect, useRef, useState } from "react";
import { fitChipCount } from "./chips";

/** Measures the chip row after layout and answers how many chips fit, or null before a usable measurement. */
export function useChipFit(signature: string, count: number): { containerRef: React.RefObject<HTMLDivElement | null>; fit: number | null } {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [fit, setFit] = useState<number | null>(null);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const measure = () => {
      const width = container.getBoundingClientRect().width;
      const widths = Array.from(container.querySelectorAll<HTMLElement>("[data-chip]")).map((el) => el.getBoundingClientRect().width);
      // A row or a chip without width is no measurement: the row shows its first chips until one is.
      const usable = width > 0 && widths.length === count && widths.every((w) => w > 0);
      // The same count twice does not render again.
      setFit(usable ? fitChipCount([...widths].sort((a, b) => b - a), width) : null);
    };
    measure();
    // Chip widths change once the web fonts arrive, without the row itself resizing.
    let live = true;
    void document.fonts?.ready.then(() => live && measure());
    if (typeof ResizeObserver === "undefined") return () => void (live = false);
    const observer = new ResizeObserver(measure);
    observer.observe(container);
    container.querySelectorAll<HTMLElement>("[data-chip]").forEach((chip) => observer.observe(chip));
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [signature, count]);

  return { containerRef, fit };
}
