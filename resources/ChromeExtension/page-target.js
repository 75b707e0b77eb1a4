// What the extension checks in a page right before it acts: the element drawn
// at a point (through shadow roots) against the control it means to press,
// and the field that holds the keyboard focus (through shadow roots and
// same-origin frames). Uses page-controls.js; runs in the extension's world.

function tamselShadowRoot(el) {
  try {
    if (chrome.dom && chrome.dom.openOrClosedShadowRoot) return chrome.dom.openOrClosedShadowRoot(el) || null;
  } catch (e) {
    // not an element that can hold one
  }
  return el.shadowRoot || null;
}

// The innermost element drawn at (x, y) in viewport pixels, or null.
function tamselElementAt(x, y) {
  let at = document.elementFromPoint(x, y);
  for (let depth = 0; at && depth < 50; depth++) {
    const root = tamselShadowRoot(at);
    const inner = root ? root.elementFromPoint(x, y) : null;
    if (!inner || inner === at) break;
    at = inner;
  }
  return at;
}

function tamselComposedParent(node) {
  if (node.parentNode && node.parentNode.nodeType === 11 && node.parentNode.host) return node.parentNode.host;
  return node.parentNode;
}

// Whether node is control or drawn inside it, shadow trees included, or
// inside a label of the control (a press there presses the control).
function tamselInside(control, node) {
  for (let at = node; at; at = tamselComposedParent(at))
    if (at === control || (at.tagName === 'LABEL' && at.control === control)) return true;
  return false;
}

// The elements a press activates on their own.
var tamselPressableSelector = 'a[href],area[href],button,input,select,textarea,summary,[role=button],[role=link],' +
  '[role=checkbox],[role=radio],[role=switch],[role=menuitem],[role=tab],[role=option]';

// Whether at is a control other than target that a press there would press:
// one in target's own shadow tree is target's, and so is the control of a
// label that is target.
function tamselOtherPressable(target, at) {
  if (at === target || at.nodeType !== 1 || !at.matches(tamselPressableSelector)) return false;
  if (target.tagName === 'LABEL' && target.control === at) return false;
  const root = at.getRootNode();
  return !(root.nodeType === 11 && root.host === target);
}

// The control, other than target, between node and target (node drawn inside
// target), which a press at node would press instead; null when there is none.
function tamselControlBetween(target, node) {
  for (let at = node; at && at !== target; at = tamselComposedParent(at)) {
    if (at.tagName === 'LABEL' && at.control === target) return null;
    if (tamselOtherPressable(target, at)) return at;
  }
  return null;
}

// Whether a press at node presses control and nothing else.
function tamselPressesOnly(control, node) {
  return tamselInside(control, node) && !tamselControlBetween(control, node);
}

// The control at el, or the element itself, as the reply names it.
function tamselDescribeAt(el) {
  if (!el) return '页面空白处';
  for (let at = el; at && at.nodeType === 1; at = tamselComposedParent(at)) {
    const drawing = at.tagName === 'LABEL' && tamselDrawnLabel(at.control) === at;
    if (!drawing && !at.matches(tamselExtendedSelector)) continue;
    const described = tamselDescribeControl(at, true);
    if (described && described.label)
      return described.kind + '「' + described.label + '」' + (described.visible ? '（页面显示「' + described.visible + '」）' : '');
  }
  const tag = el.tagName.toLowerCase();
  // The text as the page draws it, so that a word split by an invisible run reads whole.
  const text = tamselDrawnText(el).replace(/\s+/g, ' ').trim().slice(0, 60);
  if (text) return '<' + tag + '> 元素「' + text + '」';
  const picture = tamselPictureLine(el, '');
  return '没有文字的 <' + tag + '> 元素' + (picture ? '，' + picture : '');
}

function tamselCenter(el) {
  const box = el.getBoundingClientRect();
  return {x: box.left + box.width / 2, y: box.top + box.height / 2};
}

// The control preview: what tamselActOnControl names, and, when its middle
// is in view and no point of it is free to press, what is drawn there.
function tamselPreviewControl(id) {
  const answer = tamselActOnControl(id, null, false, '', true, false);
  if (!answer) return null;
  const found = tamselControl(id, null);
  const at = tamselCenter(found.element);
  if (at.x >= 0 && at.y >= 0 && at.x < innerWidth && at.y < innerHeight) {
    // A press goes to a point of the control that nothing covers, when it has one.
    const free = tamselFreePoint(found.element);
    if (free.first) answer.target += '\n该位置当前显示：' + tamselDescribeAt(free.first);
  }
  return answer;
}

// Right before a press at (x, y): {ok} when the control id is still the one
// listed and is what is drawn there, {stale} when it changed, else {there}
// naming what is drawn at the point.
function tamselCheckPoint(id, x, y) {
  const found = tamselControl(id, null);
  if (!found) return {stale: true};
  const drawn = tamselElementAt(x, y);
  if (tamselPressesOnly(found.element, drawn)) return {ok: true};
  return {there: tamselDescribeAt(drawn)};
}

// The focused field of this frame's document, followed into shadow roots and
// same-origin frames: {focus: whether this document has the focus, kind: its
// tamselFieldKind, opaque: whether the focus is in a frame this document
// cannot look into}.
function tamselFocusedField() {
  let el = document.activeElement;
  let opaque = false;
  for (let depth = 0; el && depth < 50; depth++) {
    const root = tamselShadowRoot(el);
    if (root && root.activeElement) { el = root.activeElement; continue; }
    if (el.tagName === 'IFRAME' || el.tagName === 'FRAME') {
      let inner = null;
      try {
        inner = el.contentDocument ? el.contentDocument.activeElement : null;
      } catch (e) {
        inner = null;  // another origin's frame answers for itself
      }
      if (inner && inner !== el) { el = inner; continue; }
      opaque = true;
    }
    break;
  }
  return {focus: document.hasFocus(), kind: tamselTypedKind(el), opaque: opaque};
}

// The tamselFieldKind of what typing into el changes: inside a rich-text
// editor the editing host is the field.
function tamselTypedKind(el) {
  let kind = tamselFieldKind(el);
  for (let at = el; !kind && at && at.nodeType === 1 && at.isContentEditable; at = tamselComposedParent(at))
    kind = tamselFieldKind(at);
  return kind;
}

// Where a key that types goes in this frame: {frame: a token} when the focus
// is in a frame drawn here (tamselNameFrame), else {target} naming the
// focused element as a reply does.
function tamselTypingTarget() {
  const focused = tamselFocusedElement();
  if (focused && /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(focused.tagName))
    return {frame: tamselNameFrame(focused), held: tamselKeepFrame(focused)};
  return {target: tamselPageItself(focused) ? '页面本身' : tamselDescribeAt(focused)};
}

// Arms the press guard for a key that types into the focused element, when
// that is still what was named (expected): {ok}, or {changed} naming where
// the focus is now. A key that changes text (typing) is refused in a
// credential or account field.
function tamselArmTyping(expected, typing) {
  const found = tamselTypingTarget();
  if (found.frame !== undefined) return {changed: '页面中的另一个框架'};
  if (found.target !== expected) return {changed: found.target};
  const field = tamselFocusedElement();
  const kind = typing ? tamselTypedKind(field) : null;
  if (kind === 'credential') throw new Error(tamselCredentialRefusal);
  if (kind === 'account') throw new Error(tamselAccountRefusal);
  tamselArmPress([], true, 0, null, {keyTargets: [field], typing: field});
  return {ok: true};
}

// How a press preview names a listed control: 类型「label」, what the page
// draws on it when that differs, and a link's address.
function tamselTargetText(entry) {
  let target = entry.kind + '「' + entry.label + '」';
  if (entry.visible) target += '\n页面显示「' + entry.visible + '」';
  if (entry.href) target += '\n' + entry.href;
  return target;
}

// A listed control as a press names it: tamselTargetText and what a picture
// of el says or where it is drawn (tamselPictureLine).
function tamselControlText(el, entry) {
  const picture = tamselPictureLine(el, entry.label);
  return tamselTargetText(entry) + (picture ? '\n' + picture : '');
}

// Whether two such names name the same: where a picture is drawn moves with the page.
function tamselSameTarget(a, b) {
  const place = /图形区域( \([^)]*\)|（[^）]*）)/g;
  return String(a).replace(place, '图形区域') === String(b).replace(place, '图形区域');
}

// The control that a press at el presses: el or the nearest control around
// it, shadow trees included; el itself when none is.
function tamselControlAround(el) {
  for (let at = el; at && at.nodeType === 1; at = tamselComposedParent(at)) {
    // A hidden check box's label that draws it stands for it.
    if (at.tagName === 'LABEL' && at.control) return tamselDrawnLabel(at.control) === at ? at : at.control;
    if (!at.matches(tamselExtendedSelector)) continue;
    const described = tamselDescribeControl(at, true);
    if (described && described.label) return at;
  }
  return el;
}

function tamselPressText(el) {
  if (!el) return '页面空白处';
  const drawing = el.tagName === 'LABEL' && tamselDrawnLabel(el.control) === el;
  const described = drawing || el.matches(tamselExtendedSelector) ? tamselDescribeControl(el, true) : null;
  if (!described || !described.label) return tamselDescribeAt(el);
  return tamselControlText(el, described);
}

// What a press at (x, y) of this frame presses: {target, element} or, when a
// frame is drawn there, {frame, x, y}: a token the frame's press guard keeps
// when its parent sends it (press-guard.js), or '' for a frame that takes no
// messages, and the point in that frame's pixels.
function tamselPointTarget(x, y) {
  const drawn = tamselElementAt(x, y);
  if (drawn && /^(IFRAME|FRAME|EMBED|OBJECT)$/.test(drawn.tagName)) {
    const token = tamselNameFrame(drawn);
    const box = drawn.getBoundingClientRect();
    const style = getComputedStyle(drawn);
    return {frame: token, element: drawn, x: x - box.left - drawn.clientLeft - parseFloat(style.paddingLeft || '0'),
      y: y - box.top - drawn.clientTop - parseFloat(style.paddingTop || '0')};
  }
  const element = drawn ? tamselControlAround(drawn) : null;
  return {target: tamselPressText(element), element: element};
}

function tamselPreviewPoint(x, y) {
  const found = tamselPointTarget(x, y);
  if (found.frame !== undefined) return {frame: found.frame, held: tamselKeepFrame(found.element), x: found.x, y: found.y};
  if (found.element) renderTamselCursor('hover', x, y);
  return {target: found.target};
}

// Checks the control id against what is drawn at (x, y) and, in the same
// moment, arms the press guard for it: {ok}, {stale} or {there}.
function tamselArmControlPress(id, x, y, expected) {
  const check = tamselCheckPoint(id, x, y);
  if (check.ok && expected) {
    // The same node with another text is judged again before it is pressed.
    const found = tamselControl(id, null);
    const now = tamselControlText(found.element, found.now);
    if (!tamselSameTarget(now, expected)) return {changed: now};
  }
  if (check.ok) {
    const found = tamselControl(id, null);
    tamselArmPress([found.element], false, 0, {x: x, y: y});
    check.target = tamselControlText(found.element, found.now);
  }
  return check;
}

// Arms the press guard for what a press at (x, y) presses, when that is still
// what the preview named: {ok} or {changed: what it is now}.
function tamselArmPointPress(x, y, expected) {
  const found = tamselPointTarget(x, y);
  if (found.frame !== undefined) return {changed: '页面中的另一个框架'};
  if (expected && found.target !== expected) return {changed: found.target};
  if (!found.element) return {changed: found.target};
  tamselArmPress([found.element], false, 0, {x: x, y: y});
  return {ok: true};
}

// The element that has this document's focus, followed into shadow roots.
function tamselFocusedElement() {
  let focused = document.activeElement;
  for (let depth = 0; focused && depth < 50; depth++) {
    const root = tamselShadowRoot(focused);
    if (!root || !root.activeElement) break;
    focused = root.activeElement;
  }
  return focused;
}

// A token for the frame element el, which the frame's press guard keeps when
// its parent sends it (press-guard.js); '' for a frame that takes no messages.
function tamselNameFrame(el) {
  if (!el.contentWindow) return '';
  const token = 'f' + crypto.getRandomValues(new Uint32Array(4)).join('-');
  el.contentWindow.postMessage({tamselFrameToken: token}, '*');
  return token;
}

// The frame elements a key was judged to go into, by a token of their own:
// token -> element, the latest 32.
var tamselKeptFrames = tamselKeptFrames || new Map();

function tamselKeepFrame(el) {
  const token = 'k' + crypto.getRandomValues(new Uint32Array(4)).join('-');
  tamselKeptFrames.set(token, el);
  if (tamselKeptFrames.size > 32) tamselKeptFrames.delete(tamselKeptFrames.keys().next().value);
  return token;
}

// Arms this frame for a key sent into the frame element kept as token (one
// no script of ours may enter), while that element still holds the focus:
// {ok}, else {moved} naming where the focus is. The press guard lets none of
// the key in here (for a key that types, no text either) and notes when the
// focus leaves that element during the key.
function tamselArmFrameFocus(token, typing) {
  const held = tamselFrameFocused(token);
  if (!held.ok) return held;
  tamselArmElsewhere(true, 0, typing);
  tamselHoldFrame(self.tamselPressGuard.press, tamselKeptFrames.get(token));
  return {ok: true};
}

// Whether the frame element kept as token holds this document's focus: {ok},
// else {moved} naming where the focus is.
function tamselFrameFocused(token) {
  const frame = tamselKeptFrames.get(token);
  const focused = tamselFocusedElement();
  if (frame && focused === frame) return {ok: true};
  const framed = focused && /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(focused.tagName);
  return {moved: framed ? '页面中的另一个框架' : !document.hasFocus() && tamselPageItself(focused) ? '页面之外' : tamselFocusNow()};
}

// Whether the frame element kept as token is what is drawn at (x, y) of
// this frame, as a press there lands: {ok}, else {there} naming what is.
function tamselFrameDrawnAt(token, x, y) {
  const frame = tamselKeptFrames.get(token);
  const drawn = tamselElementAt(x, y);
  if (frame && drawn === frame) return {ok: true};
  if (drawn && /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(drawn.tagName)) return {there: '页面中的另一个框架'};
  return {there: tamselDescribeAt(drawn)};
}

// Whether a space typed into el is text: a field that takes typing.
function tamselTakesText(el) {
  if (el.isContentEditable || el.tagName === 'TEXTAREA') return true;
  return el.tagName === 'INPUT' &&
    ['button', 'submit', 'reset', 'checkbox', 'radio', 'image', 'file', 'color', 'range'].indexOf(String(el.type).toLowerCase()) < 0;
}

// Brings the control id where nothing covers it, for a press from outside
// the page: scrolled to the middle of the viewport, then the first point of
// its boxes free to press it (tamselFreePoint). {target, x, y} there, or
// {target, covered: what is drawn over it}; {changed} when expected is given
// and its text is no longer that; null when it is gone.
function tamselPlaceControl(id, expected) {
  const found = tamselControl(id, null);
  if (!found) return null;
  const target = tamselControlText(found.element, found.now);
  if (expected && !tamselSameTarget(target, expected)) return {changed: target};
  const el = found.element;
  el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
  const free = tamselFreePoint(el);
  if (free.first !== undefined) return {target: target, covered: free.first ? tamselDescribeAt(free.first) : ''};
  renderTamselCursor('press', free.x, free.y);
  return {target: target, x: free.x, y: free.y};
}

// The first point of el's boxes in the viewport (its middle first) at which
// a press presses el and nothing else: {x, y}; else {first: what is drawn
// at the first point tried, null when none is in view}.
function tamselFreePoint(el) {
  const boxes = Array.prototype.filter.call(el.getClientRects(), (b) => b.width >= 1 && b.height >= 1);
  let first = null;
  for (const box of boxes) {
    const left = Math.max(box.left, 0), right = Math.min(box.right, innerWidth);
    const top = Math.max(box.top, 0), bottom = Math.min(box.bottom, innerHeight);
    if (right - left < 1 || bottom - top < 1) continue;
    const points = [[.5, .5]];
    for (const fy of [.5, .25, .75, .1, .9]) for (const fx of [.5, .25, .75, .1, .9]) points.push([fx, fy]);
    for (const [fx, fy] of points) {
      const x = left + (right - left) * fx, y = top + (bottom - top) * fy;
      const drawn = tamselElementAt(x, y);
      if (!first) first = drawn;
      if (tamselPressesOnly(el, drawn)) return {x: x, y: y};
    }
  }
  return {first: first};
}

// Names each frame element of this document, shadow trees included, with a
// fresh token its press guard keeps (press-guard.js), and answers where each
// frame's content box is in this document's viewport.
function tamselNameFrames() {
  const frames = [];
  const visit = function (root, depth) {
    for (const el of root.querySelectorAll('*')) {
      if ((el.tagName === 'IFRAME' || el.tagName === 'FRAME') && el.contentWindow) frames.push(el);
      const inner = depth < 30 ? tamselShadowRoot(el) : null;
      if (inner) visit(inner, depth + 1);
    }
  };
  visit(document, 0);
  return frames.slice(0, 50).map((frame) => {
    const token = 'f' + crypto.getRandomValues(new Uint32Array(4)).join('-');
    frame.contentWindow.postMessage({tamselFrameToken: token}, '*');
    const box = frame.getBoundingClientRect();
    const style = getComputedStyle(frame);
    return {token: token, x: box.left + frame.clientLeft + parseFloat(style.paddingLeft || '0'),
      y: box.top + frame.clientTop + parseFloat(style.paddingTop || '0'), width: frame.clientWidth, height: frame.clientHeight};
  });
}

// Fills the listed control id with text as typing leaves it: a field keeps
// what its maxlength lets in, the rest typed nowhere else, not into the field
// the page moves the focus on to. Answers tamselActOnControl's answer with
// the characters typed (typed) and left out (rest), and where the focus is
// once the page moved it off the field (left).
function tamselFillControl(id, text) {
  const found = tamselControl(id, null);
  // A text area holds its line breaks as one character each.
  const whole = found && found.element.tagName === 'TEXTAREA' ? String(text).replace(/\r\n?/g, '\n') : String(text);
  const limit = found ? tamselTypingLimit(found.element) : -1;
  const value = limit >= 0 && whole.length > limit ? tamselFitting(whole, limit) : whole;
  const answer = tamselActOnControl(id, null, true, value, false, false);
  if (!answer) return answer;
  answer.typed = [...value].length;
  answer.rest = [...whole].length - answer.typed;
  const left = tamselFocusLeft(found.element);
  if (left) answer.left = left;
  return answer;
}
