// The press guard, in the extension's world of every frame from the start of
// its document, so that its capture listeners on window run before any of the
// page's. While the extension presses (a click, or a key that activates a
// control) the frame that holds the target lets the trusted press events
// through only when they reach the target and the target is what is drawn at
// the event's point; every other frame lets none through. A key's own events
// may reach the focused element, but what it activates (a click, a form's
// submission) must be its target. Whatever the page
// put in the way gets no event and no default action (a click's activation, a
// form's submission). A document that begins during a press lets nothing
// through (press-fresh.js). Uses page-target.js and page-controls.js when armed.
// Run again as a script of its own, it keeps its state and puts back the
// listeners a document.open() took away.

if (!self.tamselPressGuard) {
  self.tamselPressGuard = {press: null, guard: (event) => tamselGuardEvent(event), named: (event) => tamselNamed(event),
    typed: (event) => tamselGuardTyped(event)};
}
tamselListen();

// The listeners on window; adding one that is there changes nothing.
function tamselListen() {
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'auxclick', 'dblclick', 'contextmenu',
    'touchstart', 'touchend', 'keydown', 'keypress', 'keyup', 'submit'])
    window.addEventListener(type, self.tamselPressGuard.guard, true);
  for (const type of ['beforeinput', 'textInput', 'paste', 'input', 'focusout'])
    window.addEventListener(type, self.tamselPressGuard.typed, true);
  window.addEventListener('message', self.tamselPressGuard.named, true);
}

// The parent names this frame with a token, so that the extension finds the frame drawn at a point.
function tamselNamed(event) {
  const data = event.data;
  if (event.source === window.parent && window.parent !== window && data && typeof data.tamselFrameToken === 'string')
    self.tamselPressGuard.frameToken = data.tamselFrameToken;
}

function tamselFrameToken() {
  return self.tamselPressGuard.frameToken || '';
}

// Whether the event reached one of the targets: its innermost target is inside
// one, with no other control on its way there (page-target.js), or holds one
// and is no other control (the host of a closed shadow tree that holds one is none).
function tamselPressReached(targets, event) {
  const path = event.composedPath();
  const first = path[0];
  if (!first || first.nodeType !== 1) return false;
  return targets.some((target) => {
    const at = path.indexOf(target);
    if (at >= 0) return !path.slice(0, at).some((node) => tamselOtherPressable(target, node));
    return tamselPressesOnly(target, first) ||
      (tamselInside(first, target) && (tamselHostHolding(first, target) || !tamselOtherPressable(target, first)));
  });
}

// Whether host holds node in its shadow tree, or in one nested inside it.
function tamselHostHolding(host, node) {
  for (let root = node.getRootNode(); root.nodeType === 11 && root.host; root = root.host.getRootNode())
    if (root.host === host) return true;
  return false;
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
    tamselEndPress();
    return;
  }
  const keyed = event.type.startsWith('key');
  const submit = event.type === 'submit';
  if (press.typing !== undefined && (keyed || submit)) {
    tamselGuardTyped(event);
    return;
  }
  // A pointer's press is judged by its click; a key's by what it submits too.
  if (submit ? !press.keyed : keyed !== press.keyed && event.type !== 'click') {
    if (!press.fresh) return;
  }
  let wrong = press.foiled;
  try {
    // A document that began during the press takes none of it, however it was armed since.
    if (!wrong && (!press.targets || press.fresh)) wrong = press.fresh ? '按下时新载入的页面' : '页面中的另一个框架';
    // A page that changed its address during the press (history.pushState and the like) shows
    // another page in the same document: the rest of the press was not judged there.
    if (!wrong && location.href !== press.href) {
      press.moved = location.href;
      wrong = '按下时换到的页面';
    }
    if (!wrong && submit) {
      if ((press.forms || []).indexOf(event.target) < 0) wrong = tamselDescribeAt(tamselElementOf(event.target));
    } else if (!wrong && !tamselPressReached(keyed && press.keyTargets ? press.keyTargets : press.targets, event)) {
      wrong = tamselDescribeAt(tamselElementOf(event.composedPath()[0]));
    }
    if (!wrong && keyed && press.recheck) wrong = press.recheck(event);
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
    if (!wrong && !press.keyed && !submit) {
      const drawn = tamselElementAt(event.clientX, event.clientY);
      if (!press.targets.some((target) => tamselPressesOnly(target, drawn))) wrong = tamselDescribeAt(drawn);
    }
  } catch (e) {
    wrong = wrong || '无法确认的元素';  // a check that cannot finish lets nothing through
  }
  if (!wrong) {
    if (keyed) press.current = event;
    if (press.seen.indexOf(event.type) < 0) press.seen.push(event.type);
    return;
  }
  // Once one event of the press is stopped, the rest of it is stopped too.
  press.foiled = wrong;
  tamselStopEvent(event);
}

// While a key that only types is pressed (or Enter or Space, which act
// where their keypress goes, press.holdFocus), its key events, the text it puts
// in (its beforeinput, textInput and paste) and the focus are watched in the
// frame of the field it types into (press.typing): each must reach the field,
// its keydown while the field has the focus, and a focus that leaves it
// during the keydown makes the key do nothing (the browser puts the text of a
// keypress or beforeinput where that event went). Every other frame lets no
// text of any key in.
// Once one is stopped, the rest is stopped too. Text that landed is never
// taken back; a focus move after it (a form that goes on to its next field)
// is only noted. A typing key's keyup and what the page submits are its own.
function tamselGuardTyped(event) {
  const press = self.tamselPressGuard.press;
  if (!press || !press.keyed || !event.isTrusted || event.type === 'keyup' || event.type === 'submit') return;
  if (Date.now() > press.until) {
    tamselEndPress();
    return;
  }
  const field = press.typing || null;
  // The focus leaving the frame a key is sent into is timed: a key sent after it went elsewhere.
  if (event.type === 'focusout' && press.heldFrame) {
    if (!press.frameLeft && event.composedPath()[0] === press.heldFrame) press.frameLeft = performance.timeOrigin + performance.now();
    return;
  }
  if (event.type === 'focusout') {
    // Enter and Space act where their keypress goes, which this document's guard no longer sees once
    // the focus left it (for a frame, another window): it must not leave during the keydown. A move
    // inside the document is judged when the keypress comes.
    const held = field || (press.holdFocus && press.keyTargets && tamselFocusLeavesDocument(event) ? press.keyTargets[0] : null);
    if (!held || press.lastFocusOut === event || !tamselTypedInto(held, event)) return;
    press.lastFocusOut = event;
    press.left = true;
    // A listener moved the focus while the key's keydown is still on its way: what it does by default
    // (Tab's move, the text or deletion that follows) would start from where the focus went, which is
    // named once it is there.
    const current = press.current;
    if (current && current.type === 'keydown' && current.eventPhase !== Event.NONE && !press.foiled) {
      press.foiled = '焦点移到的位置';
      press.movedAway = true;
      current.preventDefault();
    }
    return;
  }
  if (event.type === 'input') {
    if (field && tamselTypedInto(field, event) && !press.foiled) press.landed = true;
    return;
  }
  // A key that acts on a control takes no text where it may act.
  if (!field && press.targets && !press.fresh) return;
  let wrong = press.foiled;
  try {
    if (!wrong && press.fresh) wrong = '按下时新载入的页面';
    if (!wrong && !field) wrong = '页面中另一个框架里的' + tamselFocusNow();
    // The browser sends the text where its events go, and what a keydown does where the focus is.
    if (!wrong && (!tamselTypedInto(field, event) || (event.type === 'keydown' && tamselFocusedElement() !== field)))
      wrong = tamselFocusNow();
  } catch (e) {
    wrong = wrong || '无法确认的元素';
  }
  if (wrong) {
    press.foiled = wrong;
    tamselStopEvent(event);
    return;
  }
  press.current = event;
  if (press.seen.indexOf(event.type) < 0) press.seen.push(event.type);
}

// Whether a focusout takes the focus out of this document: to no element
// here, to a frame, or to a shadow host holding one.
function tamselFocusLeavesDocument(event) {
  const to = event.relatedTarget;
  if (!to || to.nodeType !== 1) return true;
  const frames = 'iframe,frame,embed,object,fencedframe';
  if (to.matches(frames)) return true;
  const root = tamselShadowRoot(to);
  return !!(root && root.querySelector(frames));
}

// Whether the event's innermost target the extension may see is the field,
// inside it, or the host of a closed shadow tree that holds it.
function tamselTypedInto(field, event) {
  const first = event.composedPath()[0];
  if (!first || first.nodeType !== 1) return false;
  if (tamselInside(field, first)) return true;
  // A closed shadow tree hides which of its elements the event went to: the one with the focus.
  return tamselHostHolding(first, field) && (event.type === 'focusout' || tamselFocusedElement() === field);
}

// A focus moving inside a shadow tree is heard only there: the typing guard
// listens on each shadow root that holds the field for the press's time.
function tamselWatchRoots(press, field) {
  press.roots = [];
  for (let root = field.getRootNode(); root.nodeType === 11 && root.host; root = root.host.getRootNode()) {
    root.addEventListener('focusout', self.tamselPressGuard.typed, true);
    press.roots.push(root);
  }
}

// Where the focus is in this document, as a reply names it.
function tamselFocusNow() {
  const focused = tamselFocusedElement();
  return tamselPageItself(focused) ? '页面本身' : tamselDescribeAt(focused);
}

function tamselStopEvent(event) {
  event.stopImmediatePropagation();
  event.preventDefault();
}

// Arms this frame for a press: at targets (elements) when given, else for
// none at all (another frame holds the target); a pointer's press at point
// ({x, y} in this frame's viewport). A key's press may name in key the
// elements its own events may reach (keyTargets), the forms it may submit
// (forms) and a check of each of its events (recheck: '' or what it presses
// instead). A fresh press replaces the last, keeping the mark of a document
// that began during a press.
function tamselArmPress(targets, keyed, ms, point, key) {
  const last = self.tamselPressGuard.press;
  const fresh = !!(last && last.fresh && Date.now() <= last.until);
  tamselEndPress();
  const press = {targets: targets, keyed: !!keyed, until: Date.now() + (ms || 10000), seen: [], foiled: '', kept: [],
    point: point || null, keyTargets: key && key.keyTargets, forms: key && key.forms, recheck: key && key.recheck,
    holdFocus: !!(key && key.holdFocus), fresh: fresh, href: location.href};
  if (key && key.typing !== undefined) press.typing = key.typing;
  if (key && key.typing) tamselWatchRoots(press, key.typing);
  else if (press.holdFocus && press.keyTargets && press.keyTargets[0]) tamselWatchRoots(press, press.keyTargets[0]);
  self.tamselPressGuard.press = press;
  tamselWatchFrames(press);
}

// A frame put into this document during the press holds a document newer
// than the arming: it is made inert (out of the hit test and the focus) until
// the press ends. In the target's frame, before the press's click, one drawn
// over the press's point or holding the focus stops the press, and so does
// the document opened anew (its listeners are put back at once).
function tamselWatchFrames(press) {
  if (typeof MutationObserver !== 'function') return;
  press.watch = new MutationObserver((records) => {
    if (self.tamselPressGuard.press !== press) return;
    for (const record of records) {
      if (record.target === document && Array.prototype.some.call(record.removedNodes, (node) => node.nodeType === 1)) {
        tamselListen();
        if (press.targets && press.seen.indexOf('click') < 0) {
          press.foiled = press.foiled || '按下时新载入的页面';
          press.framed = true;
        }
      }
      for (const node of record.addedNodes) {
        if (!node || node.nodeType !== 1) continue;
        const frames = /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(node.tagName) ? [node]
          : Array.from(node.querySelectorAll('iframe,frame,embed,object,fencedframe'));
        for (const frame of frames) {
          const box = frame.getBoundingClientRect();
          const over = press.point ? press.point.x >= box.left && press.point.x < box.right && press.point.y >= box.top &&
            press.point.y < box.bottom : frame === document.activeElement;
          press.kept.push({frame: frame, inert: frame.inert});
          frame.inert = true;
          if (over && press.targets && press.seen.indexOf('click') < 0) {
            press.foiled = press.foiled || '按下时新载入的页面';
            press.framed = true;
          }
        }
      }
    }
  });
  press.watch.observe(document, {childList: true, subtree: true});
}

// Forgets the press, giving back what it made inert.
function tamselEndPress() {
  const press = self.tamselPressGuard.press;
  self.tamselPressGuard.press = null;
  if (!press) return;
  if (press.watch) press.watch.disconnect();
  for (const root of press.roots || []) root.removeEventListener('focusout', self.tamselPressGuard.typed, true);
  for (const kept of press.kept || []) kept.frame.inert = kept.inert;
}

// Watches, for the press's time, the focus leaving frame, a frame element of
// this document no script of ours may enter, that holds the focus.
function tamselHoldFrame(press, frame) {
  press.heldFrame = frame;
  tamselWatchRoots(press, frame);
}

// Arms this frame to let no press through; for a key that types, no text either.
function tamselArmElsewhere(keyed, ms, typing) {
  tamselArmPress(null, keyed, ms, null, typing ? {typing: null} : null);
  return true;
}

// Ends the press and says what this frame saw: the event types that reached
// the target, what was pressed instead when something was stopped, and
// whether this document began during the press.
function tamselDisarmPress() {
  const press = self.tamselPressGuard.press;
  tamselEndPress();
  if (!press) return {seen: [], foiled: '', expired: true};
  const report = {seen: press.seen, foiled: press.foiled, elsewhere: !press.targets, fresh: !!press.fresh || !!press.framed};
  if (press.moved) report.moved = press.moved;
  if (press.heldFrame) {
    report.frameLeft = press.frameLeft || 0;
    report.frameHeld = tamselFocusedElement() === press.heldFrame;
  }
  if (press.typing) {
    report.landed = !!press.landed;
    const left = tamselFocusLeft(press.typing);
    if (left) report.left = left;
    if (press.movedAway) report.foiled = report.left || report.foiled;
  } else if (press.movedAway) {
    report.movedAway = true;
    report.foiled = tamselFocusLeft(press.keyTargets[0]) || report.foiled;
  }
  return report;
}

// Where the focus is once it left field (a rich editor's focus may stay
// inside it), as a reply names it: '' while field has it.
function tamselFocusLeft(field) {
  try {
    const focused = tamselFocusedElement();
    if (focused === field || (field.isContentEditable && focused && focused.nodeType === 1 &&
      ((focused.isContentEditable && tamselInside(focused, field)) || tamselInside(field, focused))))
      return '';
    const framed = /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(focused ? focused.tagName : '') ||
      (tamselPageItself(focused) && !document.hasFocus());
    return framed ? '页面中的另一个框架' : tamselFocusNow();
  } catch (e) {
    return '无法确认的元素';
  }
}
