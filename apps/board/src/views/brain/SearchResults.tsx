import type { BrainSearchResult, CodeFile, RankedHit } from "../../services/brain/client";
import { DirectivesBlock } from "../../forms/DirectivesBlock";
import { Badge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { Truncate } from "../../ui/Truncate";
import { VirtualList } from "../../ui/VirtualList";
import { codeMatches, exportsLine, hitKey, isSelectedHit, noRankedText, partialNote, scoreText, shownText, similarityText, type BrainSelection } from "./model";
import { markdownPlainText } from "../../utils/markdown-text";

export interface SearchResultsProps {
  result: BrainSearchResult;
  query: string;
  selection: BrainSelection | null;
  onOpenHit: (hit: RankedHit) => void;
  onOpenCode: (file: CodeFile) => void;
}

const rowClass = (selected: boolean) =>
  cx("flex w-full flex-col gap-1 px-3 py-2 text-left hover:bg-bg-hover", selected && "bg-bg-active");
const itemClass = "border-b border-border last:border-b-0";

export function SearchResults({ result, query, selection, onOpenHit, onOpenCode }: SearchResultsProps) {
  const note = partialNote(result);
  return (
    <div className="flex flex-col gap-3">
      {note !== null && <p className="rounded border border-yellow px-3 py-2 text-yellow">{note}</p>}
      {result.directives !== null && <DirectivesBlock directives={result.directives} />}
      <RankedHits result={result} selection={selection} onOpen={onOpenHit} />
      <CodeHits files={result.code} query={query} selection={selection} onOpen={onOpenCode} />
    </div>
  );
}

function RankedHits({ result, selection, onOpen }: { result: BrainSearchResult; selection: BrainSelection | null; onOpen: (hit: RankedHit) => void }) {
  if (result.ranked.length === 0)
    return <p className="rounded border border-border px-3 py-2 text-text-muted">{noRankedText(result.errors.length)}</p>;
  return (
    <section aria-label="Ranked hits">
      <h2 className="mb-1 text-text-muted">
        Ranked hits <span className="text-text-muted">{result.ranked.length}</span>
      </h2>
      <VirtualList
        label="Ranked hits"
        count={result.ranked.length}
        rowKey={(i) => hitKey(result.ranked[i]!)}
        estimate={96}
        maxHeight="70vh"
        className="rounded border border-border"
        itemClassName={itemClass}
        renderItem={(i) => {
          const hit = result.ranked[i]!;
          const key = hitKey(hit);
          const selected = isSelectedHit(hit, selection);
          const semantic = typeof hit.similarity === "number";
          const sectionPath = Array.isArray(hit.sectionPath) ? hit.sectionPath.map(shownText).filter((part) => part !== "") : [];
          return (
            <button
              type="button"
              data-roving-row
              data-hit-key={key}
              title="Open detail"
              aria-current={selected ? "true" : undefined}
              onClick={() => onOpen(hit)}
              className={rowClass(selected)}
            >
              <span className="flex items-center gap-2">
                <span className="font-mono text-text-muted">#{i + 1}</span>
                <Badge tone={hit.source === "memory" ? "accent" : "yellow"}>{shownText(hit.source)}</Badge>
                <Badge tone={hit.scope === "global" ? "accent" : "blue"}>{shownText(hit.scope)}</Badge>
                {semantic ? (
                  <Badge title="Semantic: matched on a comparable embedding vector" tone="green">semantic</Badge>
                ) : (
                  <Badge title="Keyword: full-text/FTS match or model-demoted (no comparable vector)" tone="dim">keyword</Badge>
                )}
                <span className="ml-auto font-mono text-2xs text-text-muted">
                  {similarityText(hit.similarity)}
                  {scoreText(hit.score)}
                </span>
              </span>
              {typeof hit.title === "string" && <Truncate className="font-bold text-text" text={hit.title} />}
              {sectionPath.length > 0 && <Truncate className="text-text-muted" text={sectionPath.join(" / ")} />}
              <HitSnippet content={hit.content} />
            </button>
          );
        }}
      />
    </section>
  );
}

function CodeHits({ files, query, selection, onOpen }: { files: CodeFile[]; query: string; selection: BrainSelection | null; onOpen: (file: CodeFile) => void }) {
  if (files.length === 0) return null;
  return (
    <section aria-label="Code">
      <h2 className="mb-1 text-text-muted">
        Code <span className="text-text-muted">structural substring (path / symbol)</span> <span className="text-text-muted">{files.length}</span>
      </h2>
      <VirtualList
        label="Code"
        count={files.length}
        rowKey={(i) => String(files[i]!.id)}
        estimate={52}
        maxHeight="50vh"
        className="rounded border border-border"
        itemClassName={itemClass}
        renderItem={(i) => {
          const file = files[i]!;
          const matches = codeMatches(file, query);
          const selected = selection?.kind === "code" && selection.file.id === file.id;
          return (
            <button
              type="button"
              data-roving-row
              data-code-id={String(file.id)}
              title="Open detail"
              aria-current={selected ? "true" : undefined}
              onClick={() => onOpen(file)}
              className={rowClass(selected)}
            >
              <span className="flex items-center gap-2">
                <Truncate className="flex-1 font-mono text-text" text={shownText(file.filePath)} />
                {matches.path && <Badge tone="dim">path</Badge>}
                {matches.symbol && <Badge tone="dim">symbol</Badge>}
              </span>
              <span className="text-text-muted">{exportsLine(file.exports)}</span>
            </button>
          );
        }}
      />
    </section>
  );
}

/** A hit's content as its rendered words, cut to three lines; the whole on hover. */
function HitSnippet({ content }: { content: unknown }) {
  const text = typeof content === "string" ? markdownPlainText(content) : "";
  return (
    <span className="line-clamp-3 whitespace-pre-line wrap-anywhere text-text-muted" title={text}>
      {text}
    </span>
  );
}
