import { useMemo, useState } from "react";
import { RefreshCw, RotateCcw, Save } from "lucide-react";
import { errorMessage } from "../../bridge/result";
import {
  settingValueText,
  settingsApps,
  settingsDescribe,
  settingsGet,
  settingsSet,
} from "../../services/settings/client";
import { useUsageStatus } from "../../services/usage/status";
import { useUsageUnit } from "../../services/usage/unit";
import { Button } from "../../ui/Button";
import { EmptyState } from "../../ui/EmptyState";
import { ListFooter } from "../../ui/ListFooter";
import { SkeletonTable } from "../../ui/Skeleton";
import { useDetailFocus } from "../../ui/detail-focus";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { errorLine } from "../../utils/error-line";
import { useClockFormat } from "../../utils/clock-format";
import { AppDetail } from "./AppDetail";
import {
  appChanges,
  appSettingsFrom,
  defaultFilter,
  filterRows,
  governedOffNotice,
  groupOptions,
  invalidText,
  nextSort,
  redacted,
  savedText,
  settingKey,
  settingRows,
  sortRows,
  touchesResourceTarget,
  unsavedText,
  validateSettingValue,
  withoutSecrets,
  type AppChanges,
  type AppSettings,
  type SettingsFilter,
  type SettingsSort,
} from "./model";
import { SettingDetail } from "./SettingDetail";
import { SettingsFilterBar } from "./SettingsFilterBar";
import { SettingsTable } from "./SettingsTable";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";
import { ok } from "../../bridge/result";
import { useAction } from "../../utils/actions";
import { useRead } from "../../utils/reads";

interface Loaded {
  apps: AppSettings[];
  failures: { app: string; message: string }[];
}
type Selection = { kind: "setting"; key: string } | { kind: "app"; app: string } | null;

async function loadApp(app: string): Promise<AppSettings | { app: string; message: string }> {
  const [schema, values] = await Promise.all([settingsDescribe(app), settingsGet(app)]);
  if (!schema.ok) return { app, message: schema.error.message };
  if (!values.ok) return { app, message: values.error.message };
  const loaded = appSettingsFrom(app, schema.value, values.value);
  return typeof loaded === "string" ? { app, message: loaded } : loaded;
}

const resourceBanner =
  "Saving a resource target validates and provisions it, then restarts the services so they route to it. The save is refused while work is in flight. Existing data is not moved.";

export function SettingsView() {
  const [drafts, setDrafts] = useState<Record<string, unknown>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [filter, setFilter] = useState<SettingsFilter>(defaultFilter);
  const [sort, setSort] = useState<SettingsSort | null>(null);
  const [selection, setSelection] = useState<Selection>(null);
  const [ratio, setRatio] = useSplitRatio("board:settings-split-ratio", 0.6, 0.3);
  const usage = useUsageStatus();
  const unit = useUsageUnit();
  const clock = useClockFormat();
  // "Load (on mount, and on Refresh): set loading", then ready with the apps
  // that loaded and the failures of the others. Each Refresh is a new load
  // (Refresh stays enabled); only the newest one's answer is shown.
  const [loadNumber, setLoadNumber] = useState(0);
  // Saved values written into the loaded apps (no re-read); the next load replaces them.
  const [written, setWritten] = useState<{ load: number; values: Record<string, Record<string, unknown>> }>({ load: 0, values: {} });
  const { state } = useRead(
    async () => {
      const answers = await Promise.all(settingsApps.map((app) => loadApp(app)));
      return ok<Loaded>({
        apps: answers.filter((a): a is AppSettings => "schema" in a),
        failures: answers.filter((a): a is { app: string; message: string } => !("schema" in a)),
      });
    },
    { key: String(loadNumber) },
  );
  const reload = () => setLoadNumber((n) => n + 1);

  const writtenNow = written.load === loadNumber ? written.values : null;
  const apps = useMemo(
    () =>
      state.kind !== "ready"
        ? []
        : state.value.apps.map((app) => (writtenNow?.[app.app] ? { ...app, values: { ...app.values, ...writtenNow[app.app] } } : app)),
    [state, writtenNow],
  );
  const rows = useMemo(() => settingRows(apps, drafts), [apps, drafts]);
  const shown = useMemo(() => sortRows(filterRows(rows, filter), sort), [rows, filter, sort]);
  const changes = useMemo(() => appChanges(apps, drafts), [apps, drafts]);
  const dirty = useMemo(() => new Set(changes.flatMap((a) => a.changes.map((c) => settingKey(a.app, c.descriptor.key)))), [changes]);

  // One save at a time; its answer is written into the loaded apps (no re-read), and a draft
  // typed again while it was out stays a draft.
  const saveAction = useAction(
    async (toSave: AppChanges[]) =>
      ok(
        await Promise.all(
          toSave.map(async (a) => {
            try {
              return await settingsSet(a.app, a.changes);
            } catch (error) {
              return { ok: false as const, error: new Error(errorMessage(error)) };
            }
          }),
        ),
      ),
    { onSuccess: (outcomes, toSave) => settle(toSave, outcomes) },
  );
  const saving = saveAction.busy;

  const settle = (toSave: AppChanges[], outcomes: Awaited<ReturnType<typeof settingsSet>>[]) => {
    const saved: AppChanges[] = [];
    toSave.forEach((a, i) => {
      const outcome = outcomes[i];
      if (!outcome || !outcome.ok) {
        toastError(`${a.app} settings not saved, ${withoutSecrets(outcome ? errorLine(outcome.error.message) : "no answer", a.changes)}`);
        return;
      }
      if (outcome.value.warning !== null) toastError(`${a.app} ${withoutSecrets(outcome.value.warning, a.changes)}`);
      saved.push(a);
    });
    if (saved.length === 0) return;
    const savedValues = new Map(saved.flatMap((a) => a.changes.map((c) => [settingKey(a.app, c.descriptor.key), c.value] as const)));
    setWritten((before) => {
      const values = before.load === loadNumber ? { ...before.values } : {};
      for (const a of saved) {
        const mine = { ...values[a.app] };
        for (const c of a.changes) {
          const secret = c.descriptor.writeOnly && settingValueText(c.value) !== "";
          mine[c.descriptor.key] = secret ? redacted : c.value;
        }
        values[a.app] = mine;
      }
      return { load: loadNumber, values };
    });
    setDrafts((d) => Object.fromEntries(Object.entries(d).filter(([k, v]) => !savedValues.has(k) || savedValues.get(k) !== v)));
    setErrors((e) => Object.fromEntries(Object.entries(e).filter(([k]) => !savedValues.has(k))));
    toastSuccess(savedText(savedValues.size, saved.length));
    const savedApps = new Set(saved.map((a) => a.app));
    if (savedApps.has("usage") || savedApps.has("worker")) void usage.refresh();
    if (savedApps.has("sequence")) {
      void clock.refresh();
      void unit.refresh();
    }
  };

  const save = (toSave: AppChanges[]) => {
    if (toSave.length === 0 || saving) return;
    const invalid: Record<string, string> = {};
    for (const a of toSave)
      for (const c of a.changes) {
        const message = validateSettingValue(c.descriptor, settingValueText(c.value));
        if (message !== null) invalid[settingKey(a.app, c.descriptor.key)] = message;
      }
    const invalidKeys = Object.keys(invalid);
    if (invalidKeys.length > 0) {
      setErrors((e) => ({ ...e, ...invalid }));
      toastError(invalidText(invalidKeys));
      return;
    }
    void saveAction.run(toSave);
  };

  const selectedRow = selection?.kind === "setting" ? rows.find((r) => settingKey(r.app, r.descriptor.key) === selection.key) : undefined;
  const selectedApp = selection?.kind === "app" ? apps.find((a) => a.app === selection.app) : undefined;

  let detail = null;
  let detailDirty = false;
  if (selectedRow) {
    const key = settingKey(selectedRow.app, selectedRow.descriptor.key);
    const hasDraft = Object.hasOwn(drafts, key);
    detailDirty = hasDraft;
    const notice = governedOffNotice(selectedRow, apps);
    detail = (
      <SettingDetail
        row={selectedRow}
        draft={drafts[key]}
        hasDraft={hasDraft}
        error={errors[key] ?? null}
        notice={notice}
        saving={saving}
        onChange={(value) => {
          setDrafts((d) => ({ ...d, [key]: value }));
          setErrors(({ [key]: _gone, ...rest }) => rest);
        }}
        onRevert={() => {
          setDrafts(({ [key]: _gone, ...rest }) => rest);
          setErrors(({ [key]: _gone, ...rest }) => rest);
        }}
        onSave={() => {
          const mine = changes
            .filter((a) => a.app === selectedRow.app)
            .map((a) => ({ ...a, changes: a.changes.filter((c) => c.descriptor.key === selectedRow.descriptor.key) }))
            .filter((a) => a.changes.length > 0);
          save(mine);
        }}
        onClose={() => setSelection(null)}
      />
    );
  } else if (selectedApp) {
    detail = <AppDetail app={selectedApp} rows={rows} onClose={() => setSelection(null)} />;
  }

  const detailKey = selectedRow ? `s:${settingKey(selectedRow.app, selectedRow.descriptor.key)}` : `a:${selectedApp?.app ?? ""}`;
  const focus = useDetailFocus({
    open: detail !== null,
    detailKey,
    onClose: () => setSelection(null),
    dirty: detailDirty,
  });
  const list =
    shown.length === 0 ? (
      <div className="p-3">
        <EmptyState title={rows.length === 0 ? "No settings loaded." : "No settings match the current filters."} />
      </div>
    ) : (
        <SettingsTable
          rows={shown}
          sort={sort}
          dirty={dirty}
          selectedKey={selectedRow ? settingKey(selectedRow.app, selectedRow.descriptor.key) : null}
          onSort={(column) => setSort((s) => nextSort(s, column))}
          onSelectSetting={(key) => setSelection({ kind: "setting", key })}
          onSelectApp={(app) => setSelection({ kind: "app", app })}
        />
    );

  return (
    <div className={pageClass} {...focus.root}>
      <PageHeader>
        <PageTitle>Settings</PageTitle>
        {changes.length > 0 && (
          <>
            <span className="text-yellow">{unsavedText(changes)}</span>
            <Button variant="accent" tone="green" icon={Save} busy={saving} disabled={saving} onClick={() => save(changes)}>
              Save all
            </Button>
            <Button
              icon={RotateCcw}
              disabled={saving}
              onClick={() => {
                setDrafts({});
                setErrors({});
              }}
            >
              Discard all
            </Button>
          </>
        )}
        <span className="ml-auto">
          <Button icon={RefreshCw} disabled={saving} onClick={reload}>
            Refresh
          </Button>
        </span>
      </PageHeader>
      {state.kind === "ready" &&
        state.value.failures.map((f) => (
          <p key={f.app} className="border-b border-border px-3 py-1 text-red">
            {f.app} settings failed to load, {f.message}
          </p>
        ))}
      {touchesResourceTarget(changes) && <p className="border-b border-border bg-yellow-light px-3 py-2 text-yellow">{resourceBanner}</p>}
      {state.kind === "loading" ? (
        <div className="p-3">
          <SkeletonTable />
        </div>
      ) : (
        <>
          <SettingsFilterBar filter={filter} groups={groupOptions(rows, filter.group)} onChange={setFilter} />
          <div className="min-h-0 flex-1">
            <SplitPane
              left={
                <div {...focus.list} className="flex h-full min-h-0 flex-col">
                  {list}
                </div>
              }
              right={
                detail === null ? null : (
                  <div {...focus.panel} className="h-full min-h-0 outline-none">
                    {detail}
                  </div>
                )
              }
              ratio={ratio}
              onRatioChange={setRatio}
              minRatio={0.3}
              rightKey={detailKey}
            />
          </div>
          <ListFooter shown={shown.length} total={rows.length} totalScope="all" />
        </>
      )}
    </div>
  );
}
