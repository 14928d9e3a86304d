// Messages as the messaging program keeps them.
import { randomUUID } from 'node:crypto';

export function makeMessage(fields = {}) {
  return {
    id: randomUUID(),
    kind: 'info',
    status: 'pending',
    severity: 'info',
    title: 'Message',
    body: '',
    target: { kind: 'user' },
    sourceApp: 'standin',
    sourceRef: null,
    deepLink: null,
    requiresResponse: false,
    createdAt: new Date().toISOString(),
    deliveredAt: null,
    acknowledgedAt: null,
    expiredAt: null,
    failedAt: null,
    response: null,
    ...fields,
  };
}
