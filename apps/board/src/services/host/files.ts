// The operator's own machine as the panels see it: reading a text file and opening a link in the system's browser.
export { openUrl, pathExists, readTextFile } from "../../bridge/native";
