import { useId } from "react";
import { compatibleModel, modelsFor } from "../../services/workers/worker-run";
import { Select } from "../../ui/Select";
import { agentRoles, roleLabels, type AgentRole, type AgentSelection } from "./composer-model";

export interface AgentPickerProps {
  selection: AgentSelection;
  available: readonly string[];
  disabled: boolean;
  onChange: (selection: AgentSelection) => void;
}

/** The blanket harness and model, and an override per role. */
export function AgentPicker({ selection, available, disabled, onChange }: AgentPickerProps) {
  const agentId = useId();
  const modelId = useId();
  const harnesses = available.length > 0 ? available : [selection.all.provider];
  const overrides = agentRoles.filter((r) => selection.perRole[r] !== undefined).length;
  const setRole = (role: AgentRole, agent: { provider: string; model: string } | undefined) => {
    const perRole = { ...selection.perRole };
    if (agent) perRole[role] = agent;
    else delete perRole[role];
    onChange({ ...selection, perRole });
  };
  return (
    <div className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-2">
        <label htmlFor={agentId} className="text-text-muted">
          Agent
        </label>
        <Select
          id={agentId}
          value={selection.all.provider}
          disabled={disabled}
          onChange={(e) => onChange({ ...selection, all: { provider: e.target.value, model: compatibleModel(e.target.value, selection.all.model) } })}
        >
          {harnesses.map((h) => (
            <option key={h} value={h}>
              {h}
            </option>
          ))}
        </Select>
        <label htmlFor={modelId} className="text-text-muted">
          Model
        </label>
        <Select id={modelId} value={selection.all.model} disabled={disabled} onChange={(e) => onChange({ ...selection, all: { ...selection.all, model: e.target.value } })}>
          {modelsFor(selection.all.provider).map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Select>
      </div>
      <details>
        <summary className="cursor-pointer text-text-muted">Per role{overrides > 0 ? ` (${overrides} overridden)` : ""}</summary>
        <div className="mt-1 grid grid-cols-[auto_1fr_1fr] items-center gap-1.5">
          {agentRoles.map((role) => {
            const override = selection.perRole[role];
            return (
              <RoleRow
                key={role}
                role={role}
                override={override}
                harnesses={harnesses}
                disabled={disabled}
                onChange={(provider, model) => {
                  if (provider === "") setRole(role, undefined);
                  else setRole(role, { provider, model: compatibleModel(provider, model ?? override?.model ?? "default") });
                }}
              />
            );
          })}
        </div>
      </details>
    </div>
  );
}

function RoleRow({
  role,
  override,
  harnesses,
  disabled,
  onChange,
}: {
  role: AgentRole;
  override: { provider: string; model: string } | undefined;
  harnesses: readonly string[];
  disabled: boolean;
  onChange: (provider: string, model?: string) => void;
}) {
  const label = roleLabels[role];
  return (
    <>
      <span className="text-text-muted">{label}</span>
      <Select aria-label={`${label} agent`} value={override?.provider ?? ""} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        <option value="">same as above</option>
        {harnesses.map((h) => (
          <option key={h} value={h}>
            {h}
          </option>
        ))}
      </Select>
      <Select
        aria-label={`${label} model`}
        value={override?.model ?? "default"}
        disabled={disabled || override === undefined}
        onChange={(e) => override && onChange(override.provider, e.target.value)}
      >
        {modelsFor(override?.provider ?? harnesses[0] ?? "claude").map((m) => (
          <option key={m} value={m}>
            {m}
          </option>
        ))}
      </Select>
    </>
  );
}
