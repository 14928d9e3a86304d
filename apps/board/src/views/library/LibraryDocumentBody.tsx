// A library document's body. Documents come from workers and imported
// repositories, so both formats go through one sanitiser before they reach
// the page: raw HTML is parsed into a tree, cut down to the GitHub-style
// allow-list and rendered as React elements, never inserted as markup.
import { useMemo } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import ReactMarkdown, { defaultUrlTransform, type UrlTransform } from "react-markdown";
import rehypeRaw from "rehype-raw";
import { raw } from "hast-util-raw";
import { defaultSchema, sanitize, type Schema } from "hast-util-sanitize";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Root } from "hast";
import { markdownClass } from "../../forms/MarkdownBody";
import { markdownComponents, markdownRemarkPlugins } from "../../forms/MarkdownLink";
import { cx } from "../../ui/cx";

// The default allow-list, with images inline in the document (`data:`) kept for
// `DocumentImage`, without `source`, whose `srcset` would be fetched, and with
// style sheets and fallbacks dropped whole rather than left as their text.
const schema: Schema = {
  ...defaultSchema,
  strip: [...(defaultSchema.strip ?? []), "style", "noscript"],
  tagNames: (defaultSchema.tagNames ?? []).filter((tag) => tag !== "source"),
  protocols: { ...defaultSchema.protocols, src: [...(defaultSchema.protocols?.src ?? []), "data"] },
};

const rehypeSanitize = () => (tree: Root) => sanitize(tree, schema) as Root;
const rehypePlugins = [rehypeRaw, rehypeSanitize];

/** Whether an image source would be fetched from elsewhere; inline data stays. */
const isRemoteSource = (src: string | undefined) => src !== undefined && src.trim() !== "" && !/^data:image\//i.test(src.trim());

/** An image shown only when its bytes are in the document itself. */
function DocumentImage({ src, alt }: { src?: string | undefined; alt?: string | undefined }) {
  if (isRemoteSource(src)) return <span className="text-text-muted">[image: {alt?.trim() || "remote image not loaded"}]</span>;
  if (src === undefined || src.trim() === "") return null;
  return <img src={src} alt={alt ?? ""} />;
}

const components = { ...markdownComponents, img: DocumentImage };
// Markdown's own link check, which would drop an inline image's `data:` source.
const keepInlineImages: UrlTransform = (url, key, node) =>
  key === "src" && node.tagName === "img" && /^data:image\//i.test(url.trim()) ? url : defaultUrlTransform(url);

/** An HTML document: the same parse, allow-list and components as Markdown's raw HTML. */
function HtmlDocument({ html }: { html: string }) {
  // Parsed once per body, not on every render of the panel.
  return useMemo(() => {
    const parsed = raw({ type: "root", children: [{ type: "raw", value: html }] });
    const tree = sanitize(parsed, schema) as Root;
    return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, passKeys: true, ignoreInvalidStyle: true });
  }, [html]);
}

export function LibraryDocumentBody({ body, format }: { body: string; format: string }) {
  return (
    <div className={cx(markdownClass, "prose-code:text-yellow")} data-testid="library-document-body">
      {format === "markdown" ? (
        <ReactMarkdown remarkPlugins={markdownRemarkPlugins} rehypePlugins={rehypePlugins} components={components} urlTransform={keepInlineImages}>
          {body}
        </ReactMarkdown>
      ) : (
        <HtmlDocument html={body} />
      )}
    </div>
  );
}
