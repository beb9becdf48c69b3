// Summaries shared by the JavaScript benchmarks, which measure in rounds.

export const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q + 0.5)];
export const median = (values) => quantile(values, 0.5);

/**
 * The ratio of each round's value to the same round's base value, as "median (middle half)". Values of one
 * round lie close together in time, so the ratio leaves out how the machine's speed drifts between rounds,
 * and its spread shows how far one run's ratio of medians can be trusted.
 */
export function ratioWithinRounds(values, baseValues) {
  const ratios = values.map((value, i) => value / baseValues[i]);
  const fixed = (q) => quantile(ratios, q).toFixed(2);
  return `${fixed(0.5)}x (${fixed(0.25)}-${fixed(0.75)})`;
}
