// Command lines shown for copying into a POSIX shell (sh, bash, zsh: the
// orchestrator's programs run there, on Windows inside WSL). Every word is
// quoted, so a pasted line runs exactly its words and nothing else.

const plainWord = /^[A-Za-z0-9._,:/@=+-]+$/;

/** A word as a POSIX shell reads it back: plain words as they are, the rest single-quoted. */
export function quotePosix(word: string): string {
  if (plainWord.test(word)) return word;
  return `'${word.replace(/'/g, "'\\''")}'`;
}

/** The words joined into one line, each quoted. */
export function posixCommandLine(words: readonly string[]): string {
  return words.map(quotePosix).join(" ");
}
