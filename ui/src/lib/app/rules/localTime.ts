// The user's local time as the service needs it.

/**
 * The local offset from UTC in minutes, east positive (480 for UTC+8): the negation of the platform's offset,
 * which counts minutes behind UTC. Taken at each call, since the offset changes with daylight saving.
 */
export function getTzOffsetMinutes(at: Date = new Date()): number {
  return -at.getTimezoneOffset();
}
