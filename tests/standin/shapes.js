// The shapes the board accepts from the orchestrator, as plain predicates. The
// stand-in's tests hold every report to them; end-to-end suites may use them to
// check records they seed themselves.

export const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const isStr = (v) => typeof v === 'string';
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isBool = (v) => typeof v === 'boolean';
const strOrNull = (v) => v === null || isStr(v);
const numOrNull = (v) => v === null || isNum(v);
const absent = (v) => v === undefined;
const arrayOf = (guard) => (v) => Array.isArray(v) && v.every(guard);
const strings = arrayOf(isStr);
const has = (o, keys, guard) => isObject(o) && keys.every((k) => guard(o[k]));
const isDate = (v) => isStr(v) && !Number.isNaN(Date.parse(v));

export const isContextEntry = (e) => has(e, ['tenantId'], isStr) && strOrNull(e.tenantName) && isBool(e.default)
  && (absent(e.role) || ['owner', 'admin', 'user'].includes(e.role)) && (absent(e.personal) || isBool(e.personal));

export const isVersionInfo = (v) => has(v, ['product', 'contract'], isStr);

const isService = (s) => isBool(s?.green) && isStr(s?.detail);
export const isForemanReport = (r) => isObject(r) && ['green', 'red'].includes(r.overall) && isStr(r.checkedAt)
  && isObject(r.services) && Object.values(r.services).every(isService)
  && (absent(r.supervisor) || isBool(r.supervisor?.running));

const nameDetail = (x) => has(x, ['name', 'detail'], isStr);
const nameReason = (x) => has(x, ['name', 'reason'], isStr);
export const isForemanUp = (r) => isObject(r) && strings(r.started) && strings(r.alreadyGreen) && arrayOf(nameDetail)(r.failed)
  && arrayOf(nameReason)(r.skipped) && (absent(r.unavailable) || arrayOf(nameReason)(r.unavailable))
  && (absent(r.adopted) || strings(r.adopted)) && (absent(r.kept) || arrayOf(nameDetail)(r.kept));
export const isForemanDown = (r) => isObject(r) && strings(r.stopped) && strings(r.alreadyDown) && arrayOf(nameDetail)(r.failed);
const isPendingRestart = (p) => has(p, ['service', 'requestedAt', 'requestedBy'], isStr) && isBool(p.force)
  && (absent(p.waiting) || p.waiting === null || has(p.waiting, ['reason', 'at'], isStr));
const blockedOk = (b) => absent(b) || arrayOf((x) => has(x, ['service', 'detail'], isStr))(b);
export const isForemanRestart = (r) => {
  if (!isObject(r)) return false;
  if (r.queued === true) return isBool(r.alreadyQueued) && isPendingRestart(r.intent) && isBool(r.supervisor?.running) && blockedOk(r.blocked);
  return strings(r.affected) && isForemanDown(r.down) && isForemanUp(r.up) && blockedOk(r.blocked);
};
export const isDoctorReport = (r) => isObject(r) && isBool(r.ok) && arrayOf((c) => isStr(c?.name) && isBool(c?.ok))(r.checks);
export const isModelCatalogue = (r) => isObject(r) && arrayOf((p) => isStr(p?.provider) && isBool(p.ok)
  && (p.ok ? arrayOf((m) => isStr(m?.slug))(p.models) : isStr(p.kind)))(r.providers);

export const isUsageSnapshot = (s) => isObject(s) && isStr(s.provider) && isBool(s.ok) && Array.isArray(s.meters);

export const isMessage = (m) => has(m, ['id', 'kind', 'status'], isStr) && isStr(m.target?.kind);
export const isAckManyResult = (r) => has(r, ['acknowledged', 'alreadyTerminal', 'notFound'], isNum);

export const isProject = (p) => has(p, ['id', 'name', 'slug', 'root'], isStr) && isBool(p.codeIndexable)
  && (absent(p.gitRemote) || strOrNull(p.gitRemote)) && (absent(p.repoSubpath) || strOrNull(p.repoSubpath));
export const isProjectBinding = (b) => has(b, ['projectId', 'root'], isStr);

export const isDispatchJob = (j) => has(j, ['id', 'status'], isStr)
  && (absent(j.reroute) || j.reroute === null || has(j.reroute, ['from', 'to', 'reason'], isStr))
  && (absent(j.pushHandle) || j.pushHandle === null || (j.pushHandle?.kind === 'claude-messaging-socket' && isStr(j.pushHandle.path) && j.pushHandle.path !== ''))
  && (absent(j.sessionStartInbox) || isBool(j.sessionStartInbox)) && (absent(j.shellAllow) || isBool(j.shellAllow))
  && (absent(j.shellAllowFingerprint) || strOrNull(j.shellAllowFingerprint));
export const isDispatchHealth = (h) => isObject(h) && isBool(h.running) && 'pid' in h && numOrNull(h.pid) && 'backendPid' in h && numOrNull(h.backendPid)
  && (absent(h.circuit) || (isBool(h.circuit?.open) && 'openUntil' in h.circuit && strOrNull(h.circuit.openUntil) && 'reopensInMs' in h.circuit && numOrNull(h.circuit.reopensInMs)))
  && (absent(h.admissionPaused) || isBool(h.admissionPaused));
export const isWorkerEvent = (e) => isObject(e) && isNum(e.seq) && isStr(e.type) && isStr(e.t);
export const isHeldSession = (s) => isObject(s) && isStr(s.sessionId) && ['live', 'evicted', 'crashed', 'closed'].includes(s.state)
  && isNum(s.turns) && 'resumeSessionId' in s && strOrNull(s.resumeSessionId);
export const isJobAttachReport = (r) => has(r, ['jobId', 'multiplexer', 'session'], isStr) && r.multiplexer !== '' && r.session !== ''
  && Array.isArray(r.attach) && r.attach.length > 0 && r.attach.every((a) => isStr(a) && /^[A-Za-z0-9_.:/=@+-]+$/.test(a)) && !r.attach[0].startsWith('-');

export const isJobListSummary = (r) => isObject(r) && isNum(r.total) && arrayOf((c) => isStr(c?.caller) && isNum(c.count))(r.callers);
export const isDispatchHistory = (r) => isObject(r) && has(r.window, ['since', 'until'], isStr)
  && has(r.terminal, ['total', 'success', 'failure', 'cancelled'], isNum) && has(r.reliability, ['successes', 'denominator'], isNum)
  && has(r, ['recoveryAttempts', 'stalledFailures', 'capabilityRefusedFailures'], isNum)
  && has(r.policyDenials, ['events', 'affectedJobs'], isNum) && has(r.logCoverage, ['readableJobs', 'unavailableJobs'], isNum);
export const isDispatchStats = (r) => has(r, ['activeSlots', 'queued'], isNum) && 'maxSlots' in r && numOrNull(r.maxSlots) && isObject(r.byCaller);
export const isCircuitReset = (r) => isObject(r) && isBool(r.reset) && isBool(r.wasOpen) && isNum(r.clearedFailures) && 'clearedOpenUntil' in r && strOrNull(r.clearedOpenUntil);

export const isSequenceDefinition = (s) => has(s, ['name', 'entry', 'parallelism'], isStr) && isNum(s.version) && Array.isArray(s.steps);
export const isSequenceHistory = (r) => isObject(r) && has(r.window, ['since', 'until'], isStr) && has(r, ['terminalRuns', 'runsWithRepeats', 'extraExecutions'], isNum);
export const isRunListSummary = (r) => isObject(r) && isNum(r.total) && arrayOf((p) => isObject(p) && 'projectId' in p && strOrNull(p.projectId) && isNum(p.count))(r.projects);
export const isSequenceRun = (r) => has(r, ['id', 'sequenceName', 'status', 'createdAt', 'updatedAt'], isStr) && isNum(r.sequenceVersion)
  && arrayOf((s) => has(s, ['id', 'stepName', 'kind', 'status'], isStr) && isNum(s.attempt))(r.steps);
const isGateFormField = (f) => has(f, ['key', 'label'], isStr) && ['select', 'text', 'number', 'toggle'].includes(f.control)
  && (absent(f.options) || arrayOf((o) => isStr(o?.label) && (isStr(o.value) || isNum(o.value)) && (absent(o.description) || isStr(o.description)))(f.options))
  && ['default', 'recommended'].every((k) => absent(f[k]) || isStr(f[k]) || isNum(f[k]) || isBool(f[k]))
  && (absent(f.help) || isStr(f.help)) && (absent(f.unsetLabel) || isStr(f.unsetLabel));
export const isGateFormReport = (r) => has(r, ['runId', 'stepRunId', 'stepName'], isStr)
  && (r.form === null || (isObject(r.form) && arrayOf(isGateFormField)(r.form.fields)))
  && (r.preview === null || (r.preview?.ok === true && arrayOf((p) => has(p, ['field', 'label'], isStr) && (p.value === null || ['string', 'number', 'boolean'].includes(typeof p.value)))(r.preview.fields))
    || (r.preview?.ok === false && isStr(r.preview.error)));
export const isGateBrief = (r) => has(r, ['runId', 'stepRunId', 'stepName'], isStr) && (absent(r.error) || isStr(r.error))
  && (r.brief === null || (isObject(r.brief) && isStr(r.brief.headline)
    && arrayOf((f) => has(f, ['label', 'value'], isStr))(r.brief.facts) && arrayOf((i) => has(i, ['label', 'text'], isStr))(r.brief.items)
    && arrayOf((q) => isStr(q?.question) && Array.isArray(q.options) && Array.isArray(q.recommended))(r.brief.questions) && isBool(r.brief.truncated)));
export const isRePinResult = (r) => isObject(r) && r.rePinned === true && isStr(r.sequencePath) && isBool(r.inputRewritten);
export const isArchiveResult = (r) => has(r, ['archived', 'alreadyArchived', 'notFound'], isNum) && arrayOf((x) => has(x, ['id', 'status'], isStr))(r.notTerminal);
export const isUnarchiveResult = (r) => has(r, ['unarchived', 'notArchived', 'notFound'], isNum);
export const isStartedRun = (r) => isObject(r) && isStr(r.id);

export const isLibraryStoreReceipt = (r) => isObject(r) && r.stored === true && has(r, ['documentId', 'title', 'scope', 'category', 'format'], isStr)
  && (r.scope === 'global' ? r.projectId === null : isStr(r.projectId)) && Number.isSafeInteger(r.bodyBytes) && r.bodyBytes >= 0;
export const isMemoryRecord = (m) => has(m, ['id', 'content', 'status', 'scope', 'sourceType'], isStr)
  && (absent(m.origin) || (isStr(m.origin?.contextId) && strOrNull(m.origin.name)));
export const isMemoryStats = (r) => isObject(r) && isNum(r.total) && has(r.byScope, ['global', 'project'], isNum) && Array.isArray(r.byProject)
  && isObject(r.byStatus) && has(r.recallJudge, ['runs24h', 'ratedRuns24h', 'failedRuns24h'], isNum);
export const isIdea = (i) => has(i, ['id', 'prompt', 'kind', 'scope', 'status', 'createdAt'], isStr) && strings(i.files);

export const isSettingsSchema = (r) => isObject(r) && arrayOf((d) => has(d, ['key', 'flag', 'label'], isStr) && 'default' in d
  && ['number', 'boolean', 'enum', 'multi-enum', 'text'].includes(d.type)
  && (!['enum', 'multi-enum'].includes(d.type) || strings(d.options)))(r.settings);

export const isQuiescence = (q) => isObject(q) && isBool(q.quiet) && Array.isArray(q.blockers) && q.quiet === (q.blockers.length === 0)
  && q.blockers.every((b) => ['dispatch', 'sequence', 'worker-session', 'unreachable'].includes(b?.kind) && isNum(b.count) && isStr(b.detail));

const oneOf = (list) => (v) => list.includes(v);
const isCharter = (c) => isObject(c)
  && oneOf(['ask', 'approve-within-policy', 'approve'])(c.plans) && oneOf(['ask', 'merge'])(c.merges)
  && oneOf(['ask', 'auto'])(c.sendBacks) && oneOf(['ask', 'auto'])(c.retries) && oneOf(['none', 'toward-goal'])(c.newRuns)
  && oneOf(['none', 'local', 'local+prod'])(c.deploy) && oneOf(['escalations', 'digest', 'every-decision'])(c.notify)
  && Number.isInteger(c.sendBackLimit) && c.sendBackLimit > 0
  && isObject(c.budget) && numOrNull(c.budget.spendCeilingUsd) && numOrNull(c.budget.maxOpenRuns) && strOrNull(c.budget.deadline)
  && has(c.decisionLlm, ['provider', 'model'], isStr);
export const isDeputyInstance = (i) => has(i, ['id', 'projectId', 'projectName', 'goal', 'instructions', 'createdAt', 'updatedAt'], isStr)
  && has(i, ['contextId', 'preset', 'endedAt'], strOrNull) && isCharter(i.charter) && oneOf(['active', 'paused', 'idle', 'ended'])(i.state);
export const isDeputyStatus = (r) => isObject(r) && Array.isArray(r.liveGates) && isNum(r.turnSpendUsd)
  && isDeputyInstance(r.instance) && arrayOf((x) => has(x, ['id', 'description'], isStr))(r.rails);
export const isDeputyDecision = (d) => has(d, ['id', 'instanceId', 'verdict', 'reasoning', 'createdAt'], isStr) && isObject(d.subject) && isStr(d.action?.kind);
const isLedgerEntry = (e) => {
  if (e?.kind === 'decision') return isDeputyDecision(e) && has(e, ['subjectKind', 'actor'], isStr) && strOrNull(e.dedupeKey)
    && arrayOf((x) => has(x, ['source', 'ref'], isStr))(e.evidence);
  if (e?.kind === 'escalation') return has(e, ['id', 'instanceId', 'question', 'createdAt'], isStr)
    && has(e, ['decisionId', 'answer', 'answeredBy', 'answeredAt', 'dedupeKey', 'messageId'], strOrNull) && oneOf(['open', 'answered', 'withdrawn'])(e.state);
  if (e?.kind === 'control') return has(e, ['id', 'instanceId', 'controlKind', 'actor', 'createdAt'], isStr) && strOrNull(e.reason);
  return false;
};
export const isDeputyLedger = (l) => isObject(l) && isStr(l.instanceId) && arrayOf(isLedgerEntry)(l.entries);
export const isChatContext = (c) => has(c, ['instanceId', 'chatSessionId', 'caller', 'tokenFile'], isStr) && isObject(c.payload);

const BIND_OUTCOMES = ['bound', 'already-bound', 'missing-subpath', 'ambiguous', 'root-taken'];
export const isBindResult = (r) => isObject(r) && has(r.checkout, ['root', 'gitRemote'], isStr)
  && arrayOf((x) => has(x, ['contextId', 'projectId', 'slug', 'root'], isStr) && BIND_OUTCOMES.includes(x.outcome))(r.results);
export const isRemovePreview = (r) => has(r, ['id', 'slug', 'kind'], isStr) && r.dryRun === true && strings(r.summary);
export const isRemoveResult = (r) => has(r, ['id', 'slug'], isStr) && r.deleted === true
  && ['started', 'not-started', 'kept', 'gateway-sweep', 'none'].includes(r.cleanup) && (absent(r.cleanupAfterDays) || isNum(r.cleanupAfterDays));
export const isShareResult = (r) => isObject(r) && isStr(r.team?.tenantId) && isStr(r.definition?.slug) && 'id' in r.definition && strOrNull(r.definition.id)
  && ['create', 'merge', 'created', 'merged'].includes(r.definition.action) && has(r.knowledge, ['memories', 'documents'], isNum)
  && isObject(r.records) && (r.records.byApp === null || (isObject(r.records.byApp)
    && Object.values(r.records.byApp).every((c) => has(c, ['restamped', 'skippedActive'], isNum) || has(c, ['error'], isStr))))
  && isBool(r.retired) && isBool(r.dryRun) && strOrNull(r.reason);

export { isDate };

const isRankedHit = (h) => isObject(h) && isNum(h.score) && numOrNull(h.similarity);
export const isBrainSearchResult = (r) => isObject(r) && isStr(r.query) && isBool(r.partial) && arrayOf(isRankedHit)(r.ranked)
  && arrayOf(isObject)(r.code) && (r.directives === null || arrayOf((l) => isStr(l?.layer) && Array.isArray(l.files))(r.directives?.layers))
  && arrayOf((e) => has(e, ['source', 'message'], isStr))(r.errors);
