// What a key presses in this frame, found as the browser finds it. Enter and
// Space press the focused control; Enter in a form's field presses the form's
// default button, or submits the form itself when it has none and the field
// is its only one that submits so. An access key presses the last element,
// in shadow-including tree order (a host's shadow tree just after the host),
// whose whole accesskey value is the key. The keys that choose press the
// option they move to: an arrow on a radio the next radio of its group, an
// arrow, Home, End or a page key on a drop-down its next option. The page
// itself (its root, its body, the document) is never a key's target. Uses
// page-target.js, page-controls.js and press-guard.js.

var tamselUnknownKey = '无法确认该位置的内容：扩展无法确认这个按键会触发什么';

function tamselPageItself(el) {
  return !el || el.nodeType !== 1 || el === document.body || el === document.documentElement;
}

function tamselAsciiLower(text) {
  return String(text).replace(/[A-Z]+/g, (s) => s.toLowerCase());
}

// The element of the access key (lower case): of the elements whose whole
// accesskey value it is, the last in shadow-including tree order; null when
// none has it, undefined when the document is too large to look through.
function tamselAccessKeyElement(key) {
  const stack = document.documentElement ? [document.documentElement] : [];
  let found = null;
  for (let seen = 0; stack.length; seen++) {
    if (seen > 200000) return undefined;
    const el = stack.pop();
    const value = el.getAttribute('accesskey');
    if (value && tamselAsciiLower(value) === key) found = el;
    for (let i = el.children.length - 1; i >= 0; i--) stack.push(el.children[i]);
    const shadow = tamselShadowRoot(el);
    if (shadow) for (let i = shadow.children.length - 1; i >= 0; i--) stack.push(shadow.children[i]);
  }
  return found;
}

var tamselImplicitTypes = ['text', 'search', 'url', 'tel', 'email', 'password', 'number', 'date', 'month', 'week', 'time',
  'datetime-local'];

function tamselInputType(el) {
  return el && el.tagName === 'INPUT' ? String(el.type).toLowerCase() : '';
}

// The form's default button: its first control that can submit it.
function tamselDefaultButton(form) {
  return Array.prototype.find.call(form.elements, (e) => (e.tagName === 'BUTTON' && String(e.type).toLowerCase() === 'submit') ||
    (e.tagName === 'INPUT' && ['submit', 'image'].indexOf(tamselInputType(e)) >= 0)) || null;
}

// How a form's own submission is named: its name, else its field's.
function tamselFormText(form, field) {
  let name = form.getAttribute('aria-label') || form.getAttribute('title') || '';
  const by = form.getAttribute('aria-labelledby');
  if (!name && by) name = by.split(/\s+/).map((id) => document.getElementById(id)).filter(Boolean).map((e) => e.innerText).join(' ');
  if (!name) name = form.getAttribute('name') || '';
  name = name.replace(/\s+/g, ' ').trim().slice(0, 80);
  return '表单' + (name ? '「' + name + '」' : '') + '的提交（在' + tamselPressText(field).split('\n')[0] + '按回车，表单没有按钮）';
}

// The radio an arrow moves to from radio: the next (or previous) one of its
// group that can take the focus, around the end; null when there is none.
function tamselNextRadio(radio, forward) {
  if (!radio.name) return null;
  const root = radio.getRootNode();
  const group = Array.prototype.filter.call(root.querySelectorAll('input[type=radio i]'), (r) => r === radio ||
    (r.name === radio.name && r.form === radio.form && !r.disabled && r.getClientRects().length > 0 &&
      getComputedStyle(r).visibility === 'visible' && !r.closest('[inert]')));
  if (group.length < 2) return null;
  const at = group.indexOf(radio);
  return group[(at + (forward ? 1 : group.length - 1)) % group.length];
}

// The option a key chooses in a drop-down, null when the choice stays.
function tamselNextOption(select, key) {
  const options = Array.prototype.filter.call(select.options, (o) => !o.disabled && !o.hidden &&
    !(o.parentElement && o.parentElement.tagName === 'OPTGROUP' && o.parentElement.disabled));
  if (!options.length) return null;
  const current = select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
  let at = current ? options.indexOf(current) : -1;
  const step = {ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1, PageDown: 3, PageUp: -3}[key];
  if (key === 'Home') at = 0;
  else if (key === 'End') at = options.length - 1;
  else if (step) at = at < 0 && step > 0 ? 0 : Math.max(0, Math.min(options.length - 1, at + step));
  else return null;
  return options[at] === current ? null : options[at];
}

function tamselOptionText(select, option) {
  return tamselPressText(select).split('\n')[0] + '的选项「' + String(option.label || option.text).replace(/\s+/g, ' ').trim() + '」';
}

// What a key of kind ('enter', 'space', 'access:<character>' or
// 'choose:<key>', as the extension reads the key) presses in this frame:
// {focused, element, text, form, option}, {frame} when the focus is in a
// frame drawn here, {focused, unknown} when it cannot be known; null when
// nothing. given stands for the focused element.
function tamselKeyTarget(kind, given) {
  const access = /^access:(.+)$/.exec(kind || '');
  const choose = /^choose:(.+)$/.exec(kind || '');
  const enter = kind === 'enter';
  if (!access && !choose && !enter && kind !== 'space') return null;
  const focused = given || tamselFocusedElement();
  if (focused && /^(IFRAME|FRAME|EMBED|OBJECT|FENCEDFRAME)$/.test(focused.tagName)) return {frame: focused};
  if (access) {
    const key = access[1];
    // The browser lowers the key beyond ASCII and the attribute only within it.
    if (/[^\x00-\x7f]/.test(key) && key.toUpperCase() !== key.toLowerCase())
      return {focused: focused, unknown: true};
    const el = tamselAccessKeyElement(key);
    if (el === null) return null;
    if (el === undefined || tamselPageItself(el)) return {focused: focused, unknown: true};
    const element = tamselControlAround(el);
    return tamselPageItself(element) ? {focused: focused, unknown: true} : {focused: focused, element: element};
  }
  if (tamselPageItself(focused)) return null;
  const tag = focused.tagName;
  const type = tamselInputType(focused);
  if (choose) {
    const key = choose[1];
    if (type === 'radio' && /^Arrow/.test(key)) {
      const forward = getComputedStyle(focused).direction === 'rtl' ? key === 'ArrowDown' || key === 'ArrowLeft'
        : key === 'ArrowDown' || key === 'ArrowRight';
      const next = tamselNextRadio(focused, forward);
      return next ? {focused: focused, element: next} : null;
    }
    if (tag === 'SELECT' && !focused.multiple) {
      const option = tamselNextOption(focused, key);
      return option ? {focused: focused, element: focused, option: option, text: tamselOptionText(focused, option)} : null;
    }
    return null;
  }
  const pressable = tag === 'BUTTON' || (tag === 'A' && focused.href) || focused.getAttribute('role') === 'button' ||
    ['button', 'submit', 'reset', 'checkbox', 'radio', 'image'].indexOf(type) >= 0;
  if (pressable && (enter ? tag !== 'INPUT' || ['checkbox', 'radio'].indexOf(type) < 0 : tag !== 'A'))
    return {focused: focused, element: focused};
  if (enter && tag === 'INPUT' && focused.form) {
    const form = focused.form;
    const button = tamselDefaultButton(form);
    if (button) return {focused: focused, element: button};
    const fields = Array.prototype.filter.call(form.elements, (e) => tamselImplicitTypes.indexOf(tamselInputType(e)) >= 0);
    if (tamselImplicitTypes.indexOf(type) >= 0 && fields.length === 1)
      return {focused: focused, element: focused, form: form, text: tamselFormText(form, focused)};
  }
  if (!enter && tamselTakesText(focused)) return null;
  return {focused: focused, element: tamselControlAround(focused)};
}

function tamselKeyText(found) {
  if (found.unknown) return tamselUnknownKey;
  return found.text || tamselPressText(found.element);
}

// What each look (the app's token) found a key to press here: look ->
// {focused, element, form}, so that the key presses those very nodes.
var tamselKeyLooks = tamselKeyLooks || new Map();

// What the key presses here: {target} (empty for nothing), {frame: a token}
// when the focus is in a frame, or {stale} when control, which stands for
// the focused element, is gone. Under look, what it found is kept.
function tamselPreviewKey(kind, control, look) {
  let given = null;
  if (control) {
    const found = tamselControl(control, null);
    if (!found) return {stale: true};
    given = found.element;
  }
  const found = tamselKeyTarget(kind, given);
  if (!found) return {target: ''};
  if (found.frame) return {frame: tamselNameFrame(found.frame), held: tamselKeepFrame(found.frame)};
  if (look) {
    tamselKeyLooks.delete(look);
    tamselKeyLooks.set(look, {focused: found.focused, element: found.unknown ? null : found.element, form: found.form || null});
    if (tamselKeyLooks.size > 16) tamselKeyLooks.delete(tamselKeyLooks.keys().next().value);
  }
  return {target: tamselKeyText(found)};
}

// Whether found goes from where the look found the key: from the element
// that had the focus then (a page may draw its button anew), or, the focus
// moved, to the very element it pressed then (a form's next field).
function tamselKeyAsLooked(found, look) {
  const kept = tamselKeyLooks.get(look);
  if (!kept || !found) return false;
  if (kept.focused === found.focused) return true;
  const element = found.unknown ? null : found.element;
  return !kept.form && !found.form && element !== null && kept.element === element;
}

// Whether a key of kind only types into el: Space in a field that takes
// text, Enter in a text area or a rich editor.
function tamselKeyTypes(kind, el) {
  if (tamselPageItself(el)) return false;
  if (kind === 'space') return tamselTakesText(el);
  return kind === 'enter' && (el.tagName === 'TEXTAREA' || el.isContentEditable);
}

// Arms the press guard for a key that presses what the preview named
// (expected): {ok}, {changed} naming what it presses now, or {moved} naming
// where the focus is when it would press another element of the same name
// than the look's preview found. The key's own events may reach the focused
// element; what it activates (a click, a form's submission) must be the
// target. A key that presses nothing here, or nothing that can be known, is
// armed to activate nothing; one that only types here is armed as a key that
// types is (tamselArmTyping).
function tamselArmKeyPress(kind, expected, look) {
  const found = tamselKeyTarget(kind, null);
  if (!found && expected) return {changed: '没有可触发的控件'};
  if (found && found.frame) return {changed: '页面中的另一个框架'};
  const target = found ? tamselKeyText(found) : '';
  if (target !== expected) return {changed: target};
  if (look && expected && !tamselKeyAsLooked(found, look)) {
    const focused = tamselFocusedElement();
    return {moved: tamselPageItself(focused) ? '页面本身' : tamselPressText(focused).split('\n')[0]};
  }
  const focused = found ? found.focused : tamselFocusedElement();
  // Where the key only types, its text goes, as any typing key's, only into the field that has the focus.
  if (tamselKeyTypes(kind, focused)) {
    tamselArmPress([], true, 0, null, {keyTargets: [focused], typing: focused});
    return {ok: true};
  }
  const element = found && !found.unknown ? found.element : null;
  const forms = [found && found.form, element && element.form].filter(Boolean);
  // A drop-down's choice is the option the key moves to when the key comes.
  const choosing = found && found.option;
  // Enter and Space activate from where their keypress goes, which a closed shadow root hides: the
  // focus must still be where it was judged (a keydown may hand it on to the button beside).
  const pressing = kind === 'enter' || kind === 'space';
  const recheck = choosing || pressing ? (event) => {
    if (pressing && event.type === 'keypress' && tamselFocusedElement() !== focused) return tamselFocusNow();
    if (!choosing || event.type !== 'keydown') return '';
    const now = tamselKeyTarget(kind, null);
    return now && now.option === found.option && tamselKeyText(now) === target ? '' : (now ? tamselKeyText(now) : '没有可触发的控件');
  } : null;
  tamselArmPress(element ? [element] : [], true, 0, null, {keyTargets: [focused, element].filter(Boolean), forms: forms,
    recheck: recheck, holdFocus: pressing && !!focused});
  return {ok: true};
}
