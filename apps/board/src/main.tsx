import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { App } from "./App";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  // The first frame that shows the interface; benchmarks read this mark.
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("board:first-frame")));
}
