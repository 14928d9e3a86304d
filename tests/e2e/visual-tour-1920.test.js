// The visual tour (lib/visual-tour.js) at 1920×1080; visual-tour-1280.test.js
// takes it at 1280×800.
import { visualTour } from "./lib/visual-tour.js";

visualTour({ width: 1920, height: 1080 });
