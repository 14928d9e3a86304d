import type { BrainSearchResult, CodeFile, RankedHit } from "../../services/brain/client";
import { DirectivesBlock } from "../../forms/DirectivesBlock";
import { Badge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { rovingRowSelector, useRovingFocus } from "../../ui/roving-focus";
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
  cx("flex w-full flex-col gap-1 border-b border-border px-3 py-2 text-left last:border-b-0 hover:bg-bg-hover", selected && "bg-bg-active");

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
  const roving = useRovingFocus<HTMLDivElement>(rovingRowSelector);
  if (result.ranked.length === 0)
    return <p className="rounded border border-border px-3 py-2 text-text-muted">{noRankedText(result.errors.length)}</p>;
  return (
    <section aria-label="Ranked hits">
      <h2 className="mb-1 text-text-muted">
        Ranked hits <span className="text-text-muted">{result.ranked.length}</span>
      </h2>
      <div ref={roving.ref} onKeyDown={roving.onKeyDown} role="listbox" aria-label="Ranked hits" className="rounded border border-border">
        {result.ranked.map((hit, i) => {
          const key = hitKey(hit);
          const selected = isSelectedHit(hit, selection);
          const semantic = typeof hit.similarity === "number";
          const sectionPath = Array.isArray(hit.sectionPath) ? hit.sectionPath.map(shownText).filter((part) => part !== "") : [];
          return (
            <button
              key={key}
              type="button"
              role="option"
              data-roving-row
              data-hit-key={key}
              title="Open detail"
              aria-selected={selected}
              onClick={() => onOpen(hit)}
              className={rowClass(selected)}
            >
              <span className="flex items-center gap-2">
                <span className="font-mono text-text-muted">#{i + 1}</span>
                <Badge tone={hit.source === "memory" ? "accent" : "yellow"}>{shownText(hit.source)}</Badge>
                <Badge tone={hit.scope === "global" ? "accent" : "blue"}>{shownText(hit.scope)}</Badge>
                {semantic ? (
                  <span title="Semantic: matched on a comparable embedding vector">
                    <Badge tone="green">semantic</Badge>
                  </span>
                ) : (
                  <span title="Keyword: full-text/FTS match or model-demoted (no comparable vector)">
                    <Badge tone="dim">keyword</Badge>
                  </span>
                )}
                <span className="ml-auto font-mono text-2xs text-text-muted">
                  {similarityText(hit.similarity)}
                  {scoreText(hit.score)}
                </span>
              </span>
              {typeof hit.title === "string" && <strong className="text-text">{hit.title}</strong>}
              {sectionPath.length > 0 && <span className="text-text-muted">{sectionPath.join(" / ")}</span>}
              <HitSnippet content={hit.content} />
            </button>
          );
        })}
      </div>
    </section>
  );
}

function CodeHits({ files, query, selection, onOpen }: { files: CodeFile[]; query: string; selection: BrainSelection | null; onOpen: (file: CodeFile) => void }) {
  const roving = useRovingFocus<HTMLDivElement>(rovingRowSelector);
  if (files.length === 0) return null;
  return (
    <section aria-label="Code">
      <h2 className="mb-1 text-text-muted">
        Code <span className="text-text-muted">structural substring (path / symbol)</span> <span className="text-text-muted">{files.length}</span>
      </h2>
      <div ref={roving.ref} onKeyDown={roving.onKeyDown} role="listbox" aria-label="Code" className="rounded border border-border">
        {files.map((file) => {
          const matches = codeMatches(file, query);
          const selected = selection?.kind === "code" && selection.file.id === file.id;
          return (
            <button
              key={String(file.id)}
              type="button"
              role="option"
              data-roving-row
              data-code-id={String(file.id)}
              title="Open detail"
              aria-selected={selected}
              onClick={() => onOpen(file)}
              className={rowClass(selected)}
            >
              <span className="flex items-center gap-2">
                <span className="min-w-0 flex-1 truncate font-mono text-text">{shownText(file.filePath)}</span>
                {matches.path && <Badge tone="dim">path</Badge>}
                {matches.symbol && <Badge tone="dim">symbol</Badge>}
              </span>
              <span className="text-text-muted">{exportsLine(file.exports)}</span>
            </button>
          );
        })}
      </div>
    </section>
  );
}

/** A hit's content as its rendered words, cut to three lines; the whole on hover. */
function HitSnippet({ content }: { content: unknown }) {
  const text = typeof content === "string" ? markdownPlainText(content) : "";
  return (
    <span className="line-clamp-3 whitespace-pre-line text-text-muted" title={text}>
      {text}
    </span>
  );
}
