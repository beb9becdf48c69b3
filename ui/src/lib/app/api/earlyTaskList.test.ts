import { beforeEach, describe, expect, it } from 'vitest';
import { clearPersistedAuth, persistAuth } from '../storage/authSession';
import { installFakeService } from '../../../testing/fakeFetch';
import { taskDto } from '../../../testing/taskFixtures';
import { earlyTaskListBytes, startEarlyTaskList, takeEarlyTaskList } from './earlyTaskList';

function storeSession(accessToken: string) {
  persistAuth({
    accessToken,
    refreshToken: 'ref',
    userEmail: 'a@example.com',
    userId: 1,
    hasPassword: true,
    userPhone: null,
  });
}

/** A service whose list answers with one task named after the token it was asked with. */
function listService(status = 200) {
  return installFakeService({
    'GET /v1/tasks': (request) =>
      status === 200 ? { json: [taskDto({ id: request.headers.get('Authorization') ?? 'none' })] } : { status },
  });
}

const ids = (list: { id: string }[]) => list.map((t) => t.id);

describe('the early task list', () => {
  beforeEach(() => {
    // the slot is module state: take whatever a previous case left
    clearPersistedAuth();
    listService();
    void takeEarlyTaskList().catch(() => undefined);
  });

  it('is taken by the first load of the same session without a second call', async () => {
    storeSession('acc');
    const service = listService();
    startEarlyTaskList();
    expect(service.to('GET /v1/tasks')).toHaveLength(1);
    expect(ids(await takeEarlyTaskList())).toEqual(['Bearer acc']);
    expect(service.to('GET /v1/tasks')).toHaveLength(1);
  });

  it.each([
    ['a new sign-in since it was asked for', () => storeSession('new'), 'Bearer new'],
    ['a sign-out since it was asked for', () => clearPersistedAuth(), 'none'],
  ])('is dropped after %s, and the list asked for again', async (_, change, expected) => {
    storeSession('acc');
    const service = listService();
    startEarlyTaskList();
    change();
    expect(ids(await takeEarlyTaskList())).toEqual([expected]);
    expect(service.to('GET /v1/tasks')).toHaveLength(2);
  });

  it('serves one load only; the next asks the service', async () => {
    storeSession('acc');
    const service = listService();
    startEarlyTaskList();
    await takeEarlyTaskList();
    await takeEarlyTaskList();
    expect(service.to('GET /v1/tasks')).toHaveLength(2);
  });

  it('is not asked for without a stored session', async () => {
    const service = listService();
    startEarlyTaskList();
    expect(service.requests).toHaveLength(0);
  });

  it("reports a failed early call as the load's own failure", async () => {
    storeSession('acc');
    listService(503);
    startEarlyTaskList();
    await expect(takeEarlyTaskList()).rejects.toThrow('加载任务失败 (503)');
  });

  it.each([
    ['its stated length', true, { 'Content-Length': '123456' }, 123456],
    ['null when it states none', true, {}, null],
    ['null when none was asked for', false, { 'Content-Length': '123456' }, null],
  ])(
    'tells the size of the answer asked for at start, also once the list is taken: %s',
    async (_, signedIn, headers, expected) => {
      if (signedIn) storeSession('acc');
      installFakeService({ 'GET /v1/tasks': () => ({ json: [], headers }) });
      startEarlyTaskList();
      await takeEarlyTaskList();
      expect(await earlyTaskListBytes()).toBe(expected);
    },
  );
});
