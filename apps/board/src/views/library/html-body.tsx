// Untrusted HTML documents: cleaned by DOMPurify, then rebuilt as React
// elements so links go through the board's link component and nothing the
// markup names is fetched or navigated to.
import { createElement, Fragment, type ReactNode } from "react";
import DOMPurify from "dompurify";
import { MarkdownLink } from "../../forms/MarkdownLink";

// Styles could restyle the whole board; a form would navigate the web view on submit.
const forbiddenTags = ["style", "form"];
const forbiddenAttributes = ["style"];

/** The cleaned document as a fragment of detached DOM; nothing when it cannot be parsed. */
export function sanitiseHtml(html: string): DocumentFragment | null {
  return DOMPurify.sanitize(html, {
    FORBID_TAGS: forbiddenTags,
    FORBID_ATTR: forbiddenAttributes,
    RETURN_DOM_FRAGMENT: true,
  });
}

/** Whether an image source would be fetched from elsewhere; inline data stays. */
export const isRemoteSource = (src: string | undefined) => src !== undefined && src.trim() !== "" && !/^data:image\//i.test(src.trim());

/** An image shown only when its bytes are in the document itself. */
export function DocumentImage({ src, alt }: { src?: string | undefined; alt?: string | undefined }) {
  if (isRemoteSource(src)) return <span className="text-text-muted">[image: {alt?.trim() || "remote image not loaded"}]</span>;
  if (src === undefined || src.trim() === "") return null;
  return <img src={src} alt={alt ?? ""} />;
}

const renamed: Record<string, string> = {
  class: "className",
  for: "htmlFor",
  colspan: "colSpan",
  rowspan: "rowSpan",
  tabindex: "tabIndex",
  datetime: "dateTime",
  value: "defaultValue",
  checked: "defaultChecked",
};
const kept = new Set(["href", "src", "alt", "title", "width", "height", "align", "lang", "dir", "start", "type", "open", "role", "scope", "cite", "name"]);
const voidTags = new Set(["br", "hr", "img", "input", "wbr", "col", "area", "source", "track"]);

function propsOf(element: Element): Record<string, string | boolean> {
  const props: Record<string, string | boolean> = {};
  for (const { name, value } of Array.from(element.attributes)) {
    if (name.startsWith("aria-") || name.startsWith("data-") || kept.has(name)) props[name] = value;
    else if (renamed[name] !== undefined) props[renamed[name]] = name === "checked" ? true : value;
  }
  return props;
}

function toReact(node: Node, key: number): ReactNode {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (node.nodeType !== Node.ELEMENT_NODE) return null;
  const element = node as Element;
  const tag = element.tagName.toLowerCase();
  const children = Array.from(element.childNodes, toReact);
  if (tag === "a") return createElement(MarkdownLink, { key, href: element.getAttribute("href") ?? undefined }, ...children);
  if (tag === "img")
    return createElement(DocumentImage, { key, src: element.getAttribute("src") ?? undefined, alt: element.getAttribute("alt") ?? undefined });
  const props = { key, ...propsOf(element) };
  if (voidTags.has(tag)) return createElement(tag, props);
  return createElement(tag, props, ...children);
}

/** The cleaned document as React elements. */
export function HtmlDocument({ html }: { html: string }) {
  const fragment = sanitiseHtml(html);
  return createElement(Fragment, null, ...(fragment ? Array.from(fragment.childNodes, toReact) : []));
}
