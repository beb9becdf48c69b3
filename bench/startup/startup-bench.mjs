// Starts the release host and the bare web-view floor (floor.c) alternately on the same UI bundle and prints
// for each the time from start to the page's first contentful paint and the summed proportional set size (PSS)
// of its process tree one second after that paint, as medians, with the ratios. Each round starts each
// program twice in a profile of its own: a first start in a fresh profile (the host copies its UI bundle to
// disk then), and a later start in that same profile, which is what every start after the first one is like.
// Usage (under a display and a session bus, see run):
//   node startup-bench.mjs --host BIN --floor BIN --dist DIR [--rounds N]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { median, ratioWithinRounds } from '../common/rounds.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).flatMap((arg, i, all) => (arg.startsWith('--') ? [[arg.slice(2), all[i + 1]]] : [])),
);
if (!args.host || !args.floor || !args.dist) {
  console.error('usage: startup-bench.mjs --host BIN --floor BIN --dist DIR [--rounds N]');
  process.exit(2);
}
const rounds = Math.max(1, Number(args.rounds ?? 7));
const script = join(here, 'first-paint.js');
const settleMs = 1000;
const launchTimeoutMs = 60_000;

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

function tree(root) {
  const pids = readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
  const children = new Map();
  for (const pid of pids) {
    const parent = parentOf(pid);
    children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const found = [];
  for (const queue = [root]; queue.length;) {
    const pid = queue.pop();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

function pssKb(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launch(command, profile) {
  const env = {
    ...process.env,
    HOME: profile,
    XDG_DATA_HOME: join(profile, 'data'),
    XDG_CONFIG_HOME: join(profile, 'config'),
    XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_STATE_HOME: join(profile, 'state'),
    TALLYWAY_TEST_PAGE_SCRIPT: script,
  };
  const started = Date.now();
  const child = spawn(command[0], command.slice(1), { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const paintedAt = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${command[0]}: no first paint in time`)), launchTimeoutMs);
      child.once('exit', () => reject(new Error(`${command[0]} exited before its first paint`)));
      createInterface({ input: child.stdout }).on('line', (line) => {
        if (!line.startsWith('page report: ')) return;
        const report = JSON.parse(line.slice('page report: '.length));
        clearTimeout(timer);
        resolve(report.timeOrigin + report.firstPaint);
      });
    });
    await sleep(settleMs);
    const pids = tree(child.pid);
    const pss = pids.reduce((sum, pid) => sum + pssKb(pid), 0);
    return { ms: paintedAt - started, pssMb: pss / 1024, processes: pids.length, pids };
  } finally {
    const pids = tree(child.pid);
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(5000)]);
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }
}

const subjects = {
  host: [args.host],
  floor: [args.floor, args.dist, script],
};
const starts = ['first', 'later'];
const results = Object.fromEntries(starts.map((start) => [start, { host: [], floor: [] }]));
// One warm-up round (fonts and shared libraries into the page cache), then alternately, swapping which goes
// first each round.
for (let round = -1; round < rounds; ++round) {
  const order = round % 2 === 0 ? ['host', 'floor'] : ['floor', 'host'];
  for (const name of order) {
    const profile = mkdtempSync(join(tmpdir(), 'startup-bench-'));
    try {
      for (const start of starts) {
        const result = await launch(subjects[name], profile);
        if (round >= 0) results[start][name].push(result);
      }
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  }
}
const summary = (list) => ({ ms: median(list.map((r) => r.ms)), pss: median(list.map((r) => r.pssMb)) });
const line = (name, r, n) =>
  `    ${name.padEnd(26)} ${r.ms.toFixed(0).padStart(6)} ms   PSS ${r.pss.toFixed(1).padStart(6)} MB (${n} processes)`;
console.log(`start -> first paint and PSS, median of ${rounds} alternate rounds`);
for (const start of starts) {
  const host = summary(results[start].host);
  const floor = summary(results[start].floor);
  console.log(start === 'first' ? '  first start (fresh profile)' : '  later start (the same profile again)');
  console.log(line('release host', host, results[start].host[0].processes));
  console.log(line('bare WebKitGTK window', floor, results[start].floor[0].processes));
  console.log(
    `    ratio host/floor: time ${(host.ms / floor.ms).toFixed(2)}, PSS ${(host.pss / floor.pss).toFixed(2)}`,
  );
  const times = (name) => results[start][name].map((r) => r.ms);
  console.log(`    host/floor within each round: ${ratioWithinRounds(times('host'), times('floor'))}`);
}
console.log(
  `  load average ${loadavg()
    .map((v) => v.toFixed(2))
    .join(' ')}`,
);
