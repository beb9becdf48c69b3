// Where the desktop host puts its bridge object: it injects it at document start under two global names
// (either one marks the host):
//   window.__TALLYWAY_HOST__ / window.__TALLYWAY_INTERNALS__
//     invoke(cmd: string, args: object) => Promise<unknown>      rejects with the host's error string
//     listen(event: string, cb: (payload) => void) => Promise<() => void>
// Kept apart so that both the bridge's entry points and its lazily loaded transport read the names here.

export const HOST_BRIDGE_GLOBALS = ['__TALLYWAY_HOST__', '__TALLYWAY_INTERNALS__'] as const;
