import { themeTokens } from "@orlim/theme/tokens";

// A square mark in the accent colour, carried as a data address so it needs
// no asset file of its own (the page's policy allows data: images).
const accent = themeTokens["--accent"];
const svg =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">` +
  `<rect x="1" y="1" width="18" height="18" rx="4" fill="none" stroke="${accent}" stroke-width="2"/>` +
  `<circle cx="10" cy="10" r="4" fill="none" stroke="${accent}" stroke-width="2"/>` +
  `</svg>`;

export const logoUrl = `data:image/svg+xml,${encodeURIComponent(svg)}`;
