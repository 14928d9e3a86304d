// The visual tour (lib/visual-tour.js) at 1280×800; visual-tour-1920.test.js
// takes it at 1920×1080.
import { visualTour } from "./lib/visual-tour.js";

visualTour({ width: 1280, height: 800 });
