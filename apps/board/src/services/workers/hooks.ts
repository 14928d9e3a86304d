// Which harnesses and models the worker-run forms offer.
import { useMemo } from "react";
import { memoise } from "../../bridge/memo";
import { ok } from "../../bridge/result";
import { useRead } from "../../utils/reads";
import { foremanDoctor, foremanModels, type DoctorReport, type ModelCatalogue } from "../foreman/client";
import { settingsGet } from "../settings/client";
import { enabledProviders, extendModels, modelsFor, workerProviders } from "./worker-run";

// Read at most once per page life and shared; a failed read counts as nothing reported.
const doctor = memoise(async (): Promise<DoctorReport["checks"]> => {
  const answer = await foremanDoctor();
  return answer.ok ? answer.value.checks : [];
});
const installedModels = memoise(async (): Promise<ModelCatalogue | null> => {
  const answer = await foremanModels();
  return answer.ok ? answer.value : null;
});

const noChecks: DoctorReport["checks"] = [];

export const doctorChecks = (): Promise<DoctorReport["checks"]> => doctor.get();

/** Forgets the shared reads (tests). */
export function forgetProviderReads(): void {
  doctor.forget();
  installedModels.forget();
}

// Each form reads these once; a failed read keeps what is offered without it.
const once = { readOnReturn: false } as const;

export function useEnabledProviders(): string[] {
  const { last } = useRead(() => settingsGet("worker"), { key: "worker settings", ...once });
  return useMemo(() => (last !== null ? enabledProviders(last) : [...workerProviders]), [last]);
}

/** The enabled harnesses minus those the doctor reports broken, when it speaks of any of them. */
export function availableProviders(enabled: readonly string[], checks: DoctorReport["checks"]): string[] {
  const named = checks.filter((c) => enabled.includes(c.name));
  if (named.length === 0) return [...enabled];
  const broken = new Set(named.filter((c) => c.ok === false).map((c) => c.name));
  return enabled.filter((p) => !broken.has(p));
}

export function useAvailableProviders(): string[] {
  const enabled = useEnabledProviders();
  const checks = useRead(async () => ok(await doctorChecks()), { key: "doctor checks", ...once }).last ?? noChecks;
  return availableProviders(enabled, checks);
}

export function modelCatalogueFrom(report: ModelCatalogue | null): Record<string, string[]> {
  const catalogue: Record<string, string[]> = {};
  for (const provider of workerProviders) {
    const entry = report?.providers.find((p) => p.provider === provider);
    catalogue[provider] = entry?.ok ? extendModels(modelsFor(provider), entry.models.map((m) => m.slug)) : [...modelsFor(provider)];
  }
  return catalogue;
}

export function useModelCatalogue(): Record<string, string[]> {
  const report = useRead(async () => ok(await installedModels.get()), { key: "installed models", ...once }).last ?? null;
  return useMemo(() => modelCatalogueFrom(report), [report]);
}
