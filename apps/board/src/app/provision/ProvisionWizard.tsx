import { useCallback, useEffect, useRef, useState } from "react";
import { listenEvent } from "../../bridge/native";
import { errorMessage, failWith, ok, type Result } from "../../bridge/result";
import { openSetupTerminal } from "../../cli/terminal";
import type { TelemetryClient } from "../../telemetry/client";
import { reportSetupFailure } from "../../telemetry/reporters";
import { Button } from "../../ui/Button";
import { VirtualList } from "../../ui/VirtualList";
import { useAction } from "../../utils/actions";
import { setupCommands, type ProvisionOptions } from "../setup-commands";
import { WelcomeHeading, WelcomeLayout, WelcomePill, welcomeBackground } from "../WelcomeLayout";
import { appendToLog, droppedLinesNote, emptyLog, keptCount, keptLine, type LogTail } from "./log-tail";
import { QuestionForm } from "./QuestionForm";
import { SetupResults, type OpenTerminalAction } from "./SetupResults";
import {
  defaultAnswers,
  maskSecrets,
  missingTextAnswers,
  parseSetupQuestions,
  parseSetupReport,
  secretAnswers,
  submittedAnswers,
  type Answer,
  type Answers,
  type SetupQuestions,
  type SetupReport,
} from "./model";

export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

export interface ProvisionWizardDeps {
  listen: Listen;
  questions: () => Promise<string>;
  provision: (options: ProvisionOptions) => Promise<string | null>;
  openTerminalAction?: OpenTerminalAction;
  reporter?: TelemetryClient;
}

export const listenPayload: Listen = (event, handler) => listenEvent(event, (e) => handler(e.payload));

export const defaultProvisionDeps: ProvisionWizardDeps = {
  listen: listenPayload,
  questions: () => setupCommands.questions(),
  provision: (options) => setupCommands.provision(options),
  openTerminalAction: (id, command) => openSetupTerminal(id, command),
};

// Reports the failure and answers the text the operator sees.
function failureText(error: unknown, reporter: TelemetryClient | undefined): string {
  reportSetupFailure("provision", error, reporter ? { reporter } : {});
  return errorMessage(error);
}

type Phase =
  | { kind: "loading" }
  | { kind: "catalogFailed"; error: string }
  | { kind: "choosing"; catalog: SetupQuestions }
  | { kind: "running"; catalog: SetupQuestions }
  | { kind: "results"; catalog: SetupQuestions; report: Result<SetupReport> }
  | { kind: "failed"; catalog: SetupQuestions; error: string };

/** Appends each event's payload (a line or a batch of lines) to a log while mounted, keeping its last lines; lines before the subscription lands are missed. */
export function useEventLog(listen: Listen, event: string) {
  const [log, setLog] = useState<LogTail>(emptyLog);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    listen(event, (payload) => {
      if (live) setLog((current) => appendToLog(current, payload));
    }).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => undefined,
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [listen, event]);
  const clear = useCallback(() => setLog(emptyLog), []);
  return [log, clear] as const;
}

/** A run's log: every kept line, drawn as a virtualised list, following the end while `follow`. */
export function LogPane({ log, follow, className, mask = (line) => line }: { log: LogTail; follow: boolean; className?: string; mask?: (line: string) => string }) {
  const count = keptCount(log);
  if (count === 0) return null;
  const note = droppedLinesNote(log);
  // Kept lines are numbered from the first line the run printed.
  const first = log.total - count;
  return (
    <>
      {note ? <p data-testid="setup-log-note" className={`w-full text-2xs text-text-muted ${className ?? "max-w-xl"}`}>{note}</p> : null}
      <div className={`flex h-48 w-full flex-col rounded border border-border bg-surface font-mono text-2xs text-text-muted ${className ?? "max-w-xl"}`}>
        <VirtualList
          label="Log lines"
          box={{ label: "Setup log", role: "log", testId: "setup-log" }}
          className="p-2"
          count={count}
          rowKey={(i) => String(first + i)}
          estimate={16}
          followEnd={follow}
          itemClassName="whitespace-pre-wrap break-words"
          renderItem={(i) => mask(keptLine(log, i))}
        />
      </div>
    </>
  );
}

export function ProvisionWizard({ onProvisioned, deps = defaultProvisionDeps }: { onProvisioned: () => void; deps?: ProvisionWizardDeps }) {
  const [phase, setPhase] = useState<Phase>({ kind: "loading" });
  const [answers, setAnswers] = useState<Answers>({});
  const [log, clearLog] = useEventLog(deps.listen, "provision://log");
  // The secrets of the last run, masked in whatever the tool prints back.
  const [secrets, setSecrets] = useState<string[]>([]);
  const depsRef = useRef(deps);
  depsRef.current = deps;

  // The catalogue read; the phase starts at loading, and "Check again" puts it back there first.
  const readCatalog = useCallback(async () => {
    let text: string;
    try {
      text = await depsRef.current.questions();
    } catch (error) {
      setPhase({ kind: "catalogFailed", error: failureText(error, depsRef.current.reporter) });
      return;
    }
    const parsed = parseSetupQuestions(text);
    if (!parsed.ok) {
      setPhase({ kind: "catalogFailed", error: failureText(parsed.error, depsRef.current.reporter) });
      return;
    }
    setAnswers(defaultAnswers(parsed.value));
    setPhase({ kind: "choosing", catalog: parsed.value });
  }, []);

  useEffect(() => {
    void readCatalog();
  }, [readCatalog]);
  const load = () => {
    setPhase({ kind: "loading" });
    void readCatalog();
  };

  // One setup at a time; a second start while one runs (another window, a reload) is refused by the
  // native side, and its text is shown as the failure.
  const provision = useAction(
    async (catalog: SetupQuestions) => {
      setPhase({ kind: "running", catalog });
      clearLog();
      setSecrets(secretAnswers(catalog, answers));
      try {
        return ok(await depsRef.current.provision({ answers: submittedAnswers(catalog, answers) }));
      } catch (error) {
        return failWith(failureText(error, depsRef.current.reporter));
      }
    },
    {
      onSuccess: (reply, catalog) => setPhase({ kind: "results", catalog, report: parseSetupReport(reply) }),
      onFailure: (error, catalog) => setPhase({ kind: "failed", catalog, error }),
    },
  );

  const onAnswer = (id: string, value: Answer) => setAnswers((a) => ({ ...a, [id]: value }));
  const running = provision.busy;
  const showButton = phase.kind === "choosing" || running || phase.kind === "failed";
  const blocked = "catalog" in phase && missingTextAnswers(phase.catalog, answers).length > 0;

  return (
    <WelcomeLayout testId="provision-wizard" style={{ background: welcomeBackground }}>
      <WelcomePill />
      <WelcomeHeading />
      <p className="max-w-[32rem] text-center text-sm text-text-muted">
        {running
          ? "Installing the orlim CLI, starting the database and running migrations. This takes a few minutes the first time."
          : "Everything ships inside this app. Choose how it should be set up, then we’ll install the CLI and start the background services."}
      </p>
      {phase.kind === "loading" ? (
        <p aria-live="polite" className="text-sm text-text-muted">
          Checking this machine…
        </p>
      ) : null}
      {phase.kind === "catalogFailed" ? (
        <>
          <p role="alert" className="max-w-xl text-center font-mono text-xs text-red">
            {phase.error}
          </p>
          <Button onClick={load}>Check again</Button>
        </>
      ) : null}
      {phase.kind === "choosing" ? <QuestionForm catalog={phase.catalog} answers={answers} onAnswer={onAnswer} /> : null}
      <LogPane log={log} mask={(line) => maskSecrets(line, secrets)} follow />
      {phase.kind === "results" ? (
        <SetupResults
          catalog={phase.catalog}
          report={phase.report}
          onContinue={onProvisioned}
          onAction={deps.openTerminalAction}
        />
      ) : null}
      {phase.kind === "failed" ? (
        <p role="alert" className="max-w-xl text-center font-mono text-xs text-red">
          {phase.error}
        </p>
      ) : null}
      {showButton ? (
        <Button
          variant="accent"
          tone="accent"
          className="text-sm"
          disabled={running || blocked}
          busy={running}
          onClick={() => "catalog" in phase && void provision.run(phase.catalog)}
        >
          {running ? "Installing…" : phase.kind === "failed" ? "Try again" : "Install and set up"}
        </Button>
      ) : null}
    </WelcomeLayout>
  );
}
