import { hostBridgeObject } from './hostBridgeObject';

/** Listens to a host event by name; resolves with the function that stops listening. */
export function listenHostEvent(event: string, callback: (payload: unknown) => void): Promise<() => void> {
  return hostBridgeObject().listen(event, callback);
}
