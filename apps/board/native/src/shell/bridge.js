// The page side of the IPC bridge, injected before any page script of the
// top-level frame. It defines window.__ORLIM_SHELL__.
(() => {
  "use strict";
  if (window.__ORLIM_SHELL__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orlimIpc;
  if (!handler) return;

  const channels = new Map();
  const listeners = new Map(); // event name -> Map(id -> handler)
  let nextChannel = 1;

  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };

  const post = async (message) => {
    try {
      return JSON.parse(await handler.postMessage(JSON.stringify(message)));
    } catch (error) {
      // The native side fails a call with one string.
      throw error && typeof error.message === "string" ? error.message : String(error);
    }
  };

  const invoke = (cmd, args = {}) => {
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (args instanceof Uint8Array) return post({ cmd, bytes: toBase64(args) });
    return post({ cmd, args });
  };

  const channel = (onMessage) => {
    const id = nextChannel++;
    channels.set(id, onMessage);
    return { id, close: () => channels.delete(id) };
  };

  const listen = async (event, callback) => {
    const id = await invoke("plugin:event|listen", { event });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return () => unlisten(event, id);
  };

  const unlisten = (event, id) => {
    const forEvent = listeners.get(event);
    if (forEvent) forEvent.delete(id);
    return invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => null);
  };

  const emitToPage = (event, payload) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const [id, callback] of forEvent) {
      try {
        callback({ event, id, payload });
      } catch (error) {
        console.error("[board] event listener failed", error);
      }
    }
  };

  const deliverChannel = (id, message) => {
    const onMessage = channels.get(id);
    if (onMessage) onMessage(message);
  };

  Object.defineProperty(window, "__ORLIM_SHELL__", {
    value: Object.freeze({ isDesktop: true, invoke, channel, listen, unlisten, __emit: emitToPage, __channel: deliverChannel }),
    writable: false,
    configurable: false,
  });
})();
