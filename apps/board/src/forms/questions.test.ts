import {
  fillRecommendedPicks,
  hasAnyPick,
  nonQuestionArtifacts,
  picksSummary,
  picksToAnswers,
  questionsOfArtifacts,
  spendGuardFirstOptionPicked,
  togglePick,
  unansweredQuestions,
  joinNotes,
  type AckQuestion,
} from "./questions";

const qs: AckQuestion[] = [
  { header: "Scope", question: "How wide?", options: [{ label: "Narrow" }, { label: "Wide", recommended: true }] },
  { question: "Which?", multiSelect: true, options: [{ label: "A" }, { label: "B" }, { label: "C" }] },
  { question: "Free?", options: [{ label: "x" }] },
];

test("a pick beyond a question's options counts as none everywhere", () => {
  const picks = [[5], [2, 0], []];
  expect(unansweredQuestions(qs, picks)).toEqual([0, 2]);
  expect(picksSummary(qs, picks)).toBe("**Which?**: C, A");
  expect(picksToAnswers(qs, picks)).toEqual([{ question: "Which?", selected: ["C", "A"] }]);
  expect(hasAnyPick(qs, [[9]])).toBe(false);
});

test("the recommended fill keeps valid picks and fills only the rest", () => {
  expect(fillRecommendedPicks(qs, [[], [1]])).toEqual([[1], [1], []]);
});

test.each([
  [[[0], []], true],
  [[[1, 0]], false],
  [[[]], false],
])("spend guard picks %j: %s", (picks, expected) => {
  expect(spendGuardFirstOptionPicked([{ ...qs[0], header: "Spend guard" } as AckQuestion], picks)).toBe(expected);
});

test("artefact split, toggles and notes", () => {
  const artifacts = [{ kind: "questions", questions: [qs[0]] }, { kind: "file", path: "/a" }, { kind: "questions", questions: "no" }];
  expect(questionsOfArtifacts(artifacts)).toEqual([qs[0]]);
  expect(nonQuestionArtifacts(artifacts)).toEqual(artifacts.slice(1));
  expect(questionsOfArtifacts(null)).toEqual([]);
  expect(togglePick(togglePick([], 2), 0)).toEqual([0, 2]);
  expect(togglePick([0, 2], 2)).toEqual([0]);
  expect(joinNotes("  ", " b ")).toBe("b");
  expect(joinNotes("a", "b")).toBe("a\n\nb");
});
