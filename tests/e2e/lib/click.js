// Clicks the first enabled element matching `selector` whose text is `label`;
// answers whether there was one.
export function clickByText(board, selector, label) {
  return board.exec(
    `const b = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent.trim() === arguments[1] && !x.disabled);
     if (b) b.click();
     return !!b;`,
    selector,
    label,
  );
}
