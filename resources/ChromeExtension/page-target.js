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

// The control at el, or the element itself, as the reply names it.
function tamselDescribeAt(el) {
  if (!el) return '页面空白处';
  for (let at = el; at && at.nodeType === 1; at = tamselComposedParent(at)) {
    if (!at.matches(tamselExtendedSelector)) continue;
    const described = tamselDescribeControl(at, true);
    if (described && described.label)
      return described.kind + '「' + described.label + '」' + (described.visible ? '（页面显示「' + described.visible + '」）' : '');
  }
  const tag = el.tagName.toLowerCase();
  const text = String(el.innerText || el.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 60);
  return text ? '<' + tag + '> 元素「' + text + '」' : '没有文字的 <' + tag + '> 元素';
}

function tamselCenter(el) {
  const box = el.getBoundingClientRect();
  return {x: box.left + box.width / 2, y: box.top + box.height / 2};
}

// The control preview: what tamselActOnControl names, and what is drawn at
// the control's point instead of it when that point is in view.
function tamselPreviewControl(id) {
  const answer = tamselActOnControl(id, null, false, '', true, false);
  if (!answer) return null;
  const found = tamselControl(id, null);
  const at = tamselCenter(found.element);
  if (at.x >= 0 && at.y >= 0 && at.x < innerWidth && at.y < innerHeight) {
    const drawn = tamselElementAt(at.x, at.y);
    if (!tamselInside(found.element, drawn)) answer.target += '\n该位置当前显示：' + tamselDescribeAt(drawn);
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
  if (tamselInside(found.element, drawn)) return {ok: true};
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
  let kind = tamselFieldKind(el);
  // Inside a rich-text editor the editing host is the field.
  for (let at = el; !kind && at && at.nodeType === 1 && at.isContentEditable; at = tamselComposedParent(at))
    kind = tamselFieldKind(at);
  return {focus: document.hasFocus(), kind: kind, opaque: opaque};
}
