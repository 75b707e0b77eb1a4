// Keys that only type or move (characters, Backspace, Delete, Tab, a paste,
// Control with a letter): each goes only into the element that has the focus
// when it is sent, in the frame that holds it, with the press guard armed in
// every frame (press-guard.js). A page that moves the focus on the key's own
// events, on a timer, into a shadow root or another frame gets nothing typed
// there, and the reply says where the focus went. Tab's own move of the focus
// is its purpose: where it lands is named, and what the next key does there
// is judged when that key is sent.

const unseenTyping = '焦点位于扩展无法检查的框架中';

// Where a key that types goes, followed into the frame that holds the focus:
// {frameId, target}; frameId -1 when the focus is in a frame the extension
// cannot look into, with parent, held and path as keyTarget gives them.
async function typingTarget(tabId) {
  let frameId = 0;
  const path = [];
  for (let depth = 0; depth < 8; depth++) {
    const found = frameId === 0 ? await callInPage(tabId, 'tamselTypingTarget', [], 0)
      : await callInPage(tabId, 'tamselTypingTarget', [], frameId).catch(() => null);
    if (!found) return {frameId: -1, target: unseenTyping, path: path};
    if (found.frame === undefined) return {frameId: frameId, target: found.target, path: path};
    const parent = frameId;
    path.push({frameId: parent, held: found.held});
    frameId = found.frame ? await frameNamed(tabId, found.frame) : -1;
    if (frameId < 0) return {frameId: -1, target: unseenTyping, parent: parent, held: found.held, path: path};
  }
  return {frameId: -1, target: unseenTyping, path: path};
}

// Presses the key with every frame armed, the focused element's frame for
// that element alone; typing says the key may change text (refused in a
// credential or account field). Answers what the reply adds: where the key
// went and where the focus is after it, when it moved.
function guardedTyping(tabId, name, event, typing) {
  return withFreshDocumentsGuarded(tabId, () => guardedTypingArmed(tabId, name, event, typing));
}

async function guardedTypingArmed(tabId, name, event, typing) {
  await debugTab(tabId);
  const found = await typingTarget(tabId);
  let reports = [];
  let dialog = null;
  let times = null;
  try {
    await armElsewhere(tabId, true, true);
    // Focus in a frame no script of ours enters: only a key that changes no text goes in, as it is,
    // while that very frame holds the focus.
    if (found.frameId < 0 && typing)
      throw new Error('焦点位于扩展无法检查的框架中，无法确认它不是密码或验证码输入框，未按键。请改用 chrome_fill 填写已列出的输入框。');
    if (found.frameId < 0) {
      const armed = await armFrameFocus(tabId, found, found.held, true);
      if (armed && armed.moved !== undefined)
        throw new Error('未按键：焦点在检查之后从扩展无法查看的框架移到了' + armed.moved + '，没有按下 ' + name +
          '。请用 chrome_screenshot 查看页面，需要时先用 chrome_click 选中要输入的位置。');
    } else {
      const armed = await callInPage(tabId, 'tamselArmTyping', [found.target, typing], found.frameId);
      if (!armed || armed.changed !== undefined)
        throw new Error('未按键：焦点在检查之后从' + found.target + '移到了' + ((armed && armed.changed) || '页面中的其他位置') +
          '，没有按下 ' + name + '。请用 chrome_screenshot 查看页面，需要时先用 chrome_click 选中要输入的位置。');
    }
    await keepsFocusPath(tabId, name, found);
    dialog = await unlessDialog(tabId, async () => { times = await pressKeyEvent(tabId, event); });
  } finally {
    reports = dialog ? [] : await disarmAll(tabId);
  }
  if (dialog) throw new Error(dialogAfter('按下 ' + name, dialog));
  if (found.frameId < 0) return opaqueKeyWent(tabId, name, reports, found, times);
  const own = reports.find((r) => r.frameId === found.frameId);
  const foiled = reports.find((r) => r.foiled);
  if (foiled) {
    const why = foiled.fresh ? '页面载入了新的文档' : '焦点被页面从' + found.target + '移到了' + foiled.foiled;
    const head = own && own.landed ? '按键未完整生效：按下 ' + name + ' 时已输入到' + found.target + '；之后' + why + '，其余部分已拦截。'
      : '未输入：按下 ' + name + ' 时' + why + '，已拦截这次按键，那里没有输入或删除任何文字。';
    throw new Error(head + '请用 chrome_screenshot 查看页面后再决定是否重试；要在别处输入，请先用 chrome_click 选中它。');
  }
  keyReached(name, own, found.target);
  const went = '，按键送到了' + found.target;
  return own && own.left ? went + '，之后焦点移到了' + own.left : went;
}

// Arms the frame that draws found's frame (one no script of ours enters) for
// a key sent into the frame element it kept as held: null when that frame
// cannot be reached (the frames around stay armed), else tamselArmFrameFocus's answer.
async function armFrameFocus(tabId, found, held, typing) {
  if (found.parent === undefined || !held) return null;
  const armed = await callInPage(tabId, 'tamselArmFrameFocus', [held, typing], found.parent).catch(() => null);
  return armed && armed.moved !== undefined ? armed : null;
}

// Where a key sent while the focus was in a frame no script of ours enters
// went: a frame we watch that got any of it stopped it (the focus had left
// that frame); one whose focus had left for another such frame before the
// key was sent (times, pressKeyEvent's) sent it there, and one that left
// while the page took the key may have; else the frame took it, and where
// the focus is after it is named.
async function opaqueKeyWent(tabId, name, reports, found, times) {
  const foiled = reports.find((r) => r.foiled);
  if (foiled) {
    const now = await focusNamed(tabId);
    throw new Error('未按键生效：按下 ' + name + ' 时焦点已不在检查时扩展无法查看的框架中' +
      (now === unseenFrameFocus ? '' : '，而在' + now) + '，已拦截这次按键，页面上没有元素收到它。' +
      '请用 chrome_screenshot 查看页面后再决定是否重试。');
  }
  const now = await focusNamed(tabId);
  const held = reports.find((r) => r.frameId === found.parent && r.frameLeft !== undefined);
  const left = held && held.frameLeft ? held.frameLeft : 0;
  const elsewhere = held && !held.frameHeld && now === unseenFrameFocus;
  if (left && times && left <= times.sent)
    throw new Error('未能确认按键：按下 ' + name + ' 之前页面把焦点从检查时扩展无法查看的框架移到了' +
      (now === unseenFrameFocus ? '另一个扩展无法查看的框架' : now === focusOutside ? '页面之外' : now) +
      '，按键没有送到检查时的框架，可能送到了另一个扩展无法查看的框架。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次按键。');
  if (left && elsewhere && times && left <= times.taken)
    throw new Error('未能确认按键：按下 ' + name + ' 时页面把焦点从检查时扩展无法查看的框架移到了另一个扩展无法查看的框架，' +
      '无法确认按键送到了哪一个框架。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次按键。');
  const after = elsewhere ? '，之后焦点移到了另一个扩展无法查看的框架'
    : now === unseenFrameFocus ? '，之后焦点仍在扩展无法查看的框架中'
    : now === focusOutside ? '，之后焦点离开了页面' : '，之后焦点移到了' + now;
  return '，按键送到了焦点所在的扩展无法查看的框架' + after;
}

const unseenFrameFocus = '扩展无法查看的框架';
const focusOutside = '页面之外';

// Where the tab's focus is now, as a reply names it.
async function focusNamed(tabId) {
  let inPage = true;
  try {
    const results = await within(chrome.scripting.executeScript({target: {tabId: tabId}, func: () => document.hasFocus()}), 1500);
    inPage = !(Array.isArray(results) && results[0] && results[0].result === false);
  } catch (e) {
    // named by the frames below
  }
  if (!inPage) return focusOutside;
  const found = await typingTarget(tabId).catch(() => ({frameId: -1}));
  return found.frameId < 0 ? unseenFrameFocus : found.target;
}
