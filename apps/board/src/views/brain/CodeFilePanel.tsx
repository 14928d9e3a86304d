import { ExternalLink, X } from "lucide-react";
import type { CodeFile } from "../../services/brain/client";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { shownText } from "./model";

export interface CodeFilePanelProps {
  file: CodeFile;
  onClose: () => void;
  onOpenIndex: () => void;
}

export function CodeFilePanel({ file, onClose, onOpenIndex }: CodeFilePanelProps) {
  const exports = Array.isArray(file.exports) ? file.exports : [];
  return (
    <section className="flex h-full flex-col gap-3 rounded border border-border bg-surface p-3 text-xs" aria-label="Code file">
      <header className="flex items-center gap-2">
        <Badge tone="muted">{shownText(file.language)}</Badge>
        <span className="min-w-0 flex-1 truncate font-mono text-text" title={shownText(file.filePath)}>
          {shownText(file.filePath)}
        </span>
        <button type="button" aria-label="Close detail" onClick={onClose} className="text-text-muted hover:text-text">
          <X size={14} aria-hidden />
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-auto">
        <h3 className="mb-1 text-text-muted">Exports ({exports.length})</h3>
        {exports.length === 0 ? (
          <p className="text-text-muted">—</p>
        ) : (
          <ul className="flex flex-col gap-0.5">
            {exports.map((e, i) => (
              <li key={`${String(e?.name)}:${i}`}>
                <span className="text-text-muted">{shownText(e?.kind)}</span> <span className="font-mono text-text">{shownText(e?.name)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div>
        <Button size="sm" icon={ExternalLink} onClick={onOpenIndex}>
          Open in Code Index
        </Button>
      </div>
    </section>
  );
}
