// Markdown from workers and the orchestrator, rendered without interpreting raw HTML.
import { lazy, Suspense, type ReactNode } from "react";
import { cx } from "../ui/cx";
import { markdownComponents, markdownRemarkPlugins } from "./MarkdownLink";

const ReactMarkdown = lazy(() => import("react-markdown"));

export interface MarkdownBodyProps {
  body: string;
  className?: string;
  codeClass?: string;
  fallback?: ReactNode;
}

export const markdownClass =
  "prose prose-sm prose-invert max-w-none break-words prose-headings:text-text prose-p:text-text prose-strong:text-text prose-a:text-accent hover:prose-a:underline prose-code:before:content-none prose-code:after:content-none prose-pre:bg-surface-2 prose-pre:border prose-pre:border-border prose-hr:border-border prose-blockquote:border-border-bright";

export function MarkdownBody({ body, className, codeClass = "prose-code:text-yellow", fallback = "Loading renderer…" }: MarkdownBodyProps) {
  return (
    <Suspense fallback={fallback}>
      <div className={cx(markdownClass, codeClass, className)}>
        <ReactMarkdown remarkPlugins={markdownRemarkPlugins} components={markdownComponents}>
          {body}
        </ReactMarkdown>
      </div>
    </Suspense>
  );
}
