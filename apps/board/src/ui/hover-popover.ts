import { useCallback, useEffect, useRef, useState } from "react";

/** Opens while hovered, closes a little after the pointer leaves; a click toggles. */
export function useHoverPopover(closeDelayMs = 120) {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelClose = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => cancelClose, [cancelClose]);

  const onMouseEnter = useCallback(() => {
    cancelClose();
    setOpen(true);
  }, [cancelClose]);

  const onMouseLeave = useCallback(() => {
    cancelClose();
    timer.current = setTimeout(() => {
      timer.current = null;
      setOpen(false);
    }, closeDelayMs);
  }, [cancelClose, closeDelayMs]);

  const toggle = useCallback(() => {
    cancelClose();
    setOpen((o) => !o);
  }, [cancelClose]);

  const close = useCallback(() => {
    cancelClose();
    setOpen(false);
  }, [cancelClose]);

  return { open, wrapperProps: { onMouseEnter, onMouseLeave }, toggle, close, cancelClose };
}
