import { Component, createContext, type ErrorInfo, type ReactNode } from "react";
import { Button } from "./Button";

/** Hands a region's failure to telemetry; answers the event's reference, or null. */
export type RegionReporter = (error: unknown, region: string) => string | null;

/** The reporter every boundary below uses; the application root provides telemetry's. */
export const RegionReporterContext = createContext<RegionReporter>(() => null);

export interface RegionBoundaryProps {
  /** The region's name, as its failure line says it: "<region> stopped working". */
  region: string;
  /** "block": the failure in the region's place; "inline": one line, for a header slot; "dialog": over the page, as the dialog was. */
  variant?: "block" | "inline" | "dialog";
  /** A dialog's close: its failure offers "Close" beside "Try again". */
  onClose?: () => void;
  /** A new value (new data under the region) tries it again once. */
  resetKey?: unknown;
  /** Draws the failure inside the region's own frame (a header slot's border). */
  frame?: (failure: ReactNode) => ReactNode;
  /** Offers "Reload board" beside "Try again" (the root, where nothing else is left). */
  offerReload?: boolean;
  children?: ReactNode;
}

interface RegionBoundaryState {
  failed: boolean;
  message: string;
  eventId: string | null;
  /** The failure came back after the region was tried again. */
  again: boolean;
  resetKey: unknown;
  /** The message last handed to telemetry: a region failing the same way again is not reported again on its own. */
  reported: string | null;
}

const dialogFrame = (failure: ReactNode) => (
  <div className="fixed inset-0 z-50 flex items-center justify-center bg-bg/80 p-6">
    <div className="w-[34rem] max-w-full">{failure}</div>
  </div>
);

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/**
 * Holds a fault inside its region: the region shows its failure line and a way
 * to try again, and the rest of the window goes on working. Trying again (by
 * the operator, or once per new `resetKey`) renders the region afresh; one that
 * fails the same way shows the failure again and waits.
 */
export class RegionBoundary extends Component<RegionBoundaryProps, RegionBoundaryState> {
  static contextType = RegionReporterContext;
  declare context: RegionReporter;

  state: RegionBoundaryState = { failed: false, message: "", eventId: null, again: false, resetKey: this.props.resetKey, reported: null };

  static getDerivedStateFromError(error: unknown): Partial<RegionBoundaryState> {
    return { failed: true, message: messageOf(error) };
  }

  static getDerivedStateFromProps(props: RegionBoundaryProps, state: RegionBoundaryState): Partial<RegionBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return state.failed ? { failed: false, again: true, resetKey: props.resetKey } : { resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    const message = messageOf(error);
    if (this.state.again && this.state.reported === message) return;
    const eventId = this.context(error, this.props.region);
    this.setState({ eventId, reported: message });
  }

  componentDidUpdate(): void {
    // Working again: a later failure is a new one.
    if (!this.state.failed && this.state.again) this.setState({ again: false, reported: null });
  }

  private readonly tryAgain = () => this.setState({ failed: false, again: true, reported: null });

  render(): ReactNode {
    const { failed, message, eventId, again } = this.state;
    if (!failed) return this.props.children;
    const line = `${this.props.region} stopped working${again ? " again" : ""}`;
    const frame = this.props.frame ?? (this.props.variant === "dialog" ? dialogFrame : (failure: ReactNode) => failure);
    if (this.props.variant === "inline")
      return frame(
        <span role="alert" className="inline-flex min-w-0 items-center gap-2 text-red" title={message}>
          <span className="truncate">{line}</span>
          <Button size="xs" onClick={this.tryAgain}>
            Try again
          </Button>
        </span>,
      );
    return frame(
      <div role="alert" className="rounded border border-red bg-red-light p-3 font-mono text-xs">
        <p className="text-red">{line}</p>
        <p className="mt-1 wrap-anywhere text-text-muted">{message}</p>
        {eventId && <p className="mt-1 text-text-dim">Reference {eventId}</p>}
        <div className="mt-3 flex gap-2">
          <Button size="xs" onClick={this.tryAgain}>
            Try again
          </Button>
          {this.props.onClose && (
            <Button size="xs" onClick={this.props.onClose}>
              Close
            </Button>
          )}
          {this.props.offerReload && (
            <Button size="xs" onClick={() => window.location.reload()}>
              Reload board
            </Button>
          )}
        </div>
      </div>,
    );
  }
}
