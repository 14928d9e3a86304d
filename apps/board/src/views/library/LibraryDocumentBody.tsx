// A library document's body. Documents come from workers and imported
// repositories, so both formats are sanitised before they reach the page.
import ReactMarkdown from "react-markdown";
import rehypeRaw from "rehype-raw";
import { defaultSchema, sanitize } from "hast-util-sanitize";
import type { Root } from "hast";
import { markdownClass } from "../../forms/MarkdownBody";
import { markdownComponents, markdownRemarkPlugins } from "../../forms/MarkdownLink";
import { cx } from "../../ui/cx";
import { DocumentImage, HtmlDocument } from "./html-body";

// Raw HTML is parsed first, then cut down to the GitHub-style allow-list.
const rehypeSanitize = () => (tree: Root) => sanitize(tree, defaultSchema) as Root;
const rehypePlugins = [rehypeRaw, rehypeSanitize];
const components = { ...markdownComponents, img: DocumentImage };

export function LibraryDocumentBody({ body, format }: { body: string; format: string }) {
  return (
    <div className={cx(markdownClass, "prose-code:text-yellow")} data-testid="library-document-body">
      {format === "markdown" ? (
        <ReactMarkdown remarkPlugins={markdownRemarkPlugins} rehypePlugins={rehypePlugins} components={components}>
          {body}
        </ReactMarkdown>
      ) : (
        <HtmlDocument html={body} />
      )}
    </div>
  );
}
