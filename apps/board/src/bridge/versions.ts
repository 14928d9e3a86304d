function versionParts(version: string): number[] {
  let text = version.startsWith("v") ? version.slice(1) : version;
  const hyphen = text.indexOf("-");
  if (hyphen >= 0) text = text.slice(0, hyphen);
  return text.split(".").map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number.parseInt(digits[0], 10) : 0;
  });
}

// -1, 0 or 1; "v" prefixes and pre-release suffixes are ignored.
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const l = left[i] ?? 0;
    const r = right[i] ?? 0;
    if (l !== r) return l < r ? -1 : 1;
  }
  return 0;
}

export function isNewerVersion(a: string, b: string): boolean {
  return compareVersions(a, b) > 0;
}
