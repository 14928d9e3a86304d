import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// findBy/waitFor give up after this long; the default second is too short on a loaded runner.
configure({ asyncUtilTimeout: 5_000 });
