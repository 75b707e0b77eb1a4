// The agent's cursor drawn inside a page: renderTamselCursor(phase, x, y)
// moves it to (x, y) in viewport pixels for "hover", "press" and "type" (the
// last two pulse), hides it for "suspend" and shows it again for "resume".
// It answers where it stands, as fractions of the viewport, or null before it
// has been placed. This text is run at the start of a function body.
function renderTamselCursor(phase, x, y) {
  var root = document.documentElement;
  if (!root) return null;
  var cursor = document.getElementById('tamsel-agent-cursor');
  if (!cursor) {
    cursor = document.createElement('div');
    cursor.id = 'tamsel-agent-cursor';
    cursor.setAttribute('aria-hidden', 'true');
    cursor.style.cssText = 'position:fixed;left:0;top:0;width:20px;height:24px;pointer-events:none;' +
      'z-index:2147483647;transition:transform .3s ease-out;will-change:transform;';
    var ns = 'http://www.w3.org/2000/svg';
    var svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 20 24');
    svg.setAttribute('width', '20');
    svg.setAttribute('height', '24');
    var arrow = document.createElementNS(ns, 'path');
    arrow.setAttribute('d', 'M2 1.5 L2 19 L6.8 14.6 L10 22 L13.2 20.6 L10.1 13.4 L16.5 13.4 Z');
    arrow.setAttribute('fill', '#2f6bff');
    arrow.setAttribute('stroke', '#ffffff');
    arrow.setAttribute('stroke-width', '1.6');
    arrow.setAttribute('stroke-linejoin', 'round');
    svg.appendChild(arrow);
    var ring = document.createElementNS(ns, 'circle');
    ring.setAttribute('cx', '2');
    ring.setAttribute('cy', '2');
    ring.setAttribute('r', '0');
    ring.setAttribute('fill', 'rgba(47,107,255,.35)');
    svg.style.overflow = 'visible';
    svg.insertBefore(ring, arrow);
    cursor.appendChild(svg);
    root.appendChild(cursor);
  }
  var data = cursor.dataset;
  var phases = data.phases ? data.phases.split(',') : [];
  phases.push(String(phase));
  data.phases = phases.slice(-32).join(',');

  function report() {
    if (data.x === undefined || data.y === undefined) return null;
    return { x: Number(data.x), y: Number(data.y), pulse: Number(data.pulseUntil || 0) > Date.now() };
  }

  if (phase === 'suspend') {
    cursor.style.visibility = 'hidden';
    return report();
  }
  if (phase === 'resume') {
    cursor.style.visibility = 'visible';
    return report();
  }
  var width = window.innerWidth || 1;
  var height = window.innerHeight || 1;
  if (typeof x === 'number' && typeof y === 'number' && isFinite(x) && isFinite(y)) {
    data.x = String(x / width);
    data.y = String(y / height);
    cursor.style.transform = 'translate(' + Math.round(x) + 'px,' + Math.round(y) + 'px)';
  }
  if (phase === 'press' || phase === 'type') {
    data.pulseUntil = String(Date.now() + 900);
    var circle = cursor.querySelector('circle');
    if (circle && circle.animate) {
      circle.animate([{ r: 0, opacity: 1 }, { r: 14, opacity: 0 }], { duration: 700, easing: 'ease-out' });
    }
  }
  cursor.style.visibility = 'visible';
  return report();
}
