// Links inside rendered Markdown open in the operator's browser; the web view never navigates.
import type { MouseEvent, ReactNode } from "react";
import remarkGfm from "remark-gfm";
import { openUrl } from "../services/host/files";
import { toastError } from "../ui/toast-store";
import { errorText } from "../ui/error-text";

export interface MarkdownLinkProps {
  href?: string;
  children?: ReactNode;
}

/** Opens a link of rendered content in the operator's browser; a failure is a toast. */
export function openContentLink(href: string | null | undefined): void {
  if (href === undefined || href === null || href === "") return;
  openUrl(href).catch((error: unknown) => toastError(`could not open ${href}: ${errorText(error)}`));
}

export function MarkdownLink({ href, children }: MarkdownLinkProps) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    openContentLink(href);
  };
  return (
    <a href={href} onClick={onClick} className="text-accent hover:underline">
      {children}
    </a>
  );
}

/** The component map every Markdown renderer of the board passes. */
export const markdownComponents = { a: MarkdownLink } as const;

/** The plug-ins handed out beside the map. */
export const markdownRemarkPlugins = [remarkGfm];
