// The screenshot: the visible part of the tab as a PNG data URL (JPEG when
// the PNG would not fit one bridge frame), with the control list, the
// viewport and the agent cursor; with annotate, the controls are marked with
// their ids on the picture (and only there: the marks go again at once).
// With show false (the app's step thumbnail) nothing is raised, focused or
// chosen: the picture is taken only while the tab already shows in its window.

const frameBudget = 1500000;  // characters of data URL that leave room in a 2 MB frame
let lastCapture = 0;

async function captureTab(tab, context) {
  // Chrome takes at most two captures a second.
  const wait = lastCapture + 550 - Date.now();
  if (wait > 0) await pauseWithin(context, wait);
  for (let attempt = 0; ; ++attempt) {
    try {
      lastCapture = Date.now();
      let picture = await chrome.tabs.captureVisibleTab(tab.windowId, {format: 'png'});
      if (picture.length > frameBudget) picture = await chrome.tabs.captureVisibleTab(tab.windowId, {format: 'jpeg', quality: 70});
      if (picture.length > frameBudget) picture = await chrome.tabs.captureVisibleTab(tab.windowId, {format: 'jpeg', quality: 40});
      return picture;
    } catch (e) {
      if (attempt >= 4 || !(await pauseWithin(context, 600))) throw new Error('无法截取 Chrome 画面（' + errorText(e) + '）。');
    }
  }
}

function drawMarks(list) {
  const layer = document.createElement('div');
  layer.id = 'tamsel-control-marks';
  layer.style.cssText = 'position:fixed;inset:0;pointer-events:none;z-index:2147483646;';
  for (const item of list) {
    const mark = document.createElement('div');
    mark.textContent = item.id;
    mark.style.cssText = 'position:fixed;left:' + Math.max(0, item.x - 10) + 'px;top:' + Math.max(0, item.y - 9) + 'px;' +
      'font:bold 11px/16px sans-serif;color:#fff;background:#2f6bff;border:1px solid #fff;border-radius:4px;padding:0 3px;';
    layer.appendChild(mark);
  }
  document.documentElement.appendChild(layer);
  return true;
}

function removeMarks() {
  const layer = document.getElementById('tamsel-control-marks');
  if (layer) layer.remove();
  return true;
}

function pageView() {
  const cursor = document.getElementById('tamsel-agent-cursor');
  const data = cursor ? cursor.dataset : null;
  const placed = data && data.x !== undefined && data.y !== undefined;
  return {
    viewport: innerWidth + 'x' + innerHeight,
    title: document.title,
    cursor: placed ? {x: Number(data.x), y: Number(data.y), pulse: Number(data.pulseUntil || 0) > Date.now()} : null,
  };
}

const notShown = '标签页当前没有显示在窗口中，没有截取画面。';

async function shownTab() {
  const tab = await findTargetTab();
  if (!tab) throw new Error(noWebTab);
  if (!tab.active) throw new Error(notShown);
  const window = await chrome.windows.get(tab.windowId);
  if (window.state === 'minimized') throw new Error(notShown);
  return tab;
}

async function screenshotOperation(request, context) {
  const tab = request.show === 'false' ? await shownTab() : await showTab(await targetTab());
  const annotate = request.annotate !== 'false';
  let list = [];
  let view = {viewport: '', title: tab.title || '', cursor: null};
  try {
    if (annotate) list = await listControls(tab, '');
    view = (await runInPage(tab.id, pageView, [])) || view;
  } catch (e) {
    // A page that takes no scripts still has a picture.
  }
  // With cursor false the agent cursor is left out of the picture, for reading what it would cover.
  const bare = request.cursor === 'false';
  let picture;
  try {
    if (annotate && list.length) await runInPage(tab.id, drawMarks, [list.filter((item) => item.x >= 0 && item.y >= 0)]);
    if (bare && view.cursor) {
      await callInPage(tab.id, 'renderTamselCursor', ['suspend']).catch(() => null);
      await pauseWithin(context, 120);
    }
    picture = await captureTab(tab, context);
  } finally {
    if (annotate && list.length) await runInPage(tab.id, removeMarks, []).catch(() => null);
    if (bare && view.cursor) await callInPage(tab.id, 'renderTamselCursor', ['resume']).catch(() => null);
  }
  const answer = {
    title: view.title || tab.title || '',
    url: tab.url || '',
    elements: list.length ? controlLines(list) : (annotate ? '（页面上没有可见的可交互控件）' : ''),
    dataURL: picture,
    viewport: view.viewport,
  };
  if (view.cursor) answer.cursor = view.cursor;
  return JSON.stringify(answer);
}
