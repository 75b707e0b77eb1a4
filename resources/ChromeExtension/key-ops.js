// Keys that act: Enter, Space, an access key and the keys that choose, each
// pressed only at what the preview named, in the frame that holds the focus,
// with the press guard armed in every frame (press-guard.js); the keys that
// only type or move go through key-typing.js. A key is sent only while every
// frame on the way to the focus still holds it, and a reply says a key went
// to a frame no script of ours watches when its own frame saw none of it.

const namedKeys = {
  Enter: {code: 'Enter', keyCode: 13, text: '\r'},
  Tab: {code: 'Tab', keyCode: 9},
  Escape: {code: 'Escape', keyCode: 27},
  Backspace: {code: 'Backspace', keyCode: 8},
  Delete: {code: 'Delete', keyCode: 46},
  ArrowUp: {code: 'ArrowUp', keyCode: 38},
  ArrowDown: {code: 'ArrowDown', keyCode: 40},
  ArrowLeft: {code: 'ArrowLeft', keyCode: 37},
  ArrowRight: {code: 'ArrowRight', keyCode: 39},
  PageUp: {code: 'PageUp', keyCode: 33},
  PageDown: {code: 'PageDown', keyCode: 34},
  Home: {code: 'Home', keyCode: 36},
  End: {code: 'End', keyCode: 35},
  Space: {code: 'Space', keyCode: 32, text: ' ', key: ' '},
};
const keyAliases = {Return: 'Enter', Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', ' ': 'Space'};
const modifierBits = {Alt: 1, Control: 2, Ctrl: 2, Meta: 4, Command: 4, Shift: 8};

// "Control+A" and the like as one key event description, or null.
function keyEvent(text) {
  const parts = String(text).split('+').map((p) => p.trim()).filter(Boolean);
  if (parts.length === 0) return null;
  let modifiers = 0;
  for (const part of parts.slice(0, -1)) {
    const bit = modifierBits[part.charAt(0).toUpperCase() + part.slice(1).toLowerCase()];
    if (!bit) return null;
    modifiers |= bit;
  }
  let key = parts[parts.length - 1];
  key = keyAliases[key] || key;
  const named = namedKeys[key] || namedKeys[Object.keys(namedKeys).find((k) => k.toLowerCase() === key.toLowerCase())];
  if (named) return Object.assign({key: named.key || key, modifiers: modifiers}, named, {text: modifiers & 7 ? undefined : named.text});
  if ([...key].length !== 1) return null;
  const upper = key.toUpperCase();
  const letter = /^[A-Z0-9]$/.test(upper);
  return {key: key, code: letter ? (/[0-9]/.test(upper) ? 'Digit' : 'Key') + upper : '', keyCode: letter ? upper.charCodeAt(0) : 0,
    text: modifiers & 7 ? undefined : key, unmodified: key, modifiers: modifiers};
}

// Sends the key; answers when its key down was sent and when the page had
// taken it ({sent, taken}, in milliseconds since the epoch).
async function pressKeyEvent(tabId, event) {
  await debugTab(tabId);
  const base = {key: event.key, code: event.code, windowsVirtualKeyCode: event.keyCode, nativeVirtualKeyCode: event.keyCode,
    modifiers: event.modifiers};
  const sent = performance.timeOrigin + performance.now();
  await debugCommand(tabId, 'Input.dispatchKeyEvent',
    // An access key (Alt with a character) is looked for on a whole key-down, by its unmodified text.
    Object.assign({type: event.text || (event.modifiers & 1 && event.unmodified) ? 'keyDown' : 'rawKeyDown', text: event.text,
      unmodifiedText: event.text || event.unmodified}, base));
  const taken = performance.timeOrigin + performance.now();
  await debugCommand(tabId, 'Input.dispatchKeyEvent', Object.assign({type: 'keyUp'}, base));
  return {sent: sent, taken: taken};
}

// The tamselFieldKind of the field that takes typed keys, judged in every
// frame of the tab (another origin's frame answers only for itself): of the
// frames whose document has the focus, or of all when none says so;
// 'unknown' when the focus is in a frame none of them could look into.
async function focusedFieldKind(tabId) {
  const target = {tabId: tabId, allFrames: true};
  let results;
  try {
    await chrome.scripting.executeScript({target: target, files: pageScriptFiles});
    results = await chrome.scripting.executeScript({target: target, func: () => tamselFocusedField()});
  } catch (e) {
    throw new Error(notScriptable + '（' + errorText(e) + '）');
  }
  const frames = (results || []).map((r) => r && r.result).filter((f) => f && typeof f === 'object');
  if (frames.length === 0) throw new Error(notScriptable);
  const focused = frames.filter((f) => f.focus);
  const judged = focused.length ? focused : frames;
  if (judged.some((f) => f.kind === 'credential')) return 'credential';
  if (judged.some((f) => f.kind === 'account')) return 'account';
  // The focus is in a frame no script of ours could look into.
  if (judged.every((f) => f.opaque)) return 'unknown';
  return null;
}

async function pressKeyOperation(request, context) {
  const tab = await showTab(await targetTab());
  const name = String(request.key || 'Enter');
  const event = keyEvent(name);
  if (!event) throw new Error('不支持的按键：' + name + '。可用如 Enter、Escape、Tab、Backspace、ArrowDown、PageDown 或 Control+A。');
  // In a credential field only keys that move or submit are pressed: no characters, no pasting.
  const moving = ['Enter', 'Tab', 'Escape', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown'];
  if (moving.indexOf(event.key) < 0 || (event.modifiers & ~8) !== 0) {
    const kind = await focusedFieldKind(tab.id);
    if (kind === 'credential') throw new Error(tamselCredentialRefusal);
    if (kind === 'account') throw new Error(tamselAccountRefusal);
    if (kind === 'unknown') throw new Error('焦点位于扩展无法检查的框架中，无法确认它不是密码或验证码输入框，未按键。请改用 chrome_fill 填写已列出的输入框。');
  }
  // A key that activates a control is pressed only while that control has the focus; one that types
  // only reaches the element that has the focus now.
  // A tab or popup the page opens on any key is followed, as on a press.
  const before = await openTabIds();
  const where = !keyKind(event) ? await guardedTyping(tab.id, name, event, moving.indexOf(event.key) < 0 || (event.modifiers & ~8) !== 0)
    : await guardedKey(tab.id, name, event, String(request.expected || ''), request);
  const followed = await followOpened(tab.id, before, context);
  if (followed) return '已在页面按下 ' + name + where + followed;
  const now = await settledTab(tab.id, context, 3000);
  return '已在页面按下 ' + name + where + '。\n' + tabLine(now);
}

// How the key presses what has the focus, as tamselKeyTarget reads it:
// 'enter' and 'space' with any modifiers, 'access:<character>' for a
// character with Alt, 'choose:<key>' for an arrow, Home, End or a page key
// without Alt, Control or Meta; '' for a key that presses nothing.
function keyKind(event) {
  if (!event) return '';
  if (event.key === 'Enter') return 'enter';
  if (event.code === 'Space') return 'space';
  if ((event.modifiers & 1) && event.unmodified) return 'access:' + event.unmodified.toLowerCase();
  if (!(event.modifiers & 7) && /^(Arrow(Up|Down|Left|Right)|Home|End|PageUp|PageDown)$/.test(event.key)) return 'choose:' + event.key;
  return '';
}

const unseenFocus = '无法确认该位置的内容：焦点位于扩展无法查看的框架中，无法确认按键会触发什么';

// What a key of kind presses, followed into the frame that holds the focus:
// {frameId, target}; frameId -1 when the focus is in a frame the extension
// cannot look into, with the frame that draws it (parent) and the token it
// keeps that frame element by (held); path holds each frame element the
// focus is in on the way ({frameId} of the frame that draws it, held).
// control (an id of the listing, in the tab's page or in one of its frames)
// stands for the focused element, in its own frame.
// Under look, the frame keeps what it found there (tamselPreviewKey).
async function keyTarget(tabId, kind, control, look) {
  const named = control;
  const given = control ? controlAddress(control) : {frameId: 0, id: ''};
  let frameId = given.frameId;
  control = given.id;
  const args = () => [kind, control, look || ''];
  const path = [];
  for (let depth = 0; depth < 8; depth++) {
    const found = frameId === 0 ? await callInPage(tabId, 'tamselPreviewKey', args(), 0)
      : await callInPage(tabId, 'tamselPreviewKey', args(), frameId).catch(() => null);
    if (!found) return {frameId: -1, target: unseenFocus, path: path};
    if (found.stale) throw new Error(staleControl(named));
    if (found.frame === undefined) return {frameId: frameId, target: found.target, path: path};
    const parent = frameId;
    path.push({frameId: parent, held: found.held});
    frameId = found.frame ? await frameNamed(tabId, found.frame) : -1;
    if (frameId < 0) return {frameId: -1, target: unseenFocus, parent: parent, held: found.held, path: path};
    control = '';
  }
  return {frameId: -1, target: unseenFocus, path: path};
}

// Where the focus went instead, when a frame on path (keyTarget's) no longer
// holds it: '' while each does. A key goes to the frame the focus is in.
async function focusPathMoved(tabId, path) {
  for (const hop of path || []) {
    const held = await callInPage(tabId, 'tamselFrameFocused', [hop.held], hop.frameId).catch(() => null);
    if (!held) return '无法确认的位置';
    if (!held.ok) return held.moved;
  }
  return '';
}

// Presses a key that activates what has the focus with the press guard armed
// in every frame and, in the frame that holds the focus, at what the key
// presses there, when that is still expected (what the preview named);
// every frame stays armed through the key, one that holds nothing to press
// too. request.look names the documents the key was judged in. Answers what
// the reply adds: where the key went, when that was a frame no script of ours enters.
function guardedKey(tabId, name, event, expected, request) {
  return withFreshDocumentsGuarded(tabId, () => guardedKeyArmed(tabId, name, event, expected, request));
}

async function guardedKeyArmed(tabId, name, event, expected, request) {
  const found = await keyTarget(tabId, keyKind(event), '');
  // The frame the preview found the key's target in, when it looked.
  const looked = keyLooks.get(request.look);
  let reports = [];
  let dialog = null;
  let times = null;
  try {
    await armElsewhere(tabId, true);
    // Focus in a frame no script of ours enters takes the key as it is, once its card allowed it, while
    // that very frame holds the focus.
    const look = looked !== undefined && expected ? request.look : '';
    const armed = look && (looked.frameId !== found.frameId || looked.parent !== found.parent) ? {moved: '页面中的另一个框架'}
      : found.frameId < 0 ? (found.target !== expected ? {changed: found.target}
        : await armFrameFocus(tabId, found, look ? looked.held : found.held, false))
      : await callInPage(tabId, 'tamselArmKeyPress', [keyKind(event), expected, look], found.frameId);
    if (armed && armed.changed !== undefined)
      throw new Error('未按键：焦点所在位置按下 ' + name + ' 将触发的内容已变为' + (String(armed.changed).split('\n')[0] || '没有可触发的控件') +
        '。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
    if (armed && armed.moved !== undefined && found.frameId < 0 && !(look && looked.frameId >= 0))
      throw new Error('未按键：检查之后页面把焦点从扩展无法查看的框架移到了' + armed.moved + '，没有按下 ' + name +
        '。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
    if (armed && armed.moved !== undefined)
      throw new Error('未按键：检查之后页面把焦点移到了' + armed.moved + '，按下 ' + name + ' 将触发的已不是检查时的' +
        expected.split('\n')[0] + '，没有按下。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
    const moved = await lookChanged(request, tabId);
    if (moved) throw new Error(lookMoved('未按键：', moved));
    await keepsFocusPath(tabId, name, found);
    dialog = await unlessDialog(tabId, async () => { times = await pressKeyEvent(tabId, event); });
  } finally {
    reports = dialog ? [] : await disarmAll(tabId);
  }
  if (dialog) throw new Error(dialogAfter('按下 ' + name, dialog));
  if (found.frameId < 0) return opaqueKeyWent(tabId, name, reports, found, times);
  const own = reports.find((r) => r.frameId === found.frameId);
  const foiled = reports.find((r) => r.foiled);
  if (!foiled) return keyReached(name, own, expected.split('\n')[0] || '焦点所在的元素');
  if (foiled.moved && !pressRan(own, ''))
    throw new Error('未按键生效：按下 ' + name + ' 时页面把网址换成了 ' + String(foiled.moved).slice(0, 300) + movedStopped);
  const why = foiled.fresh ? '页面载入了新的文档' : own && own.movedAway ? '页面在按键途中把焦点移到了' + own.foiled
    : '焦点或它触发的是' + (own && own.foiled ? own.foiled : '页面中的另一个框架');
  const ran = pressRan(own, expected.split('\n')[0] || '焦点所在的元素');
  if (ran)
    throw new Error('按键未完整生效：按下 ' + name + ' 时' + ran + '；之后' + why +
      '，其余部分已拦截。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次按键。');
  throw new Error('未按键生效：按下 ' + name + ' 时' + why +
    '，已拦截，页面上没有元素被触发。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
}

// Throws unless the frames on the way to found's frame (keyTarget's) still
// hold the focus, just before the key is sent.
async function keepsFocusPath(tabId, name, found) {
  const away = await focusPathMoved(tabId, found.path);
  if (away)
    throw new Error('未按键：检查之后页面把焦点移出了' + (found.frameId < 0 ? '扩展无法查看的框架' : '按键所在的框架') + '，移到了' + away +
      '，没有按下 ' + name + '。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
}

// '' when the key's own frame saw its events (own, its report) or no longer
// answers for them (its document went); else the key went to a frame none of
// our scripts watches, and the reply says so.
function keyReached(name, own, named) {
  if (!own || own.expired || own.seen.length) return '';
  throw new Error('未能确认按键：按下 ' + name + ' 时焦点已不在' + named + '所在的框架，按键没有送到' + named +
    '，可能送到了扩展无法查看的框架。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次按键。');
}

// What the key would activate, named as a click preview names a control;
// empty when it activates nothing. With control, as if that control had the focus.
async function previewKeyOperation(request) {
  const tab = await targetTab();
  await recordLook(request, tab.id);
  const kind = keyKind(keyEvent(String(request.key || 'Enter')));
  if (!kind) return '';
  const look = typeof request.look === 'string' && request.look.length <= 80 ? request.look : '';
  const found = await keyTarget(tab.id, kind, String(request.control || ''), look);
  if (look) {
    keyLooks.delete(look);
    keyLooks.set(look, {frameId: found.frameId, parent: found.parent, held: found.held});
    if (keyLooks.size > 32) keyLooks.delete(keyLooks.keys().next().value);
  }
  return found.target;
}

// look token -> the frame a key's preview found its target in ({frameId},
// and for a frame no script of ours enters, where keyTarget found it).
const keyLooks = new Map();

