// Answers a list of multiple-choice questions: radio rows, or checkboxes for multi-select.
import { useId } from "react";
import { Badge } from "../ui/Badge";
import { picksWith, togglePick, type AckQuestion, type Picks } from "./questions";

export interface AckQuestionsProps {
  questions: readonly AckQuestion[];
  picks: Picks;
  onChange: (picks: number[][]) => void;
  disabled?: boolean;
}

export function AckQuestions({ questions, picks, onChange, disabled = false }: AckQuestionsProps) {
  const widget = useId();
  // Block flow, not a flex column: WebKit sizes a fieldset with a legend too tall as a flex item.
  return (
    <div className="space-y-3">
      {questions.map((q, qi) => (
        <AckQuestionView
          key={qi}
          id={`${widget}-q${qi}`}
          question={q}
          picked={picks[qi] ?? []}
          disabled={disabled}
          onPick={(p) => onChange(picksWith(questions, picks, qi, q.multiSelect === true ? togglePick(picks[qi] ?? [], p) : [p]))}
        />
      ))}
    </div>
  );
}

/** One question as a fieldset. */
export function AckQuestionView({
  id,
  question,
  picked,
  onPick,
  disabled = false,
}: {
  id: string;
  question: AckQuestion;
  picked: readonly number[];
  onPick: (position: number) => void;
  disabled?: boolean;
}) {
  const multi = question.multiSelect === true;
  const options = Array.isArray(question.options) ? question.options : [];
  const hasHeader = typeof question.header === "string";
  return (
    <fieldset className="flex flex-col gap-1 rounded border border-border p-2" aria-describedby={hasHeader ? `${id}-text` : undefined}>
      <legend className="px-1 text-xs font-semibold text-text">{hasHeader ? question.header : question.question}</legend>
      {hasHeader && (
        <p id={`${id}-text`} className="text-xs text-text-muted">
          {question.question}
        </p>
      )}
      {options.map((option, oi) => (
        <label key={oi} htmlFor={`${id}-o${oi}`} className="flex cursor-pointer items-start gap-2 rounded px-1 py-0.5 hover:bg-surface-2">
          <input
            id={`${id}-o${oi}`}
            name={`${id}-q`}
            type={multi ? "checkbox" : "radio"}
            checked={picked.includes(oi)}
            disabled={disabled}
            onChange={() => onPick(oi)}
            className="mt-0.5"
          />
          <span className="flex flex-col">
            <span className="text-xs">
              <strong>{option.label}</strong>
              {option.recommended === true && (
                <Badge tone="green" className="ml-2">
                  Recommended
                </Badge>
              )}
            </span>
            {option.description !== undefined && <span className="text-2xs text-text-muted">{option.description}</span>}
          </span>
        </label>
      ))}
    </fieldset>
  );
}

