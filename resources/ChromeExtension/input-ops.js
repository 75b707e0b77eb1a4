// Clicks, fills, scrolling and drop-downs, and the guarded sending that
// presses and keys share (key-ops.js, key-typing.js). A page script cannot
// make a trusted click or key press (no user activation, no default action
// such as a form's submission by Enter, no focus moves by Tab), so presses
// and keys go through chrome.debugger's input events; everything else stays a page script.

const debuggedTabs = new Set();

chrome.debugger.onDetach.addListener((source) => debuggedTabs.delete(source.tabId));

async function debugTab(tabId) {
  if (debuggedTabs.has(tabId)) return;
  try {
    await chrome.debugger.attach({tabId: tabId}, '1.3');
  } catch (e) {
    if (!/already attached/i.test(errorText(e))) throw new Error('无法接管此标签页的输入（' + errorText(e) + '）。');
  }
  debuggedTabs.add(tabId);
  // The dialogs a press brings up are reported (page-dialogs.js).
  await debugCommand(tabId, 'Page.enable').catch(() => null);
}

function debugCommand(tabId, method, params) {
  return chrome.debugger.sendCommand({tabId: tabId}, method, params || {});
}

// A step that does not finish within ms (a frame that keeps reloading can hold one forever): {late} then.
function within(promise, ms) {
  let timer;
  return Promise.race([promise, new Promise((resolve) => { timer = setTimeout(() => resolve({late: true}), ms); })])
    .finally(() => clearTimeout(timer));
}

const framesUnsteady = '页面中的框架一直在重新载入，无法在按下前守护每个框架，没有按下。请稍后再试，或用 chrome_screenshot 查看页面。';
const pressingTabs = new Map();  // tab id -> presses running in it
let pressSerial = 0;

// press-fresh.js asks whether its document is in a tab being pressed.
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || message.tamselFreshDocument !== true) return false;
  sendResponse({pressing: !!(sender.tab && pressingTabs.get(sender.tab.id))});
  return false;
});

// Runs press() while every document that begins in any frame starts armed
// to let no press through (press-fresh.js): only the documents armed for the
// press take it.
async function withFreshDocumentsGuarded(tabId, press) {
  const id = 'tamsel-press-' + (++pressSerial);
  pressingTabs.set(tabId, (pressingTabs.get(tabId) || 0) + 1);
  let registered = false;
  try {
    await chrome.scripting.registerContentScripts([{id: id, matches: ['<all_urls>'], js: ['press-guard.js', 'press-fresh.js'],
      runAt: 'document_start', allFrames: true, matchOriginAsFallback: true, persistAcrossSessions: false}]);
    registered = true;
    return await press();
  } finally {
    const left = (pressingTabs.get(tabId) || 1) - 1;
    if (left > 0) pressingTabs.set(tabId, left);
    else pressingTabs.delete(tabId);
    if (registered) await chrome.scripting.unregisterContentScripts({ids: [id]}).catch(() => null);
  }
}

// Presses at (x, y) with the press guard armed in every frame of the tab
// (press-guard.js): arm(), run in the frame that holds the target, checks
// once more and arms that frame, or throws to press nothing. Frame elements
// are kept out of the hit test by a user style sheet the page cannot
// outweigh: in every document for a target of the tab's page, in the
// target's document for one in a frame (a frame its page moves over the
// target takes nothing). Throws when the guard
// stopped any part of the press, a document that began during it took part
// of it, or the press did not reach the target. request.look names the
// documents the press was judged in (document-look.js).
function guardedPress(tabId, frameId, x, y, arm, named, request) {
  return withFreshDocumentsGuarded(tabId, () => guardedPressArmed(tabId, frameId, x, y, arm, named, request));
}

async function guardedPressArmed(tabId, frameId, x, y, arm, named, request) {
  await debugTab(tabId);
  const before = await chrome.tabs.get(tabId);
  const at = {x: x, y: y};
  // The target's own document, and for a target in the tab's page every document.
  const frames = frameId === 0 ? {tabId: tabId, allFrames: true} : {tabId: tabId, frameIds: [frameId]};
  await hover(tabId, at, named);
  await new Promise((resolve) => setTimeout(resolve, 60));
  let sheet = null;
  let reports = [];
  let dialog = null;
  try {
    await armElsewhere(tabId, false);
    sheet = chrome.scripting.insertCSS(frameSheet(frames)).then(() => true, () => false);
    const inserted = await within(sheet, 2000);
    if (inserted && inserted.late) throw new Error('未点击：' + framesUnsteady);
    // The browser routes a press to a frame's process by what the page last drew: the sheet takes
    // effect once a frame drawn with it is on the screen.
    await within(chrome.scripting.executeScript({target: frameId === 0 ? {tabId: tabId} : frames,
      func: () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))}).catch(() => null), 500);
    const armed = await within(arm(), 2000);
    if (armed && armed.late) throw new Error('未点击：' + framesUnsteady);
    // Armed, the tab must still hold the documents the press was judged in.
    const moved = await lookChanged(request, tabId);
    if (moved) throw new Error(lookMoved('未点击：', moved));
    dialog = await unlessDialog(tabId, async () => {
      await debugCommand(tabId, 'Input.dispatchMouseEvent', Object.assign({type: 'mousePressed', button: 'left', buttons: 1, clickCount: 1}, at));
      await debugCommand(tabId, 'Input.dispatchMouseEvent', Object.assign({type: 'mouseReleased', button: 'left', buttons: 0, clickCount: 1}, at));
    });
  } finally {
    // A page that waits on its dialog answers nothing; its guards end on their own time.
    reports = dialog ? [] : await disarmAll(tabId);
    // Taken out once it is in, however late that is.
    if (sheet) await within(sheet.then((inserted) => inserted && chrome.scripting.removeCSS(frameSheet(frames)).catch(() => null)), 2000);
  }
  if (dialog) throw new Error(dialogAfter('点击' + named, dialog));
  // A document that began during a press that was stopped (one the page put where the press goes,
  // out of the hit test or not) is named as the reason.
  if (reports.some((r) => r.fresh) && reports.some((r) => r.foiled)) throw new Error('未点击：按下时页面载入了新的文档' + pressStopped);
  // A press that made the page go leaves no document to answer for it.
  const own = reports.find((r) => r.frameId === frameId);
  if (!own || own.expired || own.fresh) {
    const now = await chrome.tabs.get(tabId);
    if (now.status === 'loading' || now.url !== before.url) return;
  }
  const shifted = reports.find((r) => r.moved);
  if (shifted) throw new Error('未点击：按下' + named + '时页面把网址换成了 ' + String(shifted.moved).slice(0, 300) + movedStopped);
  // Nothing we watch got any of it: a frame no script of ours enters drawn at the point took it.
  if (own && own.seen.length === 0 && !reports.some((r) => r.foiled)) {
    const there = await pointTarget(tabId, x, y).catch(() => null);
    if (there && there.frameId < 0)
      throw new Error('未能确认点击：按下位置上是扩展无法查看的框架，按下落在了那个框架里，' + named +
        '没有收到。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次点击。');
  }
  judgePress(reports, frameId, [['pointerdown', 'mousedown'], ['pointerup', 'mouseup'], 'click'], '未点击：按下时' + named + '的位置上显示的是',
    named);
}

// The user style sheet that keeps the frame elements of target's documents out of the hit test.
function frameSheet(target) {
  return {target: target, origin: 'USER', css: 'iframe,frame,embed,object,fencedframe{pointer-events:none!important}'};
}

// Moves the mouse to at, ahead of a press there; throws when the page brings up
// a dialog on the move (the tab then waits for the user, and nothing was pressed).
async function hover(tabId, at, named) {
  const dialog = await unlessDialog(tabId, () => debugCommand(tabId, 'Input.dispatchMouseEvent',
    Object.assign({type: 'mouseMoved', button: 'none'}, at)));
  if (dialog)
    throw new Error('未点击：鼠标移到' + named + '上时页面弹出了' + dialogText(dialog) + '，标签页在等待用户在 Chrome 中回应，没有按下。' +
      '请告诉用户在 Chrome 中处理这个对话框，之后再用 chrome_screenshot 查看页面。');
}

// A press at (x, y) of the tab, judged to land in a frame none of our scripts
// may look into: that frame takes it as it is, while every frame we can
// script is armed to let none of it through, so that nothing the page puts
// over the point meanwhile takes it; path (pointTarget's) must still lead
// to that frame element just before the press.
function opaquePress(tabId, x, y, named, request, path) {
  return withFreshDocumentsGuarded(tabId, async () => {
    await debugTab(tabId);
    const at = {x: x, y: y};
    let reports = [];
    let dialog = null;
    try {
      await armElsewhere(tabId, false);
      const moved = await lookChanged(request, tabId);
      if (moved) throw new Error(lookMoved('未点击：', moved));
      await hover(tabId, at, named);
      const covered = await pathCovered(tabId, path);
      if (covered)
        throw new Error('未点击：按下时视口坐标 (' + x + ', ' + y + ') 上显示的已不是检查时扩展无法查看的框架，而是' + covered + coverStopped);
      dialog = await unlessDialog(tabId, async () => {
        await debugCommand(tabId, 'Input.dispatchMouseEvent', Object.assign({type: 'mousePressed', button: 'left', buttons: 1, clickCount: 1}, at));
        await debugCommand(tabId, 'Input.dispatchMouseEvent', Object.assign({type: 'mouseReleased', button: 'left', buttons: 0, clickCount: 1}, at));
      });
    } finally {
      reports = dialog ? [] : await disarmAll(tabId);
    }
    if (dialog) throw new Error(dialogAfter('点击' + named, dialog));
    const foiled = reports.find((r) => r.foiled);
    if (!foiled) return;
    const why = foiled.fresh ? '页面载入了新的文档' : '视口坐标 (' + x + ', ' + y + ') 上显示的已不是检查时扩展无法查看的框架';
    throw new Error('未点击：按下时' + why + pressStopped);
  });
}

// What a stopped press activated before it was stopped, as its reply names
// it: '' when it activated nothing (no click, no submission reached the target).
function pressRan(own, named) {
  const seen = own ? own.seen : [];
  if (seen.indexOf('click') < 0 && seen.indexOf('submit') < 0) return '';
  return '已触发' + named + '（页面收到了 ' + seen.join('、') + '）';
}

// Every frame the extension can script is armed to stop the press (for a
// key that types, typing too); throws when that does not finish promptly.
// A key's frames name where their focus is when they stop it.
async function armElsewhere(tabId, keyed, typing) {
  const arming = (async () => {
    try {
      await chrome.scripting.executeScript({target: {tabId: tabId, allFrames: true}, files: keyed ? pageScriptFiles : ['press-guard.js']});
      await chrome.scripting.executeScript({target: {tabId: tabId, allFrames: true}, func: tamselArmElsewhereIn,
        args: [keyed, !!typing]});
    } catch (e) {
      // The frames that took it are armed; the target's frame is checked on its own.
    }
  })();
  const done = await within(arming, 2000);
  if (done && done.late) throw new Error((keyed ? '未按键：' : '未点击：') + framesUnsteady);
}

function tamselArmElsewhereIn(keyed, typing) {
  return tamselArmElsewhere(keyed, 0, typing);
}

async function disarmAll(tabId) {
  try {
    const results = await within(chrome.scripting.executeScript({target: {tabId: tabId, allFrames: true}, func: () => tamselDisarmPress()}), 2000);
    if (!Array.isArray(results)) return [];
    return results.filter((r) => r && r.result).map((r) => Object.assign({frameId: r.frameId}, r.result));
  } catch (e) {
    return [];
  }
}

const pressStopped = '，已拦截这次按下，页面上没有元素被点击。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。';
// The rest of a press found covered just before it was sent.
const coverStopped = '，没有按下。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。';
// The rest of a press on a page that changed its address during it.
const movedStopped = '（页面内换到了另一页），已拦截这次按下的其余部分，没有点击。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。';

// Throws unless the target's frame saw every one of needed (an event type, or
// a list of which one will do) reach the target and no frame stopped anything.
function judgePress(reports, frameId, needed, stoppedAt, named) {
  const own = reports.find((r) => r.frameId === frameId);
  const ran = own && (own.foiled || reports.some((r) => r.foiled)) ? pressRan(own, named) : '';
  if (ran)
    throw new Error('未完整点击：' + ran + '；之后' + stoppedAt.replace(/^未点击：/, '') + (own.foiled || '页面中的另一个框架') +
      '，其余部分已拦截。请用 chrome_screenshot 查看页面后再决定是否重试，不要直接重复这次点击。');
  if (own && own.foiled) throw new Error(stoppedAt + own.foiled + pressStopped);
  if (reports.some((r) => r.frameId !== frameId && r.foiled)) throw new Error(stoppedAt + '页面中的另一个框架' + pressStopped);
  if (!own || needed.some((types) => [].concat(types).every((type) => own.seen.indexOf(type) < 0)))
    throw new Error('未能确认点击：按下没有到达' + named + '（页面可能在按下时发生了变化），请用 chrome_screenshot 查看页面后再决定是否重试。');
}

// What a press at (x, y) of the tab presses, followed into the frames drawn
// there: {frameId, x, y, target, path} in the frame's own pixels; target says
// so when the point is in a frame the extension cannot look into. path holds
// each frame element the press goes through on its way: {frameId} of the
// frame that draws it, the token it keeps it by (held) and the point there.
async function pointTarget(tabId, x, y) {
  if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error('请提供控件编号 id，或视口坐标 x 与 y。');
  let frameId = 0;
  const path = [];
  for (let depth = 0; depth < 8; depth++) {
    // The tab's own page must take scripts; a frame in it need not.
    const found = frameId === 0 ? await callInPage(tabId, 'tamselPreviewPoint', [x, y], 0)
      : await callInPage(tabId, 'tamselPreviewPoint', [x, y], frameId).catch(() => null);
    if (!found) return {frameId: -1, x: x, y: y, target: unseenFrame, path: path};
    if (found.frame === undefined) return {frameId: frameId, x: x, y: y, target: found.target, path: path};
    path.push({frameId: frameId, held: found.held, x: x, y: y});
    frameId = found.frame ? await frameNamed(tabId, found.frame) : -1;
    if (frameId < 0) return {frameId: -1, x: x, y: y, target: unseenFrame, path: path};
    x = found.x;
    y = found.y;
  }
  return {frameId: -1, x: x, y: y, target: unseenFrame, path: path};
}

// What the frames around a target's frame draw, on path (pointTarget's),
// where the frame elements the press goes through should be: '' when each
// is, else what is drawn over the first that is not.
async function pathCovered(tabId, path) {
  for (const hop of path || []) {
    const drawn = await callInPage(tabId, 'tamselFrameDrawnAt', [hop.held, hop.x, hop.y], hop.frameId).catch(() => null);
    if (!drawn) return '无法确认的元素';
    if (!drawn.ok) return drawn.there;
  }
  return '';
}

// The id of the frame whose press guard was given token, or -1 when none took it within a moment.
async function frameNamed(tabId, token) {
  for (let attempt = 0; attempt < 6; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 30 + attempt * 30));
    let results = [];
    try {
      results = await within(chrome.scripting.executeScript({target: {tabId: tabId, allFrames: true},
        func: () => (typeof tamselFrameToken === 'function' ? tamselFrameToken() : '')}), 1500);
    } catch (e) {
      results = [];
    }
    if (!Array.isArray(results)) results = [];
    const named = (results || []).filter((r) => r && r.result === token);
    if (named.length === 1) return named[0].frameId;
    if (named.length > 1) return -1;
  }
  return -1;
}

const unseenFrame = '无法确认该位置的内容：它位于扩展无法查看的框架中';

async function clickOperation(request, context) {
  let tab = await showTab(await targetTab());
  const before = await openTabIds();
  // Attached first: the notice Chrome shows for it changes the viewport the point is measured in.
  await debugTab(tab.id);
  await new Promise((resolve) => setTimeout(resolve, 150));
  let what;
  if (request.control !== undefined && String(request.control) !== '') {
    const id = String(request.control);
    const at = controlAddress(id);
    // What the app judged, without the preview's note of what was drawn over it then.
    const expected = request.expected !== undefined ? String(request.expected).split('\n该位置当前显示：')[0] : '';
    const answer = await callInPage(tab.id, 'tamselPlaceControl', [at.id, expected], at.frameId);
    if (!answer) throw new Error(staleControl(id));
    if (answer.changed !== undefined) throw new Error(controlChanged + answer.changed);
    let named = answer.target.split('\n')[0];
    if (answer.covered !== undefined) throw new Error(coveredControl(named, answer.covered));
    let x = answer.x, y = answer.y;
    let point = null;
    if (at.frameId) {
      const box = (await frameBoxes(tab.id)).get(at.frameId);
      if (!box) throw new Error('未点击：' + named + '所在的框架没有显示在页面上。' + staleControl(id));
      x += box.x;
      y += box.y;
      // What the pages around the frame draw over the point.
      point = await pointTarget(tab.id, x, y);
      if (point.frameId !== at.frameId) throw new Error(coveredControl(named, point.target.split('\n')[0]));
    }
    // Judged after the move, as the press will land, and armed in the same moment.
    await guardedPress(tab.id, at.frameId, x, y, async () => {
      const check = await callInPage(tab.id, 'tamselArmControlPress', [at.id, answer.x, answer.y, expected], at.frameId);
      if (check && check.changed !== undefined) throw new Error(controlChanged + check.changed);
      if (!check || check.stale) throw new Error('未点击：鼠标移到' + named + '上后页面发生了变化。' + staleControl(id));
      if (!check.ok)
        throw new Error('未点击：' + named + '的位置上显示的是' + check.there +
          '，它可能被其他元素遮挡，或页面在鼠标移到它上面时发生了变化。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
      named = check.target.split('\n')[0];  // as it reads under the mouse
      // The pages around the frame, in the same moment, still let the press through to it.
      const covered = point ? await pathCovered(tab.id, point.path) : '';
      if (covered)
        throw new Error('未点击：' + named + '的位置上显示的是' + covered + '（框架外的页面在检查之后把它挡住了）' + coverStopped);
    }, named, request);
    what = named;
  } else {
    const x = Number(request.x), y = Number(request.y);
    const point = await pointTarget(tab.id, x, y);
    const expected = request.expected !== undefined ? String(request.expected) : point.target;
    if (point.target !== expected)
      throw new Error('未点击：视口坐标 (' + x + ', ' + y + ') 上显示的内容已变为' + point.target.split('\n')[0] +
        '。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
    const named = '视口坐标 (' + x + ', ' + y + ') 上的' + point.target.split('\n')[0];
    await callInPage(tab.id, 'renderTamselCursor', ['press', x, y]).catch(() => null);
    if (point.frameId < 0) {
      await opaquePress(tab.id, x, y, named, request, point.path);
    } else {
      await guardedPress(tab.id, point.frameId, x, y, async () => {
        const check = await callInPage(tab.id, 'tamselArmPointPress', [point.x, point.y, expected], point.frameId);
        // A document that began there after the scripts went in answers nothing.
        if (!check)
          throw new Error('未点击：鼠标移到视口坐标 (' + x + ', ' + y + ') 上后页面发生了变化。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
        if (!check.ok)
          throw new Error('未点击：视口坐标 (' + x + ', ' + y + ') 上显示的内容已变为' + String(check.changed).split('\n')[0] +
            '。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。');
        const covered = await pathCovered(tab.id, point.path);
        if (covered)
          throw new Error('未点击：视口坐标 (' + x + ', ' + y + ') 上显示的内容已变为' + covered + '（框架外的页面在检查之后把它挡住了）' +
            coverStopped);
      }, named, request);
    }
    what = named;
  }
  const followed = await followOpened(tab.id, before, context);
  if (followed) return '已点击' + what + followed;
  tab = await settledTab(tab.id, context, 4000);
  return '已点击' + what + '。\n' + tabLine(tab);
}

async function fillOperation(request, context) {
  const tab = await showTab(await targetTab());
  const id = String(request.control || '');
  const text = String(request.text || '');
  const at = controlAddress(id);
  const answer = await callInPage(tab.id, 'tamselFillControl', [at.id, text], at.frameId);
  if (!answer) throw new Error(staleControl(id) + '（chrome_fill 只能填写文本框、富文本编辑器、滑块或颜色选择器）');
  const what = answer.target.split('\n')[0];
  if (/^(滑块|颜色选择器)「/.test(what) && request.submit !== 'true') return '已将' + what + '设为 ' + text + '。';
  const typed = '已在' + what + '输入 ' + answer.typed + ' 个字符';
  // A text the field cut short is neither typed on elsewhere nor submitted.
  if (answer.rest > 0)
    throw new Error(typed + '，但其余 ' + answer.rest + ' 个字符没有输入' + (request.submit === 'true' ? '，也没有提交' : '') + '：' +
      what + '已达到长度上限' + (answer.left ? '，页面随后把焦点移到了' + answer.left : '') +
      '。请用 chrome_screenshot 查看页面后再决定如何继续。');
  // Where the focus went is the Enter's to judge when it submits.
  if (request.submit !== 'true') return typed + (answer.left ? '，之后焦点移到了' + answer.left : '') + '。';
  const before = await openTabIds();
  // The Enter is judged as the app previewed it, as chrome_press_key judges it.
  try {
    await guardedKey(tab.id, 'Enter', keyEvent('Enter'), String(request.expected || ''), request);
  } catch (e) {
    throw new Error(typed + '，但没有提交：' + errorText(e));
  }
  const followed = await followOpened(tab.id, before, context);
  if (followed) return typed + '，并按回车提交' + followed;
  const now = await settledTab(tab.id, context, 4000);
  return typed + '，并按回车提交。\n' + tabLine(now);
}

async function scrollOperation(request) {
  const tab = await targetTab();
  const down = request.direction !== 'up';
  const x = request.x !== undefined ? Number(request.x) : null;
  const y = request.y !== undefined ? Number(request.y) : null;
  const moved = await runInPage(tab.id, (down, x, y) => {
    const scrollable = (el) => {
      for (; el && el !== document.body && el !== document.documentElement; el = el.parentElement) {
        const style = getComputedStyle(el);
        if (/(auto|scroll)/.test(style.overflowY) && el.scrollHeight > el.clientHeight) return el;
      }
      return document.scrollingElement || document.documentElement;
    };
    const at = x !== null && y !== null ? document.elementFromPoint(x, y) : null;
    const box = scrollable(at);
    const page = box === document.scrollingElement || box === document.documentElement;
    const height = page ? innerHeight : box.clientHeight;
    const from = box.scrollTop;
    box.scrollBy({top: (down ? 1 : -1) * Math.round(height * 0.8), behavior: 'instant'});
    renderTamselCursor('hover', x !== null ? x : innerWidth * .5, y !== null ? y : innerHeight * .5);
    return {page: page, from: Math.round(from), to: Math.round(box.scrollTop), total: Math.round(box.scrollHeight), view: Math.round(height)};
  }, [down, x, y]);
  if (!moved) throw new Error(notScriptable);
  const where = moved.page ? '页面' : '滚动区域';
  const direction = down ? '向下' : '向上';
  if (moved.from === moved.to)
    return where + '已在' + (down ? '底部' : '顶部') + '，无法继续' + direction + '滚动（位置 ' + moved.to + '/' + moved.total + ' 像素）。';
  return '已' + direction + '滚动' + where + '（位置 ' + moved.from + ' → ' + moved.to + '，总高 ' + moved.total + ' 像素，视口 ' + moved.view + ' 像素）。';
}

// The drop-down's option request.text names, {missing} or {changed} refused.
async function optionIn(tabId, request, name, args) {
  const id = String(request.control || '');
  const text = String(request.text || '');
  const at = controlAddress(id);
  const answer = await callInPage(tabId, name, [at.id, text].concat(args), at.frameId);
  if (!answer) throw new Error(staleControl(id) + '（chrome_select 只能用于下拉框）');
  if (answer.missing) throw new Error('下拉框中没有「' + text + '」。可选项：' + answer.missing.join('、'));
  if (answer.changed !== undefined)
    throw new Error('未选择：要选择的已不是检查时的' + args[0] + '，而是' + answer.changed + '。请重新调用 chrome_inspect 查看页面。');
  return answer;
}

// What the select would choose, named as a key choosing it names it.
async function previewSelectOperation(request) {
  const tab = await targetTab();
  return (await optionIn(tab.id, request, 'tamselPreviewOption', [])).target;
}

async function selectOperation(request, context) {
  const tab = await targetTab();
  const before = await openTabIds();
  const answer = await optionIn(tab.id, request, 'tamselSelectOption', [String(request.expected || '')]);
  let chose = '已在' + answer.target + '选择「' + answer.chosen + '」';
  if (Array.isArray(answer.now))
    chose += '，但页面随即把选择改为' + (answer.now.length ? answer.now.slice(0, 5).map((t) => '「' + t + '」').join('、') : '空');
  // A page that opens a tab or goes to another address on the choice names it, as a click that does.
  const followed = await followOpened(tab.id, before, context);
  if (followed) return chose + followed;
  return chose + '。' + await ledTo(tab, context);
}

async function detachOperation() {
  const tabs = [...debuggedTabs];
  for (const tabId of tabs) {
    try {
      await chrome.debugger.detach({tabId: tabId});
    } catch (e) {
      // already gone
    }
    debuggedTabs.delete(tabId);
  }
  return tabs.length ? '已结束对 ' + tabs.length + ' 个标签页的输入接管。' : '没有需要结束的输入接管。';
}
