import type { CliResult } from "../../bridge/cli-result";
import { errorMessage, failWith, ok, type Result } from "../../bridge/result";
import { useAction } from "../../utils/actions";
import { Button } from "../../ui/Button";
import {
  questionLabel,
  readSetupReport,
  type NextAction,
  type SetupQuestions,
  type SetupReport,
} from "./model";

export type OpenTerminalAction = (actionId: string, command: string) => Promise<CliResult>;

const caption = "font-mono text-2xs tracking-widest text-text-muted uppercase";

export function NextStepAction({ action, label, onAction }: { action: NextAction; label: string; onAction?: OpenTerminalAction }) {
  // One terminal per press: busy until it has opened.
  const open = useAction(async (): Promise<Result<void>> => {
    try {
      const result = await onAction!(action.id, action.command);
      return result.code === 0 ? ok(undefined) : failWith(result.stderr.trim() === "" ? "the terminal did not open" : result.stderr);
    } catch (error) {
      return failWith(errorMessage(error));
    }
  });
  const busy = open.busy;
  const notice = open.state.kind === "failed" ? open.state.message : null;
  const press = () => void open.run();
  return (
    <li className="flex flex-col gap-1">
      <span>
        {label}: {action.label}
      </span>
      <code className="font-mono text-xs text-text-muted">{action.command}</code>
      {onAction ? (
        <Button size="sm" className="self-start" disabled={busy} busy={busy} onClick={press}>
          Open a terminal to run {action.command}
        </Button>
      ) : null}
      {notice !== null ? (
        <span role="status" className="font-mono text-2xs text-yellow">
          {notice}
        </span>
      ) : null}
    </li>
  );
}

export function SetupResults({
  catalog,
  report,
  onContinue,
  onAction,
}: {
  catalog: SetupQuestions;
  report: Result<SetupReport>;
  onContinue: () => void;
  onAction?: OpenTerminalAction;
}) {
  const items = report.ok ? report.value.items : [];
  const reading = readSetupReport(catalog, report);
  const actions = items.filter((i) => i.action !== undefined);
  return (
    <div data-testid="setup-results" className="flex w-full max-w-xl flex-col gap-4 rounded border border-border bg-surface2 p-5 text-left text-sm">
      <h2 className="text-base font-bold">{reading.heading}</h2>
      {reading.unread !== null ? (
        <p role="status" className="text-yellow">
          Orlim could not read setup’s report ({reading.unread}). Check the log above before relying on this install.
        </p>
      ) : null}
      {reading.problems.length > 0 ? (
        <ul role="alert" className="flex flex-col gap-2 rounded border border-red p-3 text-red">
          {reading.problems.map(({ item, label, text }, n) => (
            <li key={`${item.id}-${n}`}>
              <span className="font-bold">{label}</span>: {text}
              {item.command ? <code className="block font-mono text-xs">{item.command}</code> : null}
            </li>
          ))}
        </ul>
      ) : null}
      {actions.length > 0 ? (
        <div className="flex flex-col gap-2">
          <h3 className={caption}>Next steps</h3>
          <ul className="flex flex-col gap-3">
            {actions.map((item, n) => (
              <NextStepAction
                key={`${item.id}-${n}`}
                action={item.action as NextAction}
                label={questionLabel(catalog, item.id)}
                onAction={onAction}
              />
            ))}
          </ul>
        </div>
      ) : null}
      {report.ok && report.value.deferred.length > 0 ? (
        <div className="flex flex-col gap-2">
          <h3 className={caption}>Still to do</h3>
          <ul className="flex flex-col gap-2">
            {report.value.deferred.map((d, n) => (
              <li key={n}>
                <span className="block">{d.what}</span>
                <code className="font-mono text-xs text-text-muted">{d.how}</code>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      <Button variant="accent" tone="accent" className="self-start" onClick={onContinue}>
        Continue
      </Button>
    </div>
  );
}
