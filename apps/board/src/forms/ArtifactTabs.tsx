// The artefacts a gate attached: one tab each, a file read through the
// file-system plug-in, a link opened in the browser.
import { useState } from "react";
import { ExternalLink } from "lucide-react";
import { backendHome, toHostPath as defaultToHostPath } from "../backend/home";
import { openUrl, pathExists, readTextFile } from "../services/host/files";
import { errorMessage, ok } from "../bridge/result";
import { cx } from "../ui/cx";
import { isNotShownFileRefusal } from "../utils/input-limits";
import { useRead } from "../utils/reads";
import { errorText } from "../ui/error-text";
import { toastError } from "../ui/toast-store";
import { ContentFailureView } from "./ContentFailureView";
import { describeVariantFailure, prettyJsonOrFailure, type ContentFailureReport } from "./content-failure";
import {
  artifactSpec,
  artifactTabLabel,
  credentialRefusal,
  isCredentialPath,
  isCredentialReadRefusal,
  isJsonArtifact,
  isMarkdownArtifact,
} from "./gate-model";
import { MarkdownBody } from "./MarkdownBody";
import { isPlainObject } from "./schema-rules";

export interface ArtifactFileProps {
  path: string;
  mediaType?: string;
  toHostPath?: (path: string) => Promise<string>;
}

type FileState =
  | { kind: "loading" }
  | { kind: "missing"; checked: string }
  | { kind: "failed"; message: string }
  | { kind: "notShown"; message: string }
  | { kind: "hidden" }
  | { kind: "ready"; text: string };

export { credentialRefusal };

async function orlimHomes(): Promise<string[]> {
  try {
    const home = await backendHome();
    return home.ok ? [home.value.hostDir, home.value.cliDir] : [];
  } catch {
    return [];
  }
}

async function readArtifact(path: string, toHostPath: (path: string) => Promise<string>): Promise<FileState> {
  const host = await toHostPath(path);
  const homes = await orlimHomes();
  const credential = [path, host].some((p) => isCredentialPath(p, null) || homes.some((h) => isCredentialPath(p, h)));
  if (credential) return { kind: "hidden" };
  try {
    if (!(await pathExists(host))) return { kind: "missing", checked: host };
    return { kind: "ready", text: await readTextFile(host) };
  } catch (error) {
    const message = errorMessage(error);
    if (isCredentialReadRefusal(message)) return { kind: "hidden" };
    return isNotShownFileRefusal(message) ? { kind: "notShown", message } : { kind: "failed", message };
  }
}

const loadingFile: FileState = { kind: "loading" };

export function ArtifactFile({ path, mediaType, toHostPath = defaultToHostPath }: ArtifactFileProps) {
  // Another path starts over at loading; an older path's read never lands under this one.
  const file = useRead(async () => ok(await readArtifact(path, toHostPath)), { key: ["artifact", path] });
  const state = file.value ?? loadingFile;

  switch (state.kind) {
    case "loading":
      return <p className="text-xs text-text-muted">Loading…</p>;
    case "missing":
      return (
        <p className="text-xs text-yellow">
          File not found on disk: <span className="font-mono">{path}</span>
          {state.checked !== path && <span className="ml-1 text-text-muted">(checked {state.checked})</span>}
        </p>
      );
    case "failed":
      return <p className="text-xs text-red">Read failed, {state.message}</p>;
    case "notShown":
      return <p className="text-xs text-text-muted" data-testid="file-not-shown">{state.message}</p>;
    case "hidden":
      return <p className="text-xs text-text-muted">{credentialRefusal}</p>;
    case "ready":
      if (isMarkdownArtifact(path, mediaType)) return <MarkdownBody body={state.text} />;
      if (isJsonArtifact(path, mediaType)) {
        const pretty = prettyJsonOrFailure(state.text);
        return pretty.ok ? (
          <pre className="whitespace-pre-wrap break-all font-mono text-xs">{pretty.value}</pre>
        ) : (
          <ContentFailureView failure={pretty.error} />
        );
      }
      return <pre className="whitespace-pre-wrap break-all font-mono text-xs">{state.text}</pre>;
  }
}

function ArtifactBody({ artifact, failure }: { artifact: unknown; failure: ContentFailureReport | null }) {
  if (failure !== null || !isPlainObject(artifact)) return failure ? <ContentFailureView failure={failure} /> : null;
  if (artifact.kind === "file")
    return <ArtifactFile path={String(artifact.path)} mediaType={typeof artifact.mediaType === "string" ? artifact.mediaType : undefined} />;
  if (artifact.kind === "link") {
    const url = String(artifact.url);
    const label = typeof artifact.label === "string" ? artifact.label : url;
    return (
      <a
        href={url}
        className="inline-flex items-center gap-1 text-xs text-accent hover:underline"
        onClick={(e) => {
          e.preventDefault();
          openUrl(url).catch((error: unknown) => toastError(`could not open ${url}: ${errorText(error)}`));
        }}
      >
        {label}
        <ExternalLink size={12} aria-hidden />
      </a>
    );
  }
  return null;
}

export function ArtifactTabs({ artifacts }: { artifacts: readonly unknown[] }) {
  const [selected, setSelected] = useState(0);
  if (artifacts.length === 0) return <p className="text-xs text-text-muted">No artifacts attached</p>;
  const failures = artifacts.map((a) => describeVariantFailure(a, artifactSpec));
  const index = Math.min(selected, artifacts.length - 1);
  return (
    <div className="flex flex-col gap-2">
      {artifacts.length > 1 && (
        <div role="tablist" aria-label="Artifacts" className="flex flex-wrap gap-1 border-b border-border">
          {artifacts.map((a, i) => (
            <button
              key={i}
              type="button"
              role="tab"
              aria-selected={i === index}
              className={cx("px-2 py-1 text-xs", i === index ? "border-b-2 border-accent text-text" : "text-text-muted hover:text-text")}
              onClick={() => setSelected(i)}
            >
              {artifactTabLabel(a, i, failures[i] !== null)}
            </button>
          ))}
        </div>
      )}
      <div role={artifacts.length > 1 ? "tabpanel" : undefined}>
        <ArtifactBody key={index} artifact={artifacts[index]} failure={failures[index] ?? null} />
      </div>
    </div>
  );
}
