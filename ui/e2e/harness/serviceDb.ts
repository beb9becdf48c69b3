// The suite's service database through the sqlite3 shell: read to check what reached the service where no call
// answers it back (feedback), changed only to set up what no call may (a focus session begun earlier). The
// service keeps it in WAL mode, so the shell works beside it, waiting for the service's writer when it must.
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { E2E_TMP } from './paths';

function serviceDbPath(): string {
  const found = readdirSync(E2E_TMP).filter((name) => /^service-\d+\.db$/.test(name));
  if (found.length !== 1) throw new Error(`expected one service database in ${E2E_TMP}, found ${found.length}`);
  return path.join(E2E_TMP, found[0]);
}

/** The rows of a query as objects; values go into the SQL text, so pass only numbers the test made. */
export function queryServiceDb(sql: string): Record<string, unknown>[] {
  const out = execFileSync('sqlite3', ['-readonly', '-json', serviceDbPath(), sql], { encoding: 'utf8' });
  return out.trim() === '' ? [] : JSON.parse(out);
}

/** Runs one changing statement; values go into the SQL text, so pass only numbers and ids the test checked. */
export function changeServiceDb(sql: string): void {
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', serviceDbPath(), sql], { encoding: 'utf8' });
}
