// Reports the page's first contentful paint once it has happened, with the time origin it counts from.
new PerformanceObserver((list, observer) => {
  const paint = list.getEntries().find((entry) => entry.name === 'first-contentful-paint');
  if (!paint) return;
  observer.disconnect();
  window.webkit.messageHandlers.tallywayTestReport.postMessage({
    href: location.href,
    timeOrigin: performance.timeOrigin,
    firstPaint: paint.startTime,
  });
}).observe({ type: 'paint', buffered: true });
