import type { ReactNode } from "react";
import { cx } from "../../ui/cx";
import { inputClass } from "../../ui/input-classes";
import {
  askedGroups,
  type Answer,
  type Answers,
  type ChooseQuestion as ChooseQuestionData,
  type ConfirmQuestion as ConfirmQuestionData,
  type SetupQuestion,
  type SetupQuestions,
  type TextQuestion as TextQuestionData,
} from "./model";

interface QuestionProps<Q> {
  question: Q;
  answer: Answer | undefined;
  onAnswer: (id: string, value: Answer) => void;
}

function Extras({ question }: { question: SetupQuestion }) {
  return (
    <>
      {question.hint ? <span className="text-text-muted"> {question.hint}</span> : null}
      {!question.available ? <span className="block text-2xs text-yellow">{question.reason}</span> : null}
    </>
  );
}

export function ConfirmQuestion({ question, answer, onAnswer }: QuestionProps<ConfirmQuestionData>) {
  const off = !question.available;
  return (
    <label className={cx("flex items-start gap-2 text-sm", off && "cursor-not-allowed opacity-60")}>
      <input
        type="checkbox"
        className="mt-1"
        checked={question.available && answer === true}
        disabled={off}
        onChange={(e) => onAnswer(question.id, e.target.checked)}
      />
      <span>
        {question.label}
        <Extras question={question} />
      </span>
    </label>
  );
}

export function ChooseQuestion({ question, answer, onAnswer }: QuestionProps<ChooseQuestionData>) {
  const off = !question.available;
  const selected = off ? question.default : answer;
  const labelId = `question-${question.id}-label`;
  return (
    <div role="radiogroup" aria-labelledby={labelId} className={cx("text-sm", off && "cursor-not-allowed opacity-60")}>
      <div id={labelId}>
        {question.label}
        <Extras question={question} />
      </div>
      <div className="mt-1 flex flex-col gap-1 pl-1">
        {question.options.map((o) => (
          <label key={o.value} className="flex items-start gap-2">
            <input
              type="radio"
              className="mt-1"
              name={question.id}
              value={o.value}
              checked={selected === o.value}
              disabled={off}
              onChange={() => onAnswer(question.id, o.value)}
            />
            <span>
              {o.label}
              {o.hint ? <span className="block text-2xs text-text-muted">{o.hint}</span> : null}
            </span>
          </label>
        ))}
      </div>
    </div>
  );
}

export function TextQuestion({ question, answer, onAnswer }: QuestionProps<TextQuestionData>) {
  const inputId = `question-${question.id}`;
  const hintId = `${inputId}-hint`;
  return (
    <div className="flex flex-col gap-1 text-sm">
      <label htmlFor={inputId}>{question.label}</label>
      <input
        id={inputId}
        type={question.input === "secret" ? "password" : "url"}
        required
        autoComplete={question.input === "secret" ? "off" : undefined}
        spellCheck={false}
        aria-describedby={question.hint ? hintId : undefined}
        className={cx(inputClass, "border-border")}
        value={typeof answer === "string" ? answer : ""}
        onChange={(e) => onAnswer(question.id, e.target.value)}
      />
      {question.hint ? (
        <span id={hintId} className="text-2xs text-text-muted">
          {question.hint}
        </span>
      ) : null}
    </div>
  );
}

export function QuestionGroup({ group, children }: { group: string; children?: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-3">
      <legend className="mb-2 font-mono text-2xs tracking-widest text-text-muted uppercase">{group}</legend>
      {children}
    </fieldset>
  );
}

export function QuestionForm({
  catalog,
  answers,
  onAnswer,
}: {
  catalog: SetupQuestions;
  answers: Answers;
  onAnswer: (id: string, value: Answer) => void;
}) {
  return (
    <div className="flex w-full max-w-xl flex-col gap-5 rounded border border-border bg-surface2 p-5 text-left">
      {askedGroups(catalog, answers).map(({ group, questions }) => (
        <QuestionGroup key={group} group={group}>
          {questions.map((q) => {
            const props = { answer: answers[q.id], onAnswer };
            if (q.kind === "confirm") return <ConfirmQuestion key={q.id} question={q} {...props} />;
            if (q.kind === "choose") return <ChooseQuestion key={q.id} question={q} {...props} />;
            return <TextQuestion key={q.id} question={q} {...props} />;
          })}
        </QuestionGroup>
      ))}
    </div>
  );
}
