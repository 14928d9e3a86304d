// The editor's views over one draft: its YAML, the authoring chat, the
// input bindings and the graph of the saved sequence.
import { Suspense, useState, type ReactNode } from "react";
import { LazyGraphCanvas } from "../../graph/LazyGraphCanvas";
import { hasStepRoutes } from "../../graph/model";
import type { SequenceSpec } from "../../services/sequence/records";
import { cx } from "../../ui/cx";
import { ChatTab, type AuthoringChat } from "./authoring/ChatTab";
import { isDirty, shownDraftName, type EditorDraft } from "./model";
import { ParametersTab } from "./parameters/ParametersTab";
import { YamlEditor } from "./YamlEditor";

export type EditorTabId = "yaml" | "chat" | "parameters" | "graph";

const labels: Record<EditorTabId, string> = { yaml: "YAML", chat: "Chat", parameters: "Parameters", graph: "Graph" };

export function offeredTabs(spec: SequenceSpec | null): EditorTabId[] {
  const tabs: EditorTabId[] = ["yaml", "chat"];
  if (spec !== null) tabs.push("parameters");
  if (spec === null || hasStepRoutes(spec)) tabs.push("graph");
  return tabs;
}

export interface EditorTabsProps {
  draft: EditorDraft;
  onChange: (text: string) => void;
  spec: SequenceSpec | null;
  readOnly: boolean;
  chat: AuthoringChat;
}

export function EditorTabs({ draft, onChange, spec, readOnly, chat }: EditorTabsProps) {
  const tabs = offeredTabs(spec);
  const [chosen, setChosen] = useState<EditorTabId>("yaml");
  const shown = tabs.includes(chosen) ? chosen : (tabs[0] ?? "yaml");
  // The chat stays mounted once opened, so a running turn is followed on the other tabs too.
  const [chatOpenings, setChatOpenings] = useState(0);
  const chatOpened = chatOpenings > 0;
  const select = (tab: EditorTabId) => {
    if (tab === "chat" && shown !== "chat") setChatOpenings((n) => n + 1);
    setChosen(tab);
  };
  const panel = (id: EditorTabId, content: ReactNode) => (
    <div
      key={id}
      role="tabpanel"
      id={`editor-tab-${id}`}
      aria-label={labels[id]}
      hidden={shown !== id}
      className={cx("min-h-0 flex-1", shown === id && "flex flex-col")}
    >
      {content}
    </div>
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      <div role="tablist" aria-label="Editor views" className="flex gap-1 border-b border-border">
        {tabs.map((tab) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={shown === tab}
            aria-controls={`editor-tab-${tab}`}
            onClick={() => select(tab)}
            className={cx(
              "-mb-px border-b-2 px-2 py-1",
              shown === tab ? "border-accent text-text" : "border-transparent text-text-muted hover:text-text",
            )}
          >
            {labels[tab]}
          </button>
        ))}
      </div>
      {panel("yaml", <YamlEditor value={draft.text} onChange={onChange} readOnly={readOnly} label={`${shownDraftName(draft.name)} source`} />)}
      {(chatOpened || shown === "chat") && panel("chat", <ChatTab draft={draft} onChange={onChange} readOnly={readOnly} chat={chat} openings={Math.max(1, chatOpenings)} />)}
      {shown === "parameters" && spec !== null && panel("parameters", <ParametersTab draft={draft} onChange={onChange} spec={spec} readOnly={readOnly} />)}
      {shown === "graph" && panel("graph", <GraphTab spec={spec} dirty={isDirty(draft)} />)}
    </div>
  );
}

export function GraphTab({ spec, dirty }: { spec: SequenceSpec | null; dirty: boolean }) {
  if (spec === null)
    return <p className="p-3 text-text-muted">The graph is drawn from a saved sequence. Save this draft to see its graph.</p>;
  return (
    <div className="flex h-full min-h-0 flex-col gap-2">
      {dirty && <p className="text-yellow">This buffer has unsaved edits. The graph shows the saved version; save to redraw it.</p>}
      <div className="min-h-0 flex-1">
        {hasStepRoutes(spec) && (
          <Suspense fallback={<p className="text-text-muted">Loading the graph…</p>}>
            <LazyGraphCanvas spec={spec} />
          </Suspense>
        )}
      </div>
    </div>
  );
}
