// Theme tokens shared by the boot page and the style sheet, by role.
export const colors = {
  bg: "#0e1014",
  surface: "#15181e",
  text: "#e6e8eb",
  muted: "#8b929c",
  accent: "#6aa2ff",
} as const;
