// The press guard, in the extension's world of every frame from the start of
// its document, so that its capture listeners on window run before any of the
// page's. While the extension presses (a click, or a key that activates a
// control) the frame that holds the target lets the trusted press events
// through only when they reach the target and the target is what is drawn at
// the event's point; every other frame lets none through. Whatever the page
// put in the way gets no event and no default action (a click's activation, a
// form's submission). A document that begins during a press lets nothing
// through (press-fresh.js). Uses page-target.js and page-controls.js when armed.
// Run again as a script of its own, it keeps its state and listeners.

if (!self.tamselPressGuard) {
  self.tamselPressGuard = {press: null};
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'auxclick', 'dblclick', 'contextmenu',
    'touchstart', 'touchend', 'keydown', 'keypress', 'keyup'])
    window.addEventListener(type, (event) => tamselGuardEvent(event), true);
  // The parent names this frame with a token, so that the extension finds the frame drawn at a point.
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source === window.parent && window.parent !== window && data && typeof data.tamselFrameToken === 'string')
      self.tamselPressGuard.frameToken = data.tamselFrameToken;
  }, true);
}

function tamselFrameToken() {
  return self.tamselPressGuard.frameToken || '';
}

// Whether the event reached one of the targets: its innermost target is inside
// one, or is the host of a closed shadow tree that holds one.
function tamselPressReached(targets, event) {
  const path = event.composedPath();
  const first = path[0];
  if (!first || first.nodeType !== 1) return false;
  return targets.some((target) => path.indexOf(target) >= 0 || tamselInside(target, first) || tamselInside(first, target));
}

function tamselElementOf(node) {
  if (node && node.nodeType === 1) return node;
  if (node && node.nodeType === 9) return node.documentElement;
  return node && node.parentElement ? node.parentElement : null;
}

function tamselGuardEvent(event) {
  const press = self.tamselPressGuard.press;
  if (!press || !event.isTrusted) return;
  if (Date.now() > press.until) {
    self.tamselPressGuard.press = null;
    return;
  }
  const keyed = event.type.startsWith('key');
  if (keyed !== press.keyed && event.type !== 'click' && !press.fresh) return;
  let wrong = press.foiled;
  try {
    if (!wrong && !press.targets) wrong = press.fresh ? '按下时新载入的页面' : '页面中的另一个框架';
    if (!wrong && !tamselPressReached(press.targets, event)) wrong = tamselDescribeAt(tamselElementOf(event.composedPath()[0]));
    // A pointer's click is let through only after this press's own down (its pointerdown, or its
    // mousedown; a page's pointerdown listener may suppress the mouse events) reached the target here.
    // Chrome can send a press's down to another frame and make the click from an earlier down on
    // the target. (An access key clicks before its key down is dispatched.)
    if (!wrong && !press.keyed && event.type === 'click' && press.seen.indexOf('mousedown') < 0 &&
      press.seen.indexOf('pointerdown') < 0) {
      tamselStopEvent(event);
      return;
    }
    // A pointer's press must also hit the target where it is drawn now; a key's click has no point.
    if (!wrong && !press.keyed) {
      const drawn = tamselElementAt(event.clientX, event.clientY);
      if (!press.targets.some((target) => tamselInside(target, drawn))) wrong = tamselDescribeAt(drawn);
    }
  } catch (e) {
    wrong = wrong || '无法确认的元素';  // a check that cannot finish lets nothing through
  }
  if (!wrong) {
    if (press.seen.indexOf(event.type) < 0) press.seen.push(event.type);
    return;
  }
  // Once one event of the press is stopped, the rest of it is stopped too.
  press.foiled = wrong;
  tamselStopEvent(event);
}

function tamselStopEvent(event) {
  event.stopImmediatePropagation();
  event.preventDefault();
}

// Arms this frame for a press: at targets (elements) when given, else for
// none at all (another frame holds the target). A fresh press replaces the last.
function tamselArmPress(targets, keyed, ms) {
  self.tamselPressGuard.press = {targets: targets, keyed: !!keyed, until: Date.now() + (ms || 10000), seen: [], foiled: ''};
}

function tamselArmElsewhere(keyed, ms) {
  tamselArmPress(null, keyed, ms);
  return true;
}

// Ends the press and says what this frame saw: the event types that reached
// the target, what was pressed instead when something was stopped, and
// whether this document began during the press.
function tamselDisarmPress() {
  const press = self.tamselPressGuard.press;
  self.tamselPressGuard.press = null;
  if (!press) return {seen: [], foiled: '', expired: true};
  return {seen: press.seen, foiled: press.foiled, elsewhere: !press.targets, fresh: !!press.fresh};
}
