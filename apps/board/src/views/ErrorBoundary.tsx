import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "../ui/Button";
import { captureError, type TelemetryClient } from "../telemetry/client";

export interface ErrorBoundaryProps {
  label: string;
  /** Used instead of the app-wide telemetry client. */
  reporter?: TelemetryClient;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
  eventId: string | null;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Contains a failing part of the interface: the rest keeps working. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, failed: false, eventId: null };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error, failed: true, eventId: null };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    const eventId = captureError(error, this.props.label, "error", this.props.reporter);
    if (eventId) this.setState({ eventId });
  }

  private readonly tryAgain = () => this.setState({ error: null, failed: false, eventId: null });

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="rounded border border-red bg-red-light p-3 font-mono text-xs">
        <p className="text-red">{this.props.label} stopped working</p>
        <p className="mt-1 text-text-muted">{messageOf(this.state.error)}</p>
        {this.state.eventId && <p className="mt-1 text-text-dim">Reference {this.state.eventId}</p>}
        <div className="mt-3 flex gap-2">
          <Button size="xs" onClick={this.tryAgain}>
            Try again
          </Button>
          <Button size="xs" onClick={() => window.location.reload()}>
            Reload board
          </Button>
        </div>
      </div>
    );
  }
}
