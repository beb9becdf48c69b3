import { hostBridgeObject } from './hostBridgeObject';

/** Runs a host command; rejects with the host's error string. */
export function invokeHostCommand(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  return hostBridgeObject().invoke(cmd, args);
}
