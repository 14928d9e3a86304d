// A form drawn from a JSON Schema fragment; every edit goes out as a whole new value.
import { useId, useState, type ReactNode } from "react";
import { Input } from "../ui/Input";
import { Select } from "../ui/Select";
import { Textarea } from "../ui/Textarea";
import {
  allRolesCandidate,
  enumStrings,
  harnessesOf,
  isFieldRequired,
  isFixed,
  fixedValue,
  isPlainObject,
  joinHarnessModel,
  modelsOf,
  nodeOf,
  parseHarnessModel,
  propertiesOf,
  visibleKeys,
  applySchemaRules,
  type SchemaNode,
} from "./schema-rules";
import { Checkbox } from "../ui/Checkbox";

export { applySchemaRules, isPlainObject, schemaDefaultValue } from "./schema-rules";

export interface SchemaFormProject {
  id: string;
  name: string;
}

export interface SchemaFormProps {
  schema: unknown;
  value: unknown;
  onChange: (value: unknown) => void;
  groupOptional?: boolean;
  projects?: readonly SchemaFormProject[];
  defaultProjectId?: string;
  runProjectId?: string;
  availableProviders?: readonly string[];
}

// Deeper nesting than this is not a form an operator fills in; it is refused
// like any other shape the form does not draw.
const maxDepth = 24;

interface Shared {
  projects: readonly SchemaFormProject[];
  defaultProjectId?: string;
  runProjectId?: string;
  availableProviders?: readonly string[];
  groupOptional: boolean;
}

interface FieldProps {
  node: SchemaNode;
  label: string;
  required: boolean;
  value: unknown;
  onChange: (value: unknown) => void;
  shared: Shared;
  depth: number;
}

export function SchemaForm({
  schema,
  value,
  onChange,
  groupOptional = false,
  projects = [],
  defaultProjectId,
  runProjectId,
  availableProviders,
}: SchemaFormProps) {
  const shared: Shared = { projects, defaultProjectId, runProjectId, availableProviders, groupOptional };
  return <SchemaField node={nodeOf(schema)} label="" required={false} value={value} onChange={onChange} shared={shared} depth={0} />;
}

function SchemaField(props: FieldProps) {
  const { node, depth } = props;
  if (depth > maxDepth) return <UnsupportedField label={props.label} />;
  if (node.format === "project-id") return <ProjectField {...props} />;
  if (node.format === "harness-model") return <HarnessModelField {...props} />;
  if (Array.isArray(node.enum) && node.enum.length > 0) return <EnumField {...props} />;
  switch (node.type) {
    case "object":
      return <ObjectField {...props} />;
    case "boolean":
      return <BooleanField {...props} />;
    case "string":
      return <StringField {...props} />;
    case "integer":
      return <NumberField {...props} integer />;
    case "number":
      return <NumberField {...props} integer={false} />;
    case "array":
      return <ArrayField {...props} />;
    default:
      return <UnsupportedField label={props.label} />;
  }
}

function UnsupportedField({ label }: { label: string }) {
  return <p className="text-xs text-yellow">{label || "field"}: unsupported schema; use Raw JSON</p>;
}

const description = (node: SchemaNode): string | null => (typeof node.description === "string" && node.description !== "" ? node.description : null);

/** Label, required mark and help text around one control. */
function Labelled({
  id,
  label,
  required,
  node,
  children,
}: {
  id: string;
  label: string;
  required: boolean;
  node: SchemaNode;
  children: ReactNode;
}) {
  const help = description(node);
  return (
    <div className="flex flex-col gap-1">
      {label !== "" && (
        <label htmlFor={id} className="text-xs text-text-muted">
          {label}
          {required && (
            <span aria-hidden className="ml-0.5 text-red">
              *
            </span>
          )}
        </label>
      )}
      {children}
      {help !== null && (
        <p id={`${id}-help`} className="text-2xs text-text-muted">
          {help}
        </p>
      )}
    </div>
  );
}

const describedBy = (id: string, node: SchemaNode) => (description(node) !== null ? `${id}-help` : undefined);

function ObjectField({ node, label, value, onChange, shared, depth }: FieldProps) {
  const properties = propertiesOf(node);
  const options = { defaultProjectId: shared.defaultProjectId };
  const working = applySchemaRules(properties, isPlainObject(value) ? value : {}, options);
  const keys = Object.keys(properties);
  const visible = visibleKeys(properties, working);
  const shown = keys.filter((k) => visible.has(k));
  const required = (key: string) => isFieldRequired(key, properties[key] ?? {}, node, working, properties);
  const fixed = shown.filter((k) => isFixed(properties[k] ?? {}));
  const requiredKeys = shown.filter((k) => !fixed.includes(k) && required(k));
  const optional = shown.filter((k) => !fixed.includes(k) && !requiredKeys.includes(k));
  const topLevel = depth === 0 && shared.groupOptional;
  const [advancedOpen, setAdvancedOpen] = useState(() => requiredKeys.length === 0 && fixed.length === 0);
  if (keys.length === 0) return null;

  const emit = (next: Record<string, unknown>) => onChange(applySchemaRules(properties, next, options));
  const renderKey = (key: string) => {
    const child = properties[key] ?? {};
    if (isFixed(child)) return <FixedField key={key} label={key} node={child} />;
    const childValue = Object.hasOwn(working, key) ? working[key] : child.default;
    return (
      <SchemaField
        key={key}
        node={child}
        label={key}
        required={required(key)}
        value={childValue}
        onChange={(v) => emit({ ...working, [key]: v })}
        shared={shared}
        depth={depth + 1}
      />
    );
  };
  const roleKeys = shown.filter((k) => properties[k]?.format === "harness-model" && !isFixed(properties[k] ?? {}));

  return (
    <fieldset className="flex flex-col gap-3">
      {label !== "" && <legend className="mb-1 text-xs font-semibold text-text">{label}</legend>}
      {roleKeys.length >= 2 && (
        <AllRolesBar
          fields={roleKeys.map((k) => ({ key: k, entries: enumStrings(properties[k] ?? {}) }))}
          availableProviders={shared.availableProviders}
          onApply={(changes) => emit({ ...working, ...changes })}
        />
      )}
      {topLevel ? (
        <>
          {fixed.map(renderKey)}
          {requiredKeys.map(renderKey)}
          {optional.length > 0 && (
            <details open={advancedOpen} onToggle={(e) => setAdvancedOpen(e.currentTarget.open)}>
              <summary className="cursor-pointer text-xs text-text-muted">Advanced ({optional.length})</summary>
              <div className="mt-2 flex flex-col gap-3">{optional.map(renderKey)}</div>
            </details>
          )}
        </>
      ) : (
        shown.map(renderKey)
      )}
    </fieldset>
  );
}

function FixedField({ label, node }: { label: string; node: SchemaNode }) {
  const help = description(node);
  return (
    <div className="flex flex-col gap-1">
      <span className="text-xs text-text-muted">{label}</span>
      <span className="font-mono text-xs text-text">{JSON.stringify(fixedValue(node)) ?? "null"}</span>
      <span className="text-2xs text-text-muted">set by the sequence</span>
      {help !== null && <p className="text-2xs text-text-muted">{help}</p>}
    </div>
  );
}

function AllRolesBar({
  fields,
  availableProviders,
  onApply,
}: {
  fields: { key: string; entries: string[] }[];
  availableProviders?: readonly string[];
  onApply: (changes: Record<string, unknown>) => void;
}) {
  const id = useId();
  const union = [...new Set(fields.flatMap((f) => f.entries))];
  const harnesses = harnessesOf(union, availableProviders);
  const [harness, setHarness] = useState("");
  const [model, setModel] = useState("");
  const models = harness === "" ? [] : modelsOf(union, harness);

  const apply = (h: string, m: string) => {
    const changes: Record<string, unknown> = {};
    for (const field of fields) {
      if (h === "") {
        changes[field.key] = undefined;
        continue;
      }
      const candidate = allRolesCandidate(field.entries, h, m);
      if (candidate !== null) changes[field.key] = candidate;
    }
    onApply(changes);
  };

  return (
    <div role="group" aria-label="All roles" className="flex flex-col gap-1 rounded border border-border p-2">
      <span className="text-xs font-semibold text-text">All roles</span>
      <div className="flex gap-2">
        <Select
          id={`${id}-h`}
          aria-label="All roles harness"
          value={harness}
          onChange={(e) => {
            const h = e.target.value;
            const m = h !== "" && modelsOf(union, h).includes(model) ? model : "";
            setHarness(h);
            setModel(m);
            apply(h, m);
          }}
        >
          <option value="">—</option>
          {harnesses.map((h) => (
            <option key={h} value={h}>
              {h}
            </option>
          ))}
        </Select>
        <Select
          aria-label="All roles model"
          value={model}
          disabled={harness === ""}
          onChange={(e) => {
            setModel(e.target.value);
            apply(harness, e.target.value);
          }}
        >
          <option value="">the step's own model</option>
          {models.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Select>
      </div>
      <p className="text-2xs text-text-muted">Sets every role below; each stays overridable.</p>
    </div>
  );
}

function HarnessModelField({ node, label, required, value, onChange, shared }: FieldProps) {
  const id = useId();
  const entries = enumStrings(node);
  const known = harnessesOf(entries);
  const offered = harnessesOf(entries, shared.availableProviders);
  const { harness, model } = parseHarnessModel(value);
  const models = harness === "" ? [] : modelsOf(entries, harness);
  const help = description(node);
  return (
    <div className="flex flex-col gap-1">
      {label !== "" && (
        <span className="text-xs text-text-muted">
          {label}
          {required && (
            <span aria-hidden className="ml-0.5 text-red">
              *
            </span>
          )}
        </span>
      )}
      <div className="flex gap-2">
        <Select
          aria-label={label === "" ? "harness" : `${label} harness`}
          aria-required={required || undefined}
          aria-describedby={help !== null ? `${id}-help` : undefined}
          value={harness}
          onChange={(e) => {
            const h = e.target.value;
            if (h === "") onChange(undefined);
            else onChange(joinHarnessModel(h, modelsOf(entries, h).includes(model) ? model : ""));
          }}
        >
          <option value="" disabled={required}>
            —
          </option>
          {harness !== "" && !offered.includes(harness) && (
            <option value={harness} disabled>
              {harness} {known.includes(harness) ? "(unavailable)" : "(unknown)"}
            </option>
          )}
          {offered.map((h) => (
            <option key={h} value={h}>
              {h}
            </option>
          ))}
        </Select>
        <Select
          aria-label={label === "" ? "model" : `${label} model`}
          value={model}
          disabled={harness === ""}
          onChange={(e) => onChange(joinHarnessModel(harness, e.target.value))}
        >
          <option value="">the step's own model</option>
          {model !== "" && !models.includes(model) && (
            <option value={model} disabled>
              {model} (unknown)
            </option>
          )}
          {models.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Select>
      </div>
      {help !== null && (
        <p id={`${id}-help`} className="text-2xs text-text-muted">
          {help}
        </p>
      )}
    </div>
  );
}

const scalarText = (v: unknown): string => (typeof v === "string" ? v : JSON.stringify(v) ?? "");

export function knowledgeScopeLabel(node: SchemaNode, runProjectId: string | undefined): string {
  if (node["x-knowledge-scope"] !== true) return "—";
  return runProjectId ? "default: project" : "default: global";
}

function EnumField({ node, label, required, value, onChange, shared }: FieldProps) {
  const id = useId();
  const members = node.enum as unknown[];
  const current = value === undefined || value === null ? "" : scalarText(value);
  return (
    <Labelled id={id} label={label} required={required} node={node}>
      <Select
        id={id}
        required={required}
        aria-describedby={describedBy(id, node)}
        value={current}
        onChange={(e) => {
          const text = e.target.value;
          if (text === "") return onChange(undefined);
          const member = members.find((m) => scalarText(m) === text);
          onChange(member === undefined ? text : member);
        }}
      >
        <option value="" disabled={required}>
          {knowledgeScopeLabel(node, shared.runProjectId)}
        </option>
        {members.map((m) => (
          <option key={scalarText(m)} value={scalarText(m)}>
            {scalarText(m)}
          </option>
        ))}
      </Select>
    </Labelled>
  );
}

function ProjectField({ node, label, required, value, onChange, shared }: FieldProps) {
  const id = useId();
  const current = typeof value === "string" ? value : "";
  const unknown = current !== "" && !shared.projects.some((p) => p.id === current);
  const empty = shared.projects.length === 0;
  return (
    <Labelled id={id} label={label} required={required} node={node}>
      <Select
        id={id}
        required={required}
        aria-describedby={describedBy(id, node)}
        value={current}
        disabled={empty}
        onChange={(e) => onChange(e.target.value)}
      >
        <option value="" disabled>
          —
        </option>
        {unknown && (
          <option value={current} disabled>
            Unknown project ({current})
          </option>
        )}
        {shared.projects.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </Select>
      {empty && <p className="text-2xs text-text-muted">No projects are registered to pick from.</p>}
    </Labelled>
  );
}

function BooleanField({ node, label, required, value, onChange }: FieldProps) {
  const id = useId();
  const help = description(node);
  return (
    <div className="flex flex-col gap-1">
      <label className="flex items-center gap-2 text-xs text-text">
        <Checkbox
          id={id}
          checked={value === true}
          aria-required={required || undefined}
          aria-describedby={describedBy(id, node)}
          onChange={(e) => onChange(e.target.checked)}
        />
        {label}
        {required && (
          <span aria-hidden className="text-red">
            *
          </span>
        )}
      </label>
      {help !== null && (
        <p id={`${id}-help`} className="text-2xs text-text-muted">
          {help}
        </p>
      )}
    </div>
  );
}

function StringField({ node, label, required, value, onChange }: FieldProps) {
  const id = useId();
  const text = typeof value === "string" ? value : "";
  const common = {
    id,
    required,
    value: text,
    "aria-describedby": describedBy(id, node),
  };
  return (
    <Labelled id={id} label={label} required={required} node={node}>
      {node.format === "multiline" ? (
        <Textarea {...common} rows={4} spellCheck={false} className="font-mono" onChange={(e) => onChange(e.target.value)} />
      ) : (
        <Input {...common} onChange={(e) => onChange(e.target.value)} />
      )}
    </Labelled>
  );
}

/** A number typed into a field; an integer field refuses a fraction instead of truncating it. */
export function parseNumberInput(text: string, integer: boolean): { value: number | undefined } | { refused: string } {
  const trimmed = text.trim();
  if (trimmed === "") return { value: undefined };
  const n = Number(trimmed);
  if (!Number.isFinite(n)) return { refused: "Enter a number." };
  if (integer && !Number.isInteger(n)) return { refused: "Enter a whole number." };
  return { value: n };
}

function NumberField({ node, label, required, value, onChange, integer }: FieldProps & { integer: boolean }) {
  const id = useId();
  const [draft, setDraft] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const shown = draft ?? (typeof value === "number" ? String(value) : "");
  return (
    <Labelled id={id} label={label} required={required} node={node}>
      <Input
        id={id}
        type="number"
        step={integer ? 1 : "any"}
        required={required}
        aria-invalid={problem !== null || undefined}
        aria-describedby={[describedBy(id, node), problem !== null ? `${id}-problem` : undefined].filter(Boolean).join(" ") || undefined}
        value={shown}
        onChange={(e) => {
          const text = e.target.value;
          const parsed = parseNumberInput(text, integer);
          setDraft(text);
          if ("refused" in parsed) return setProblem(parsed.refused);
          setProblem(null);
          onChange(parsed.value);
        }}
        onBlur={() => {
          if (problem === null) setDraft(null);
        }}
      />
      {problem !== null && (
        <p id={`${id}-problem`} role="alert" className="text-2xs text-red">
          {problem}
        </p>
      )}
    </Labelled>
  );
}

function ArrayField(props: FieldProps) {
  const { node, label, required, value, onChange } = props;
  const id = useId();
  const items = nodeOf(node.items);
  if (node.items !== undefined && items.type !== "string") return <UnsupportedField label={label} />;
  const list = Array.isArray(value) ? value : [];
  return (
    <Labelled id={id} label={label} required={required} node={node}>
      <div id={id} className="flex flex-col gap-1" aria-describedby={describedBy(id, node)}>
        {list.map((entry, i) => (
          <div key={i} className="flex items-center gap-1">
            <Input
              aria-label={`${label || "item"} ${i + 1}`}
              value={typeof entry === "string" ? entry : ""}
              onChange={(e) => onChange(list.map((x, j) => (j === i ? e.target.value : x)))}
            />
            <button
              type="button"
              aria-label="Remove item"
              title="Remove"
              className="px-1 text-text-muted hover:text-red"
              onClick={() => onChange(list.filter((_, j) => j !== i))}
            >
              ×
            </button>
          </div>
        ))}
        <button type="button" className="self-start text-xs text-accent" onClick={() => onChange([...list, ""])}>
          + Add
        </button>
      </div>
    </Labelled>
  );
}
