// Reads the suite's service database with the sqlite3 shell, to check what reached the service where no call
// answers it back (feedback). Read-only; the service keeps it in WAL mode, so reading beside it is safe.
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
