import type { CSSProperties, ReactNode } from "react";

export interface WelcomeLayoutProps {
  children?: ReactNode;
  style?: CSSProperties;
  testId?: string;
}

/** The full-window column of every start-up screen; it scrolls when the content is taller than the window. */
export function WelcomeLayout({ children, style, testId }: WelcomeLayoutProps) {
  return (
    <div data-testid={testId} className="h-screen w-full overflow-y-auto bg-bg font-sans text-text" style={style}>
      <main className="flex min-h-full flex-col items-center justify-center gap-6 px-6 py-10">{children}</main>
    </div>
  );
}

/** The glow behind the welcome screens. */
export const welcomeBackground = "radial-gradient(680px 320px at 50% -60px, var(--accent-tint), transparent 70%), var(--bg)";

/** The "Welcome" pill that opens the welcome screens. */
export function WelcomePill() {
  return (
    <div className="inline-flex items-center gap-2 rounded-full border border-border-bright px-3 py-1">
      <span aria-hidden className="h-2 w-2 rounded-full bg-accent" style={{ boxShadow: "0 0 10px var(--accent)" }} />
      <span className="font-mono text-2xs tracking-widest text-accent uppercase">Welcome</span>
    </div>
  );
}

export function WelcomeHeading() {
  return <h1 className="text-center text-xl font-bold">Let’s get Orlim running.</h1>;
}

/** The card of the waiting and problem screens. */
export function WelcomeCard({ children }: { children?: ReactNode }) {
  return <div className="w-full max-w-xl rounded border border-border bg-surface p-6">{children}</div>;
}
