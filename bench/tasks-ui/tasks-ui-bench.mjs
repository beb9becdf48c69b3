// The task screens with long lists and a long history, in chromium against the local service. Chromium is
// driven over its own DevTools pipe with only the Page and Runtime domains: a driver that watches the network
// (as test drivers do) makes the page keep and decode a copy of every answer, which at 10,000 tasks added
// more than 100 ms to each visit that no user pays. Prints, as
// medians of the rounds after one warm-up visit, and as ratios to the small account:
//   first row        navigation start → the first task row is painted (tasks screen; quadrant and calendar too)
//   toggle           click on a checkbox → the completed task's row has left the document
//   toggle render    the service's answer → that row has left (the part that is the screen's own work)
//   list call        the task list call's time (request → answer read) and the size of its answer
//   script weight    the scripts the tasks screen loaded before its first row was painted, gzipped
// Accounts: 20, 2,000 and 10,000 open tasks; 100 open tasks without and with 50,000 completed ones from the
// past years. The accounts compared are open side by side, and each round visits them in a random order. The
// bulk of each account is written straight into the service's database (sqlite3), which takes seconds where
// 60,000 calls would take minutes.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { median, ratioWithinRounds } from '../common/rounds.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const uiRoot = path.join(root, 'ui');
const viteBin = path.join(uiRoot, 'node_modules/vite/bin/vite.js');
const scratch = path.join(root, 'build/bench-tasks-ui');
const DEV_CODE = '135790';

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const ROUNDS = option('--rounds', 3);
const HISTORY = option('--history', 50000);

const children = [];
function start(command, args, env = {}, stdio = ['ignore', 'pipe', 'pipe']) {
  const child = spawn(command, args, { stdio, env: { ...process.env, ...env } });
  children.push(child);
  return child;
}
function stopAll() {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
}
process.on('exit', stopAll);

function firstLineMatching(child, pattern, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start within 60 s:\n${text}`)), 60_000);
    const onData = (chunk) => {
      text += chunk.toString('utf8');
      const match = pattern.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => (text += chunk.toString('utf8')));
    child.once('exit', (code) => reject(new Error(`${what} exited with ${code}:\n${text}`)));
  });
}

function run(command, args, env) {
  return new Promise((resolve, reject) => {
    const child = start(command, args, env);
    let text = '';
    child.stdout.on('data', (c) => (text += c));
    child.stderr.on('data', (c) => (text += c));
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${command} ${args.join(' ')}:\n${text}`))));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function call(origin, method, pathname, body, token) {
  const response = await fetch(`${origin}${pathname}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${pathname}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const CATEGORIES = ['工作', '学习', '家务', '健康'];
const QUADRANTS = ['important_urgent', 'important_not_urgent', 'not_important_urgent', 'not_important_not_urgent'];
const DAY_MS = 86_400_000;

/** Runs SQL on the service's database through the sqlite3 shell (the service keeps it in WAL mode). */
function sql(db, text) {
  return new Promise((resolve, reject) => {
    const child = spawn('sqlite3', ['-bail', db], { stdio: ['pipe', 'pipe', 'pipe'] });
    let err = '';
    child.stderr.on('data', (c) => (err += c));
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`sqlite3: ${err}`))));
    child.stdin.end(`PRAGMA busy_timeout = 10000;\n${text}\n`);
  });
}

/** Rows `count` long from a recursive counter; `columns` is the SELECT list over the counter `i`. */
function insertTasks(userId, count, columns) {
  if (count === 0) return '';
  return `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ${count})
INSERT INTO tasks(id, user_id, title, due_at, note, category, completed, completed_at, quadrant, created_at, updated_at)
SELECT 'bench-${userId}-' || ${columns.kind} || '-' || i, ${userId}, ${columns.title}, ${columns.due}, ${columns.note},
  ${columns.category}, ${columns.completed}, ${columns.completedAt}, ${columns.quadrant}, ${columns.created}, ${columns.created}
FROM n;`;
}

const pick = (list, expr) => `CASE ${expr} ${list.map((v, k) => `WHEN ${k} THEN '${v}'`).join(' ')} ELSE '' END`;

/**
 * A user with `open` open tasks spread over a month, `completed` tasks completed over the years before
 * today, a few categories, and its stored session.
 */
async function seed(origin, db, { open, completed }) {
  const email = `bench-${open}-${completed}-${process.pid}@example.com`;
  const password = 'bench password 1';
  await call(origin, 'POST', '/v1/auth/email/send-code', { email, purpose: 'register' });
  const tokens = await call(origin, 'POST', '/v1/auth/register', { email, password, code: DEV_CODE });
  const token = tokens.accessToken;
  for (const name of CATEGORIES) await call(origin, 'POST', '/v1/categories', { name }, token);
  const userId = tokens.user.id;
  const now = Date.now();
  await sql(
    db,
    'BEGIN;\n' +
      insertTasks(userId, open, {
        kind: "'open'",
        title: "'基准任务 ' || (i + 1)",
        due: `CASE WHEN i % 10 = 0 THEN NULL ELSE ${now} + (i - ${Math.floor(open / 4)}) * 1200000 END`,
        note: "CASE WHEN i % 3 = 0 THEN '备注 ' || (i + 1) ELSE '' END",
        category: pick(CATEGORIES, `i % ${CATEGORIES.length + 1}`),
        completed: '0',
        completedAt: 'NULL',
        quadrant: pick(QUADRANTS, 'i % 4'),
        created: `${now - open * 1000} + i * 1000`,
      }) +
      // one to a few a day going back from yesterday, the oldest years ago
      insertTasks(userId, completed, {
        kind: "'done'",
        title: "'已完成的任务 ' || (i + 1)",
        due: `${now} - ${DAY_MS} - i * 1800000`,
        note: "CASE WHEN i % 3 = 0 THEN '备注 ' || (i + 1) ELSE '' END",
        category: pick(CATEGORIES, `i % ${CATEGORIES.length + 1}`),
        completed: '1',
        completedAt: `${now} - ${DAY_MS} - i * 1800000`,
        quadrant: pick(QUADRANTS, 'i % 4'),
        created: `${now} - ${2 * DAY_MS} - i * 1800000`,
      }) +
      '\nCOMMIT;',
  );
  return {
    accessToken: tokens.accessToken,
    refreshToken: tokens.refreshToken,
    userEmail: tokens.user.email,
    userId: tokens.user.id,
    hasPassword: true,
    userPhone: null,
  };
}

/** Watches the document from its start: when the first task row appears and is painted, and when a row leaves. */
function installProbe() {
  const probe = { firstRow: null, firstPaint: null, watchId: null, goneAt: null };
  window.__benchProbe = probe;
  new MutationObserver(() => {
    if (probe.firstRow === null && document.getElementsByClassName('task-row').length > 0) {
      probe.firstRow = performance.now();
      // the frame that shows it: the next animation frame's callbacks run just before that frame is painted
      requestAnimationFrame(() => setTimeout(() => (probe.firstPaint = performance.now()), 0));
    }
    if (probe.watchId !== null && probe.goneAt === null && !document.querySelector(`[data-task-id="${probe.watchId}"]`)) {
      probe.goneAt = performance.now();
    }
  }).observe(document, { childList: true, subtree: true });
}

const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1).padStart(7)} KB`;
const ratio = (value, base) => `${(value / base).toFixed(2)}x`;

/** Chromium over --remote-debugging-pipe: commands and answers are JSON texts, each ended by a NUL byte. */
class Browser {
  static async launch() {
    const child = start(
      process.env.CHROMIUM_PATH || '/usr/bin/chromium',
      ['--headless=new', '--remote-debugging-pipe', `--user-data-dir=${mkdtempSync(path.join(scratch, 'profile-'))}`,
        '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--lang=zh-CN', 'about:blank'],
      { TMPDIR: scratch },
      ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    );
    const browser = new Browser(child);
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    browser.session = (await browser.send('Target.attachToTarget', { targetId, flatten: true })).sessionId;
    await browser.page('Emulation.setDeviceMetricsOverride', { width: 1200, height: 800, deviceScaleFactor: 1, mobile: false });
    await browser.page('Emulation.setLocaleOverride', { locale: 'zh-CN' });
    await browser.page('Page.enable');
    await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `(${installProbe})()` });
    return browser;
  }

  constructor(child) {
    this.child = child;
    this.lastId = 0;
    this.pending = new Map();
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      for (let end; (end = buffered.indexOf('\0')) >= 0; buffered = buffered.slice(end + 1)) {
        const message = JSON.parse(buffered.slice(0, end));
        const waiting = this.pending.get(message.id);
        if (!waiting) continue;
        this.pending.delete(message.id);
        if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.resolve(message.result);
      }
    });
    child.once('exit', () => {
      for (const waiting of this.pending.values()) waiting.reject(new Error('chromium ended'));
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = ++this.lastId;
    this.child.stdio[3].write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    return new Promise((resolve, reject) => this.pending.set(id, { method, resolve, reject }));
  }

  page(method, params) {
    return this.send(method, params, this.session);
  }

  /** The value of `expression` in the page, awaited when it is a promise. */
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.page('Runtime.evaluate', {
      expression,
      returnByValue: true,
      awaitPromise: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  /** Goes to `url` and waits until `condition` holds in the new document. */
  async goto(url, condition) {
    // marks the document being left, so that the wait below cannot be answered by it
    await this.evaluate('window.__benchLeft = true').catch(() => undefined);
    await this.page('Page.navigate', { url });
    const deadline = Date.now() + 120_000;
    while (Date.now() < deadline) {
      const met = await this.evaluate(`!window.__benchLeft && Boolean(${condition})`).catch(() => false);
      if (met) return;
      await sleep(20);
    }
    throw new Error(`${url}: ${condition} did not hold within 120 s`);
  }

  close() {
    this.child.kill('SIGKILL');
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Navigation start → first task row painted on `route`, in a page already signed in. */
async function firstRow(browser, appOrigin, route) {
  await browser.goto(`${appOrigin}${route}`, 'window.__benchProbe.firstPaint !== null');
  return browser.evaluate(`(() => {
    const list = performance.getEntriesByType('resource').find((e) => /\\/v1\\/tasks$/.test(new URL(e.name).pathname));
    return { paint: window.__benchProbe.firstPaint, list: list ? list.responseEnd - list.startTime : NaN };
  })()`);
}

/** Completes the first row of the tasks screen; the figures of the click and of the service's answer. */
function toggleFirst(browser) {
  return browser.evaluate(`(async () => {
    const probe = window.__benchProbe;
    const row = document.querySelector('.task-row');
    const id = row.getAttribute('data-task-id');
    probe.watchId = id;
    const answered = () =>
      performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/tasks/' + id + '/complete')).at(-1);
    const clickAt = performance.now();
    row.querySelector('input[type="checkbox"]').click();
    while (probe.goneAt === null || !answered()) {
      if (performance.now() - clickAt > 60000) throw new Error('task ' + id + ' was not completed within 60 s');
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return { toggle: probe.goneAt - clickAt, toggleRender: probe.goneAt - answered().responseEnd };
  })()`);
}

/** The scripts fetched before the first row was painted, and their gzipped size as built. */
async function scriptWeight(browser, dist) {
  const names = await browser.evaluate(`(() => {
    const painted = window.__benchProbe.firstPaint;
    return performance
      .getEntriesByType('resource')
      .filter((e) => e.initiatorType !== 'fetch' && new URL(e.name).pathname.endsWith('.js') && e.responseEnd <= painted)
      .map((e) => new URL(e.name).pathname);
  })()`);
  const unique = [...new Set(names)];
  const bytes = unique.reduce((sum, name) => sum + gzipSync(readFileSync(path.join(dist, name)), { level: 9 }).length, 0);
  return { files: unique.length, bytes };
}

/** One account in a fresh browser, signed in, after a cold warm-up visit of the tasks screen. */
async function openAccount(appOrigin, serviceOrigin, dist, session) {
  const browser = await Browser.launch();
  try {
    await browser.goto(`${appOrigin}/app/login/`, "document.readyState === 'complete'");
    await browser.evaluate(`(() => {
      localStorage.setItem('app_auth_session', ${JSON.stringify(JSON.stringify(session))});
      // the day's quote would cover the screen on the first visit
      localStorage.setItem('prefs:dailyQuoteEnabled', '0');
    })()`);
    // a cold first visit: the script weight is read from it; every later visit finds the scripts cached
    await firstRow(browser, appOrigin, '/app/tasks/');
    const weight = await scriptWeight(browser, dist);
    const list = await fetch(`${serviceOrigin}/v1/tasks`, { headers: { Authorization: `Bearer ${session.accessToken}` } });
    const listBytes = (await list.arrayBuffer()).byteLength;
    return { browser, weight, listBytes };
  } catch (error) {
    browser.close();
    throw error;
  }
}

function shuffled(list) {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

/**
 * The accounts side by side, each in its own browser: every round visits each account's screens once, in an
 * order drawn anew, so that the machine's speed drifting during the run weighs on every account alike.
 */
async function measure(appOrigin, serviceOrigin, dist, sessions, { toggle, screens }) {
  const accounts = [];
  try {
    for (const session of sessions) accounts.push(await openAccount(appOrigin, serviceOrigin, dist, session));
    const times = accounts.map(() => Object.fromEntries(screens.map((route) => [route, []])));
    const toggles = accounts.map(() => []);
    const visits = accounts.flatMap((_, a) => screens.map((route) => ({ a, route })));
    for (let round = 0; round < ROUNDS; round++) {
      for (const { a, route } of shuffled(visits)) times[a][route].push(await firstRow(accounts[a].browser, appOrigin, route));
    }
    // after the visits, which then all find every task open
    for (let round = 0; toggle && round < ROUNDS; round++) {
      for (const a of shuffled(accounts.map((_, k) => k))) {
        await firstRow(accounts[a].browser, appOrigin, '/app/tasks/');
        toggles[a].push(await toggleFirst(accounts[a].browser));
      }
    }
    return accounts.map((account, a) => {
      const figures = { weight: account.weight, listBytes: account.listBytes };
      for (const route of screens) {
        figures[route] = median(times[a][route].map((t) => t.paint));
        figures[`${route} rounds`] = times[a][route].map((t) => t.paint);
        figures[`${route} list`] = median(times[a][route].map((t) => t.list));
      }
      if (toggle) {
        figures.toggle = median(toggles[a].map((t) => t.toggle));
        figures.toggleRender = median(toggles[a].map((t) => t.toggleRender));
      }
      return figures;
    });
  } finally {
    for (const account of accounts) account.browser.close();
  }
}

async function main() {
  rmSync(scratch, { recursive: true, force: true });
  mkdirSync(scratch, { recursive: true });

  const serviceBin = process.env.TALLYWAY_SERVICE_BIN;
  const db = path.join(scratch, 'service.db');
  const serviceProcess = start(serviceBin, ['--listen', '127.0.0.1:0', '--db', db, '--dev-email-code', DEV_CODE]);
  const serviceOrigin = await firstLineMatching(serviceProcess, /listening on (http:\/\/127\.0\.0\.1:\d+)/, 'local service');

  const dist = path.join(scratch, 'dist');
  await run(process.execPath, [viteBin, 'build', uiRoot, '--outDir', dist, '--emptyOutDir', '--logLevel', 'warn'], {
    VITE_API_BASE_URL: serviceOrigin,
    NODE_ENV: 'production',
  });
  const port = await freePort();
  const preview = start(process.execPath, [viteBin, 'preview', uiRoot, '--outDir', dist, '--host', '127.0.0.1', '--port', String(port), '--strictPort'], {
    NODE_ENV: 'production',
  });
  await firstLineMatching(preview, /(http:\/\/127\.0\.0\.1:\d+)/, 'static server');
  const appOrigin = `http://127.0.0.1:${port}`;

  const screens = ['/app/tasks/', '/app/quadrant/', '/app/calendar/'];
  const sizes = [20, 2000, 10000];
  console.log(`rounds: ${ROUNDS} after a warm-up visit; every figure is a median`);
  console.log('\nlong lists (open tasks, no history)');
  const openSessions = [];
  for (const open of sizes) openSessions.push(await seed(serviceOrigin, db, { open, completed: 0 }));
  const openFigures = await measure(appOrigin, serviceOrigin, dist, openSessions, { toggle: true, screens });
  sizes.forEach((open, k) => {
    const f = openFigures[k];
    const base = openFigures[0];
    console.log(
      `${String(open).padStart(6)} open: ` +
        screens.map((s) => `${s.split('/')[2]} first row ${ms(f[s])} (${ratio(f[s], base[s])})`).join('   ') +
        `   toggle ${ms(f.toggle)}   toggle render ${ms(f.toggleRender)}   list call ${ms(f['/app/tasks/ list'])} ${kb(f.listBytes)}`,
    );
    if (k > 0) {
      console.log(
        '        within each round: ' +
          screens.map((s) => `${s.split('/')[2]} ${ratioWithinRounds(f[`${s} rounds`], base[`${s} rounds`])}`).join('   '),
      );
    }
  });

  console.log(`\nhistory (100 open tasks, completed ones from before today)`);
  const histories = [0, HISTORY];
  const historySessions = [];
  for (const completed of histories) historySessions.push(await seed(serviceOrigin, db, { open: 100, completed }));
  const historyFigures = await measure(appOrigin, serviceOrigin, dist, historySessions, { toggle: false, screens: ['/app/tasks/'] });
  histories.forEach((completed, k) => {
    const f = historyFigures[k];
    console.log(
      `${String(completed).padStart(6)} completed: tasks first row ${ms(f['/app/tasks/'])} ` +
        `(${ratio(f['/app/tasks/'], historyFigures[0]['/app/tasks/'])})   list call ${ms(f['/app/tasks/ list'])} ${kb(f.listBytes)}` +
        (k > 0 ? `   within each round ${ratioWithinRounds(f['/app/tasks/ rounds'], historyFigures[0]['/app/tasks/ rounds'])}` : ''),
    );
  });

  const weight = openFigures[0].weight;
  console.log(`\nscript weight: the tasks screen loaded ${weight.files} scripts before its first row, ${kb(weight.bytes)} gzipped`);
}

main()
  .catch((err) => {
    console.error(err);
    process.exitCode = 1;
  })
  .finally(stopAll);
