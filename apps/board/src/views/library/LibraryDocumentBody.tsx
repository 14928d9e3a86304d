// A library document's body. Documents come from workers and imported
// repositories, so neither format reaches the page unsanitised: Markdown's raw
// HTML is parsed into a tree and cut down to the GitHub-style allow-list; an
// HTML document is cleaned by DOMPurify and inserted as markup, its links and
// image maps opened in the browser and nothing else of it able to navigate the
// page. The page's CSP still blocks every remote load.
import { useLayoutEffect, useMemo, useRef, type MouseEvent } from "react";
import DOMPurify from "dompurify";
import ReactMarkdown, { defaultUrlTransform, type UrlTransform } from "react-markdown";
import rehypeRaw from "rehype-raw";
import { defaultSchema, sanitize, type Schema } from "hast-util-sanitize";
import type { Root } from "hast";
import { markdownClass } from "../../forms/MarkdownBody";
import { markdownComponents, markdownRemarkPlugins, openContentLink } from "../../forms/MarkdownLink";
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

// What follows a link when clicked: opened through open-URL routing, never by the web view.
const linkSelector = "a[href], area[href]";
const addressAttributes = ["href", "xlink:href", "action", "formaction"];

/**
 * Takes from a cleaned document every address the web view would follow
 * itself: a form's or a button's action, an href anywhere but on a link or an
 * image map's area (those open through open-URL routing). A form left without
 * an action would submit to the page itself; the document's submits are
 * stopped where it is drawn.
 */
function dropOwnNavigation(root: ParentNode): void {
  for (const element of root.querySelectorAll("*")) {
    const routed = element.matches(linkSelector);
    for (const name of addressAttributes) if (!(routed && name === "href")) element.removeAttribute(name);
  }
}

/**
 * An HTML document, cleaned by DOMPurify with its default configuration. It is
 * drawn in a shadow root of its own, with the page's style sheets beside it,
 * so that its own style sheets and fixed boxes stay inside its box.
 */
function HtmlDocument({ html }: { html: string }) {
  const hostRef = useRef<HTMLDivElement | null>(null);
  // Cleaned once per body, not on every render of the panel.
  const clean = useMemo(() => DOMPurify.sanitize(html), [html]);
  useLayoutEffect(() => {
    const host = hostRef.current;
    if (host === null) return;
    const root = host.shadowRoot ?? host.attachShadow({ mode: "open" });
    const content = document.createElement("div");
    content.className = documentClass;
    content.dataset.testid = "library-html-content";
    content.innerHTML = clean;
    dropOwnNavigation(content);
    const pageStyles = [...document.head.querySelectorAll('link[rel="stylesheet"], style')].map((node) => node.cloneNode(true));
    root.replaceChildren(...pageStyles, content);
  }, [clean]);
  // A submit does not leave the shadow root: it is stopped there.
  useLayoutEffect(() => {
    const root = hostRef.current?.shadowRoot;
    if (!root) return;
    const stop = (event: Event) => event.preventDefault();
    root.addEventListener("submit", stop);
    return () => root.removeEventListener("submit", stop);
  }, []);
  // The web view never navigates: a link or an image map's area opens in the browser.
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = event.nativeEvent.composedPath().find((node): node is Element => node instanceof Element && node.matches(linkSelector));
    if (link === undefined) return;
    event.preventDefault();
    if (event.type === "click") openContentLink(link.getAttribute("href"));
  };
  return <div ref={hostRef} onClick={onClick} onAuxClick={onClick} className="[contain:paint]" data-testid="library-html-document" />;
}

const documentClass = cx(markdownClass, "prose-code:text-yellow");

export function LibraryDocumentBody({ body, format }: { body: string; format: string }) {
  return (
    <div className={format === "markdown" ? documentClass : undefined} data-testid="library-document-body">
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
