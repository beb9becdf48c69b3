import { HOST_BRIDGE_GLOBALS } from './hostBridgeGlobals';

export interface HostBridgeObject {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
}

/** The bridge the host injected, under whichever of its names is present. */
export function hostBridgeObject(): HostBridgeObject {
  const globals = window as unknown as Record<string, HostBridgeObject | undefined>;
  for (const name of HOST_BRIDGE_GLOBALS) {
    const bridge = globals[name];
    if (bridge) return bridge;
  }
  throw new Error('host bridge is not available');
}
