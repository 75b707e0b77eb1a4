// The page's controls, as the in-app browser and the extension both see them:
// which elements count, how each is labelled, and acting on one by the id a
// listing gave it. Uses renderTamselCursor (cursor.js). This text is run at
// the start of a function body or as a script of its own.
//
// The in-app browser lists links, buttons and plain text boxes with ids made
// of its snapshot. With options.extended (the extension) the list also holds
// every box a person types into, read-only boxes that open a picker,
// drop-downs, rich-text editors, button-like inputs, what scripts made
// clickable, controls in closed shadow roots and credential fields (which are
// never filled); its ids stay with an element as long as the page lives,
// whatever its text says, and options.query narrows it.

var tamselCredentialRefusal = '出于安全考虑，密码、验证码与支付卡号等凭据请由用户在 Chrome 中亲自输入。';
var tamselAccountRefusal = '出于安全考虑，登录账号与邮箱请由用户在 Chrome 中亲自输入。';

// Credential words in a field's name or id, as lower-case word runs
// (camelCase and digits split off), and in the texts that label it.
var tamselCredentialNames = /(^| )(pass ?word|passwd|pwd|pass|passcode|pin|otp|totp|2fa|mfa|cvv2?|cvc2?|cvn|csc|cc ?(num|number|no)|card ?(num|number|no)|security ?code|verif(y|ication) ?code|sms ?code|auth ?code|one ?time|vcode|captcha)( |$)/;
var tamselCredentialLabels = /密码|口令|验证码|校验码|动态码|短信码|安全码|卡号|信用卡|银行卡|\b(pass ?words?|passcodes?|pins?|otp|one-time|cvv2?|cvc2?|security codes?|verification codes?|sms codes?|card numbers?)\b/;

function tamselNameWords(text) {
  return String(text || '').replace(/([a-z])([A-Z])/g, '$1 $2').replace(/([A-Za-z])([0-9])/g, '$1 $2').toLowerCase()
    .split(/[^a-z0-9]+/).filter(Boolean).join(' ');
}

// What labels a field for the user and for assistive software: its
// aria-label, the elements aria-labelledby names, its <label>s, placeholder
// and title; format and zero-width characters removed, compatibility forms
// and case folded.
function tamselFieldLabels(el) {
  const texts = [el.getAttribute('aria-label'), el.getAttribute('placeholder'), el.getAttribute('title')];
  const root = el.getRootNode();
  for (const ref of (el.getAttribute('aria-labelledby') || '').split(/\s+/)) {
    const named = ref && root.getElementById ? root.getElementById(ref) : null;
    if (named) texts.push(named.textContent);
  }
  if (el.labels) for (const l of el.labels) texts.push(l.textContent);
  return texts.filter(Boolean).join(' ').normalize('NFKC').replace(/[\p{Cf}\u034f\u115f\u1160\u3164\ufe00-\ufe0f\uffa0]/gu, '')
    .toLowerCase();
}

// 'credential' for a password, one-time or SMS code, card number or CVV
// field, 'account' for a user-name or e-mail field, else null. Inputs, text
// areas and rich-text editors are judged by type, autocomplete, name, id and
// label.
function tamselFieldKind(el) {
  if (!el || el.nodeType !== 1) return null;
  const tag = el.tagName;
  const editor = tag !== 'INPUT' && tag !== 'TEXTAREA' && el.isContentEditable;
  if (tag !== 'INPUT' && tag !== 'TEXTAREA' && !editor) return null;
  const type = tag === 'INPUT' ? String(el.type).toLowerCase() : '';
  if (['button', 'submit', 'reset', 'checkbox', 'radio', 'hidden', 'image', 'file', 'range', 'color'].indexOf(type) >= 0) return null;
  if (type === 'password') return 'credential';
  const hint = (el.getAttribute('autocomplete') || '').toLowerCase();
  if (['password', 'one-time-code', 'cc-'].some(function (w) { return hint.indexOf(w) >= 0; })) return 'credential';
  const names = tamselNameWords(el.getAttribute('name')) + ' | ' + tamselNameWords(el.id);
  if (tamselCredentialNames.test(names)) return 'credential';
  const labels = tamselFieldLabels(el);
  if (tamselCredentialLabels.test(labels)) return 'credential';
  if (/\busername\b/.test(hint)) return 'account';
  // An e-mail box is a login's only beside a password box or where it says it names the user.
  if ((type === 'email' || /\bemail\b/.test(hint)) &&
      (tamselAccountNames.test(names) || tamselAccountLabels.test(labels) || tamselBesidePassword(el))) return 'account';
  return null;
}

var tamselAccountNames = /(^| )(user ?name|user ?id|login|log ?in|sign ?in|account)( |$)/;
var tamselAccountLabels = /用户名|登录名|账号|帐号|账户|帳號|\b(user ?names?|log ?in|sign ?in)\b/;

// Whether the field's form holds a password box; outside any form, whether
// a form-less field of its document or shadow root is one.
function tamselBesidePassword(el) {
  const fields = el.form ? Array.prototype.slice.call(el.form.elements)
    : Array.prototype.filter.call(el.getRootNode().querySelectorAll('input'), (f) => !f.form);
  return fields.some((f) => {
    if (f.tagName !== 'INPUT') return false;
    if (String(f.type).toLowerCase() === 'password' || /password/.test((f.getAttribute('autocomplete') || '').toLowerCase())) return true;
    return /(^| )(pass ?word|passwd|pwd)( |$)/.test(tamselNameWords(f.getAttribute('name')) + ' | ' + tamselNameWords(f.id));
  });
}

function tamselCredentialField(el) {
  return tamselFieldKind(el) === 'credential';
}

// Whether the element draws its text so that no one sees it: hidden, fully
// transparent (itself or an element up to top) or in a transparent colour.
function tamselFaint(el, top) {
  const style = getComputedStyle(el);
  if (style.visibility !== 'visible' || /rgba\(.*,\s*0\)$/.test(style.color) || style.color === 'transparent') return true;
  for (let at = el; at; at = at === top ? null : at.parentElement)
    if (Number(getComputedStyle(at).opacity) === 0) return true;
  return false;
}

// The text of el as the page draws it: runs of no size, hidden or
// transparent left out, and the rest in the order they stand on screen,
// line by line from the left.
function tamselDrawnText(el) {
  const outer = el.getBoundingClientRect();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const runs = [];
  for (let node = walker.nextNode(); node && runs.length < 200; node = walker.nextNode()) {
    if (!node.data.trim() || !node.parentElement || tamselFaint(node.parentElement, el)) continue;
    range.selectNodeContents(node);
    const box = Array.prototype.find.call(range.getClientRects(), (b) => b.width >= 1 && b.height >= 1 &&
      b.right > outer.left && b.left < outer.right && b.bottom > outer.top && b.top < outer.bottom);
    // Text a style sheet draws right to left against its letters is kept so, for the app to reorder.
    const style = getComputedStyle(node.parentElement);
    const reversed = style.direction === 'rtl' && /override/.test(style.unicodeBidi);
    const text = reversed ? '\u202e' + node.data + '\u202c' : node.data;
    if (box) runs.push({text: text, left: box.left, right: box.right, top: box.top, bottom: box.bottom});
  }
  runs.sort((a, b) => a.top - b.top);
  const lines = [];
  for (const run of runs) {
    const line = lines[lines.length - 1];
    const middle = (run.top + run.bottom) / 2;
    if (line && middle >= line.top && middle <= line.bottom) line.runs.push(run);
    else lines.push({top: run.top, bottom: run.bottom, runs: [run]});
  }
  return lines.map((line) => {
    line.runs.sort((a, b) => a.left - b.left);
    let text = '';
    for (let i = 0; i < line.runs.length; i++)
      text += (i > 0 && line.runs[i].left - line.runs[i - 1].right > 2 ? ' ' : '') + line.runs[i].text;
    return text;
  }).join(' ');
}

// Whether el is or holds a drawing (an image, a canvas, an icon, a
// background picture) whose words no text node carries.
function tamselDrawsPicture(el) {
  const drawings = 'img,svg,canvas,video,picture,object,embed,input[type=image],[role=img]';
  if (el.matches(drawings) || el.querySelector(drawings)) return true;
  const inside = [el].concat(Array.prototype.slice.call(el.querySelectorAll('*'), 0, 30));
  return inside.some((at) => /url\(/.test(getComputedStyle(at).backgroundImage));
}

// The words el's drawings are named by for those who cannot see them: alt,
// aria-label, title and an SVG's <title>, of el and the drawings inside it;
// the words of except left out.
function tamselPictureText(el, except) {
  const drawings = [el].concat(Array.prototype.slice.call(
    el.querySelectorAll('img,svg,canvas,video,picture,object,embed,input[type=image],area,[role=img],[aria-label],[title]'), 0, 30));
  const texts = [];
  for (const at of drawings) {
    for (const name of ['alt', 'aria-label', 'title']) texts.push(at.getAttribute(name));
    if (at.tagName.toLowerCase() === 'svg') for (const title of at.querySelectorAll('title')) texts.push(title.textContent);
  }
  const seen = [];
  for (const text of texts) {
    const words = String(text || '').replace(/\s+/g, ' ').trim();
    if (words && words !== except && seen.indexOf(words) < 0) seen.push(words);
  }
  return seen.join(' ').slice(0, 100);
}

// For an element that draws no text of its own but a picture: what the
// picture is named besides label, as 图形文字「…」, else
// where it is drawn, as 图形区域 (left, top, width, height) in viewport pixels
// for the app to read, or 图形区域（…） when the app cannot see that box
// (outside the viewport, or in a frame). '' for anything else.
function tamselPictureLine(el, label) {
  if (!el || el.nodeType !== 1 || tamselDrawnText(el).trim() || !tamselDrawsPicture(el)) return '';
  if (tamselPictureText(el, '')) {
    const besides = tamselPictureText(el, String(label || '').replace(/\s+/g, ' ').trim());
    return besides ? '图形文字「' + besides + '」' : '';
  }
  if (window !== window.top) return '图形区域（位于页面中的框架内）';
  const box = el.getBoundingClientRect();
  if (box.width < 2 || box.height < 2) return '';
  if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) return '图形区域（不在视口内）';
  return '图形区域 (' + [box.left, box.top, box.width, box.height].map(Math.round).join(', ') + ')';
}

function tamselDescribeControl(el, extended) {
  const tag = el.tagName.toLowerCase();
  let kind = null;
  const field = extended ? tamselFieldKind(el) : null;
  if (field) {
    kind = field === 'credential' ? '凭据输入框' : '账号输入框';
  } else if (tag === 'input' || tag === 'textarea') {
    const type = tag === 'input' ? String(el.type).toLowerCase() : 'text';
    if (extended && ['button', 'submit', 'reset', 'checkbox', 'radio'].indexOf(type) >= 0) {
      kind = '按钮';
    } else if (extended && type === 'range') {
      kind = '滑块';
    } else if (extended && type === 'color') {
      kind = '颜色选择器';
    } else if (extended && el.readOnly && tag === 'input' && tamselTypedInputs.indexOf(type) >= 0) {
      kind = '只读输入框';  // a box that opens a picker when clicked
    } else {
      if (tag === 'input' && (extended ? tamselTypedInputs : ['text', 'search', 'url']).indexOf(type) < 0) return null;
      if (el.readOnly) return null;
      const hint = (el.getAttribute('autocomplete') || '').toLowerCase();
      if (['password', 'one-time-code', 'cc-', 'username'].some(function (w) { return hint.indexOf(w) >= 0; })) return null;
    }
  } else if (extended && tag === 'select') {
    kind = '下拉框';
  } else if (extended && tag !== 'a' && tag !== 'button' && el.isContentEditable) {
    kind = '编辑器';
  }
  if (tag === 'a' && el.protocol !== 'http:' && el.protocol !== 'https:') return null;
  if (el.getClientRects().length === 0) return null;
  if (getComputedStyle(el).visibility !== 'visible') return null;
  if (el.disabled) return null;
  if (el.closest('[inert],[hidden],[aria-hidden="true"],[aria-disabled="true"]')) return null;
  if (!kind) kind = tag === 'a' || el.getAttribute('role') === 'link' ? '链接' : (tag === 'input' || tag === 'textarea') ? '文本框' : '按钮';
  // A label that wraps its control also holds the control's own text (a drop-down's options): the extension leaves it out.
  const labelText = function (l) {
    if (!extended || !l.contains(el)) return l.innerText;
    const copy = l.cloneNode(true);
    for (const inner of copy.querySelectorAll('select,textarea,[contenteditable]')) inner.remove();
    return copy.textContent;
  };
  const labelTexts = el.labels ? Array.prototype.map.call(el.labels, labelText).join(' ') : '';
  // What a user types changes an editor's text and a box's value, never its label.
  const shown = kind === '编辑器' || kind === '下拉框' || field ? '' : el.innerText;
  let labelledBy = '';
  if (extended) {
    const root = el.getRootNode();
    for (const ref of (el.getAttribute('aria-labelledby') || '').split(/\s+/)) {
      const named = ref && root.getElementById ? root.getElementById(ref) : null;
      if (named) labelledBy += (labelledBy ? ' ' : '') + named.textContent;
    }
  }
  const candidates = [labelledBy, el.getAttribute('aria-label'), labelTexts, shown, extended && !field ? tamselPictureText(el) : '',
    el.getAttribute('placeholder'), el.getAttribute('title'),
    extended ? el.getAttribute('name') || el.value || (kind === '编辑器' ? '富文本编辑器' : '') : ''];
  let label = '';
  for (const candidate of candidates) {
    if (candidate) { label = String(candidate); break; }
  }
  if (extended) label = label.replace(/\s+/g, ' ');
  label = label.trim().slice(0, 100);
  const entry = {kind: kind, label: label, href: tag === 'a' ? el.href : ''};
  // What the user sees on a button or link, when the label above is not it.
  if (extended && (kind === '按钮' || kind === '链接')) {
    // A check box or radio button draws no text of its own; a button input draws its value.
    let visible = tamselDrawnText(el);
    if (tag === 'input') visible = ['button', 'submit', 'reset'].indexOf(String(el.type).toLowerCase()) >= 0 ? el.value || '' : '';
    // Text drawn by style sheets on the control and the first elements inside it.
    const drawers = [el].concat(Array.prototype.slice.call(el.querySelectorAll('*'), 0, 30));
    for (const drawer of drawers) {
      for (const part of ['::before', '::after']) {
        const content = getComputedStyle(drawer, part).content;
        if (/^".*"$/.test(content)) visible = part === '::before' ? content.slice(1, -1) + visible : visible + content.slice(1, -1);
      }
    }
    visible = visible.replace(/\s+/g, ' ').trim().slice(0, 100);
    // Icons and punctuation beside the label's own words say nothing else.
    const words = (text) => text.normalize('NFKC').replace(/[^\p{L}\p{N}]/gu, '').toLowerCase();
    const reordered = (text) => /[\u202a-\u202e\u2066-\u2069]/.test(text);
    if (words(visible) && (words(visible) !== words(label) || reordered(visible) !== reordered(label))) entry.visible = visible;
  }
  return entry;
}

// A button or link whose words are only drawn (a canvas, an image or icon
// without a name, a background picture) is listed as a press names it
// (tamselDescribeAt), for its id; the press reads the picture. Those drawn
// smaller than 8 pixels or fully transparent stay unlisted.
function tamselDrawnControl(el, entry, extended) {
  if (!extended || !entry || entry.label || (entry.kind !== '按钮' && entry.kind !== '链接')) return entry;
  if (tamselDrawnText(el).trim() || !tamselDrawsPicture(el)) return entry;
  const box = el.getBoundingClientRect();
  if (box.width < 8 || box.height < 8) return entry;
  for (let at = el; at; at = at.parentElement)
    if (Number(getComputedStyle(at).opacity) === 0) return entry;
  entry.label = '没有文字的 <' + el.tagName.toLowerCase() + '> 元素';
  return entry;
}

var tamselExtendedSelector = 'a[href],button,[role=button],input,textarea,select,[contenteditable]:not([contenteditable=false])';

// The label a check box or radio button is drawn by when the page hides the
// input itself (not drawn, smaller than 4 pixels, transparent or invisible)
// and draws its own box in a label: the first label drawn at least 4 pixels
// wide and high; null for any other element.
function tamselDrawnLabel(el) {
  if (!el || el.tagName !== 'INPUT' || ['checkbox', 'radio'].indexOf(String(el.type).toLowerCase()) < 0 || !el.labels) return null;
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const hidden = el.getClientRects().length === 0 || box.width < 4 || box.height < 4 || Number(style.opacity) === 0 ||
    style.visibility !== 'visible';
  if (!hidden) return null;
  return Array.prototype.find.call(el.labels, (l) => {
    const drawn = l.getBoundingClientRect();
    return drawn.width >= 4 && drawn.height >= 4 && getComputedStyle(l).visibility === 'visible';
  }) || null;
}
// The input types a person types into.
var tamselTypedInputs = ['text', 'search', 'url', 'tel', 'number', 'email', 'date', 'time', 'month', 'week', 'datetime-local'];
// What scripts make clickable: the roles of pressable widgets, a place in the tab order, a click handler.
var tamselClickableSelector = '[role=link],[role=checkbox],[role=radio],[role=switch],[role=tab],[role=menuitem],' +
  '[role=menuitemcheckbox],[role=menuitemradio],[role=option],[role=gridcell],[role=treeitem],[role=combobox],' +
  'summary,[onclick],[tabindex]:not([tabindex^="-"])';

// Whether a script made el clickable: by role, tab order or click handler, or
// as the outermost element that shows the hand pointer. Labels, elements
// holding a control of their own and those inside one are left to that control.
// listened holds the elements the page gave a click handler by script.
function tamselScriptClickable(el, listened) {
  if (/^(HTML|BODY|LABEL|IFRAME|FRAME|OPTION)$/.test(el.tagName)) return false;
  if (el.parentElement && el.parentElement.closest(tamselExtendedSelector)) return false;
  let clickable = el.matches(tamselClickableSelector);
  const pointer = !clickable && getComputedStyle(el).cursor === 'pointer';
  if (!clickable && !pointer && listened && listened.has(el)) clickable = !tamselHandlesForMany(el, listened);
  if (!clickable) {
    if (!pointer) return false;
    const up = el.parentNode;
    const parent = up && up.nodeType === 11 && up.host ? up.host : up;
    clickable = !parent || parent.nodeType !== 1 || getComputedStyle(parent).cursor !== 'pointer';
  }
  return clickable && !el.querySelector(tamselExtendedSelector + ',' + tamselClickableSelector);
}

// Whether a handler on el serves the clickable elements inside it (a list's
// items, a whole app): it holds two or more that have a handler of their own
// or show the hand pointer, or it is drawn over half the viewport or more.
function tamselHandlesForMany(el, listened) {
  const box = el.getBoundingClientRect();
  if (box.width * box.height >= innerWidth * innerHeight / 2) return true;
  let count = 0;
  for (const at of Array.prototype.slice.call(el.querySelectorAll('*'), 0, 300)) {
    const pointed = getComputedStyle(at).cursor === 'pointer' && getComputedStyle(at.parentElement).cursor !== 'pointer';
    if ((listened.has(at) || pointed) && ++count >= 2) return true;
  }
  return false;
}

function tamselListControls(expected, snapshot, options) {
  const extended = !!(options && options.extended);
  const query = extended && options.query ? String(options.query).toLowerCase() : '';
  if (expected !== null && location.href !== expected) return [];
  const describe = function (el) { return tamselDrawnControl(el, tamselDescribeControl(el, extended), extended); };
  const previous = window.halvexPageControls;
  const keep = extended && previous && previous.extended && previous.controls instanceof Map;
  const controls = keep ? previous.controls : new Map();
  const ids = keep ? previous.ids : new WeakMap();
  const registry = {controls: controls, describe: describe, extended: extended, ids: ids, next: keep ? previous.next : 1};
  if (controls.size > 3000) { controls.clear(); registry.ids = new WeakMap(); }
  const selector = extended ? tamselExtendedSelector : 'a[href],button,[role=button],input,textarea';
  const list = [];
  for (const el of tamselControlElements(selector, extended)) {
    if (list.length >= 60) break;
    const entry = describe(el);
    if (!entry || !entry.label) continue;
    if (query && (entry.label + ' ' + entry.href + ' ' + entry.kind).toLowerCase().indexOf(query) < 0) continue;
    let id;
    if (extended) {
      id = registry.ids.get(el);
      if (!id) { id = 'c' + registry.next++; registry.ids.set(el, id); }
    } else {
      id = snapshot + '-' + list.length;
    }
    controls.set(id, {element: el, entry: entry});
    const item = {id: id, label: entry.label, kind: entry.kind, href: entry.href};
    if (entry.visible) item.visible = entry.visible;
    if (extended) {
      const box = el.getBoundingClientRect();
      item.x = Math.round(box.left + box.width / 2);
      item.y = Math.round(box.top + box.height / 2);
    }
    list.push(item);
  }
  window.halvexPageControls = registry;
  let spot = null;
  for (const item of list) {
    const box = controls.get(item.id).element.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    if (x >= 0 && x < innerWidth && y >= 0 && y < innerHeight) { spot = [x, y]; break; }
  }
  if (!spot) spot = [innerWidth * .48, innerHeight * .36];
  if (!options || options.cursor !== false) renderTamselCursor('hover', spot[0], spot[1]);
  return list;
}

// The elements selector matches, with extended also what scripts made
// clickable and those inside shadow roots (closed ones where the extension
// can open them), in the order they are drawn in the tree.
function tamselControlElements(selector, extended) {
  if (!extended) return document.querySelectorAll(selector);
  const found = [];
  const shadow = function (el) {
    try {
      if (typeof chrome !== 'undefined' && chrome.dom && chrome.dom.openOrClosedShadowRoot)
        return chrome.dom.openOrClosedShadowRoot(el) || null;
    } catch (e) {
      // not an element that can hold one
    }
    return el.shadowRoot || null;
  };
  // Every element first, with the roots they stand in, for the page's world to name those it gave handlers.
  const elements = [];
  const roots = [];
  const visit = function (root, depth) {
    roots.push(root);
    for (const el of root.querySelectorAll('*')) {
      elements.push(el);
      const inner = depth < 30 ? shadow(el) : null;
      if (inner) visit(inner, depth + 1);
    }
  };
  visit(document, 0);
  const listened = typeof tamselListenedElements === 'function' ? tamselListenedElements(roots) : null;
  const labels = new Set();
  for (const el of elements) {
    if (found.length >= 3000) break;
    if (!el.matches(selector) && !tamselScriptClickable(el, listened)) continue;
    // A hidden check box is pressed by the label that draws it.
    const label = tamselDrawnLabel(el);
    if (!label) {
      found.push(el);
    } else if (!labels.has(label)) {
      labels.add(label);
      found.push(label);
    }
  }
  return found;
}

// The control behind id as it still stands, or null when it went or is no
// longer that kind of control.
function tamselControl(id, expected) {
  const registry = window.halvexPageControls;
  if (!registry || !(registry.controls instanceof Map)) return null;
  const pair = registry.controls.get(id);
  if (!pair || !pair.element.isConnected || (expected !== null && location.href !== expected)) return null;
  const now = registry.describe(pair.element);
  if (!now || now.kind !== pair.entry.kind) return null;
  // The extension's control stays the same node whatever its text says now (the text is judged
  // again where it is pressed); the in-app browser's snapshot ids hold while nothing changed.
  if (!registry.extended && (now.label !== pair.entry.label || now.href !== pair.entry.href)) return null;
  return {element: pair.element, now: now};
}

// How many UTF-16 units a person may type into el (its maxlength), or -1
// where no such limit applies.
function tamselTypingLimit(el) {
  const types = ['text', 'search', 'url', 'tel', 'email', 'password'];
  if (el.tagName !== 'TEXTAREA' && !(el.tagName === 'INPUT' && types.indexOf(String(el.type).toLowerCase()) >= 0)) return -1;
  return el.maxLength;
}

// The longest start of text, in whole characters, that fits limit units.
function tamselFitting(text, limit) {
  let kept = '';
  const parts = typeof Intl === 'object' && Intl.Segmenter
    ? Array.from(new Intl.Segmenter(undefined, {granularity: 'grapheme'}).segment(text), (s) => s.segment) : [...text];
  for (const part of parts) {
    if (kept.length + part.length > limit) break;
    kept += part;
  }
  return kept;
}

// Fills the listed control id as typing leaves it, for the in-app browser: a
// field keeps what its maxlength lets in. Answers tamselActOnControl's answer
// with the characters typed (typed) and left out (rest).
function tamselFillAsTyped(id, expected, text, preview) {
  const found = tamselControl(id, expected);
  // A text area holds its line breaks as one character each.
  const whole = found && found.element.tagName === 'TEXTAREA' ? String(text).replace(/\r\n?/g, '\n') : String(text);
  const limit = found ? tamselTypingLimit(found.element) : -1;
  const value = limit >= 0 && whole.length > limit ? tamselFitting(whole, limit) : whole;
  const answer = tamselActOnControl(id, expected, true, value, preview);
  if (!answer) return answer;
  answer.typed = [...value].length;
  answer.rest = [...whole].length - answer.typed;
  return answer;
}

// Previews, clicks or fills the control; with pointing, only brings it into
// view and answers where to press, for a real click from outside the page.
function tamselActOnControl(id, expected, filling, value, preview, pointing) {
  const found = tamselControl(id, expected);
  if (!found) return null;
  const now = found.now;
  const typed = ['文本框', '编辑器', '滑块', '颜色选择器'].indexOf(now.kind) >= 0;
  if (filling && now.kind === '凭据输入框') throw new Error(tamselCredentialRefusal);
  if (filling && now.kind === '账号输入框') throw new Error(tamselAccountRefusal);
  if (filling && now.kind === '只读输入框')
    throw new Error('只读输入框「' + now.label + '」不能直接填写：请用 chrome_click 点击它，在打开的选择器中选择。');
  // The extension clicks a text box to focus it; the in-app browser fills it only.
  if (filling ? !typed : now.kind === '文本框' && !window.halvexPageControls.extended) return null;
  const el = found.element;
  let target = now.kind + '「' + now.label + '」';
  if (now.visible) target += '\n页面显示「' + now.visible + '」';
  if (now.href) target += '\n' + now.href;
  const picture = window.halvexPageControls.extended ? tamselPictureLine(el, now.label) : '';
  if (picture) target += '\n' + picture;
  if (preview) return {target: target};
  el.scrollIntoView({block: 'nearest', inline: 'nearest', behavior: 'instant'});
  const box = el.getBoundingClientRect();
  const x = box.left + box.width / 2, y = box.top + box.height / 2;
  const nx = x / innerWidth, ny = y / innerHeight;
  renderTamselCursor(filling ? 'type' : 'press', x, y);
  if (pointing) return {target: target, x: x, y: y, nx: nx, ny: ny};
  // A field the page swaps or changes as it takes the focus gets none of the text.
  const focusUnchanged = function () {
    el.focus();
    const after = el.isConnected ? window.halvexPageControls.describe(el) : null;
    if (after && after.kind === now.kind) return;
    throw new Error('未输入：' + now.kind + '「' + now.label + '」在获得焦点时' +
      (after ? '变成了' + after.kind + '「' + after.label + '」' : '被页面移除了') + '，没有输入任何文字。请重新调用 chrome_inspect 查看页面。');
  };
  if (filling && now.kind === '编辑器') {
    focusUnchanged();
    const range = document.createRange();
    range.selectNodeContents(el);
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    if (!document.execCommand('insertText', false, value)) el.textContent = value;
  } else if (filling) {
    focusUnchanged();
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    const setValue = Object.getOwnPropertyDescriptor(proto, 'value').set;
    const before = el.value;
    setValue.call(el, value);
    // A date, time, number, range or colour box drops or moves a value not in its format; it keeps what it had.
    const type = String(el.type);
    const kept = type === 'color' ? el.value === String(value).toLowerCase()
      : type === 'range' ? String(value).trim() !== '' && Number(el.value) === Number(value) : el.value === value;
    if (!kept && ['number', 'date', 'time', 'month', 'week', 'datetime-local', 'range', 'color'].indexOf(type) >= 0) {
      setValue.call(el, before);
      throw new Error(tamselFormatRefusal(now.kind, now.label, type, value, el));
    }
    el.dispatchEvent(new Event('input', {bubbles: true}));
    el.dispatchEvent(new Event('change', {bubbles: true}));
  } else {
    el.click();
  }
  return {target: target, nx: nx, ny: ny};
}

function tamselFormatRefusal(kind, label, type, value, el) {
  const formats = {number: '数字，如 12', date: '2026-01-31', time: '09:30', month: '2026-01', week: '2026-W05',
    'datetime-local': '2026-01-31T09:30', color: '#1677ff（六位十六进制颜色）',
    range: '数字，范围 ' + (el.min || '0') + ' 到 ' + (el.max || '100') + (el.step && el.step !== 'any' ? '，步长 ' + el.step : '')};
  return kind + '「' + label + '」不接受「' + value + '」，未填写：请按格式 ' + formats[type] + ' 填写。';
}

// The option of the listed drop-down id whose text (or value) is text:
// {found, option, choice} with the choice named as a key choosing it names
// it, {missing: the options' texts}, or null when id names no drop-down now.
function tamselFindOption(id, text) {
  const found = tamselControl(id, null);
  if (!found || found.now.kind !== '下拉框') return null;
  const wanted = String(text).trim();
  const options = Array.prototype.slice.call(found.element.options);
  const option = options.find(function (o) { return o.text.trim() === wanted; }) ||
    options.find(function (o) { return o.value === wanted; }) ||
    options.find(function (o) { return o.text.trim().indexOf(wanted) >= 0; });
  if (!option) return {missing: options.map(function (o) { return o.text.trim(); }).slice(0, 30)};
  const choice = found.now.kind + '「' + found.now.label + '」的选项「' +
    String(option.label || option.text).replace(/\s+/g, ' ').trim() + '」';
  return {found: found, option: option, choice: choice};
}

// What choosing text in the drop-down id chooses: {target}, {missing} or null.
function tamselPreviewOption(id, text) {
  const at = tamselFindOption(id, text);
  return at && at.option ? {target: at.choice} : at;
}

// Chooses the option of a listed drop-down whose text (or value) is text:
// that very option, whatever other option shares its value, and, given
// expected, only while choosing it is what was judged ({changed} else); now
// names what the drop-down shows once the page took the change, when that
// is another.
function tamselSelectOption(id, text, expected) {
  const at = tamselFindOption(id, text);
  if (!at || !at.option) return at;
  if (expected && at.choice !== expected) return {changed: at.choice};
  const found = at.found, el = found.element, option = at.option;
  el.selectedIndex = option.index;
  el.dispatchEvent(new Event('input', {bubbles: true}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
  const box = el.getBoundingClientRect();
  renderTamselCursor('press', box.left + box.width / 2, box.top + box.height / 2);
  const answer = {target: found.now.kind + '「' + found.now.label + '」', chosen: option.text.trim()};
  if (!option.selected || el.selectedOptions.length !== 1)
    answer.now = Array.prototype.map.call(el.selectedOptions, function (o) { return o.text.trim(); });
  return answer;
}
