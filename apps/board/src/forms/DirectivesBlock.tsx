// The directive files that apply to, or were received by, a worker, by layer.
import { cx } from "../ui/cx";
import { isPlainObject } from "./schema-rules";

export interface DirectivesBlockProps {
  directives: unknown;
  title?: string;
  variant?: "highlight" | "rail";
}

interface LayerRow {
  layer: string;
  error: string | null;
  files: { path: string; delivery: string | null }[];
}

export function directiveLayers(directives: unknown): LayerRow[] {
  const layers = isPlainObject(directives) && Array.isArray(directives.layers) ? directives.layers : [];
  return layers.filter(isPlainObject).map((l) => ({
    layer: typeof l.layer === "string" ? l.layer : "",
    error: typeof l.error === "string" ? l.error : null,
    files: (Array.isArray(l.files) ? l.files : []).filter(isPlainObject).map((f) => ({
      path: typeof f.path === "string" ? f.path : "",
      delivery: "delivery" in f ? String(f.delivery) : null,
    })),
  }));
}

export function DirectivesBlock({ directives, title = "Directives", variant = "highlight" }: DirectivesBlockProps) {
  const layers = directiveLayers(directives);
  const count = layers.reduce((n, l) => n + l.files.length, 0);
  const anyError = layers.some((l) => l.error !== null);
  if (count === 0 && !anyError) return null;
  const rail = variant === "rail";
  return (
    <section
      aria-label={title}
      className={cx(
        "flex flex-col text-xs",
        rail ? "h-48 rounded border border-border" : "rounded border border-yellow p-2",
      )}
    >
      <header className={cx("flex items-center justify-between", rail ? "border-b border-border px-2 py-1 text-text-muted" : "mb-1")}>
        <span className={rail ? "" : "font-bold text-yellow"}>{title}</span>
        <span className="text-text-muted">
          {count} files {title === "Directives" ? "apply" : "received"}
        </span>
      </header>
      <ul className={cx("flex flex-col gap-1", rail && "min-h-0 flex-1 overflow-y-auto px-2 py-1")}>
        {layers
          .filter((l) => l.files.length > 0 || l.error !== null)
          .map((l, i) => (
            <li key={i} className="flex flex-col">
              <span className="font-semibold uppercase text-text-muted">{l.layer}</span>
              {l.error !== null && <span className="text-red">could not read layer: {l.error}</span>}
              {l.files.map((f, j) => (
                <span key={j} className="font-mono text-text">
                  {f.path}
                  {f.delivery !== null && <span className="ml-2 text-text-muted">{f.delivery}</span>}
                </span>
              ))}
            </li>
          ))}
      </ul>
    </section>
  );
}
