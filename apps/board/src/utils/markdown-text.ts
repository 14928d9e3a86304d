// Markdown read as its rendered words, for a few lines of preview where a
// rendered body would not fit: the markup goes, the text stays.

const inlineRules: [RegExp, string][] = [
  [/!\[([^\]]*)\]\([^)]*\)/g, "$1"], // images: their alt text
  [/\[([^\]]+)\]\([^)]*\)/g, "$1"], // links: their text
  [/\[([^\]]+)\]\[[^\]]*\]/g, "$1"], // reference links
  [/<\/?[A-Za-z][^>]*>/g, ""], // raw HTML tags
  [/\*\*(?=\S)(.+?)(?<=\S)\*\*/g, "$1"], // strong
  [/(?<!\w)__(?=\S)(.+?)(?<=\S)__(?!\w)/g, "$1"],
  [/\*(?=\S)(.+?)(?<=\S)\*/g, "$1"], // emphasis
  [/(?<!\w)_(?=\S)(.+?)(?<=\S)_(?!\w)/g, "$1"],
  [/~~(?=\S)(.+?)(?<=\S)~~/g, "$1"], // strike-through
  [/`([^`]+)`/g, "$1"], // inline code
];

function plainLine(line: string): string | null {
  if (/^\s*(```|~~~)/.test(line)) return null; // code fences
  if (/^\s{0,3}([-*_])(\s*\1){2,}\s*$/.test(line)) return null; // rules
  if (/^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)+\|?\s*$/.test(line)) return null; // table alignment rows
  let text = line
    .replace(/^\s{0,3}#{1,6}\s+/, "") // headings
    .replace(/\s+#+\s*$/, "")
    .replace(/^\s*(>\s?)+/, "") // quotes
    .replace(/^\s*[-*+]\s+\[[ xX]\]\s+/, "") // task items
    .replace(/^\s*[-*+]\s+/, "• ") // bullets
    .replace(/^\s*\|/, "")
    .replace(/\|\s*$/, "")
    .replace(/\s*\|\s*/g, " · "); // table cells
  for (const [pattern, replacement] of inlineRules) text = text.replace(pattern, replacement);
  text = text.trim();
  return text === "" ? null : text;
}

/** The text of a Markdown body without its markup, one line per non-empty source line. */
export function markdownPlainText(markdown: string): string {
  return markdown
    .split(/\r\n|\r|\n/)
    .map(plainLine)
    .filter((line): line is string => line !== null)
    .join("\n");
}
