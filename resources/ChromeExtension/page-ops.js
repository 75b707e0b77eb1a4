// Reading the page, listing its controls and waiting for it.

async function readOperation() {
  const tab = await targetTab();
  const page = await callInPage(tab.id, 'tamselReadPage');
  if (!page) return tabLine(tab) + '\n\n（页面没有可读的正文）';
  return '标题：' + (page.title || '（无标题）') + '\nURL: ' + page.address + '\n\n' + (page.body || '（页面没有可见的正文）');
}

// The controls of the tab's page and, after them, those of each frame drawn
// in it, with the frame's address, ids 'f<frame>-c<n>' and points in the
// tab's viewport.
async function listControls(tab, query) {
  const options = {extended: true, query: query || ''};
  const list = (await callInPage(tab.id, 'tamselListControls', [null, '', options])) || [];
  const all = {tabId: tab.id, allFrames: true};
  let framed = [];
  try {
    await chrome.scripting.executeScript({target: all, files: pageScriptFiles});
    const results = await chrome.scripting.executeScript({target: all, args: [Object.assign({cursor: false}, options)],
      // A frame of no web address (about:blank, srcdoc) is named by the origin it runs in.
      func: (options) => ({address: /^https?:/.test(location.href) || self.origin === 'null' ? location.href.slice(0, 300) : self.origin,
        list: tamselListControls(null, '', options)})});
    framed = (results || []).filter((r) => r && r.frameId !== 0 && r.result && r.result.list && r.result.list.length);
  } catch (e) {
    framed = [];  // the page's own list stands
  }
  if (framed.length === 0) return list;
  const boxes = await frameBoxes(tab.id);
  framed.sort((a, b) => a.frameId - b.frameId);
  for (const r of framed) {
    const box = boxes.get(r.frameId);
    if (!box) continue;  // a frame not drawn on the page
    for (const item of r.result.list.slice(0, Math.max(0, 150 - list.length)))
      list.push(Object.assign({}, item, {id: 'f' + r.frameId + '-' + item.id, x: Math.round(box.x + item.x), y: Math.round(box.y + item.y),
        frame: r.result.address}));
  }
  return list;
}

// A listed control's id as the frame that holds it and the id there.
function controlAddress(id) {
  const framed = /^f(\d+)-(c\d+)$/.exec(String(id));
  return framed ? {frameId: Number(framed[1]), id: framed[2]} : {frameId: 0, id: String(id)};
}

// Where each frame of the tab is drawn in the tab's viewport: frame id ->
// {x, y, width, height} of its content box, the tab's own page at 0, 0.
// Frames are matched to their elements by the tokens each parent sends them.
async function frameBoxes(tabId) {
  const all = {tabId: tabId, allFrames: true};
  const boxes = new Map([[0, {x: 0, y: 0, width: Infinity, height: Infinity}]]);
  const children = new Map();  // token -> {parent, box}
  try {
    await chrome.scripting.executeScript({target: all, files: pageScriptFiles});
    const named = await chrome.scripting.executeScript({target: all, func: () => tamselNameFrames()});
    for (const r of named || []) for (const box of (r && r.result) || []) children.set(box.token, {parent: r.frameId, box: box});
  } catch (e) {
    return boxes;
  }
  const owners = new Map();  // frame id -> {parent, box}
  for (let attempt = 0; attempt < 3 && owners.size < children.size; attempt++) {
    await new Promise((resolve) => setTimeout(resolve, 40 + attempt * 60));
    let tokens = [];
    try {
      tokens = await chrome.scripting.executeScript({target: all, func: () => (typeof tamselFrameToken === 'function' ? tamselFrameToken() : '')});
    } catch (e) {
      tokens = [];
    }
    for (const t of tokens || []) if (t && children.has(t.result)) owners.set(t.frameId, children.get(t.result));
  }
  const place = (frameId, depth) => {
    if (boxes.has(frameId)) return boxes.get(frameId);
    const own = owners.get(frameId);
    const parent = own && depth < 10 ? place(own.parent, depth + 1) : null;
    if (!parent) return null;
    const at = {x: parent.x + own.box.x, y: parent.y + own.box.y, width: own.box.width, height: own.box.height};
    boxes.set(frameId, at);
    return at;
  };
  for (const frameId of owners.keys()) place(frameId, 0);
  return boxes;
}

async function inspectOperation(request) {
  const tab = await targetTab();
  const query = String(request.query || '').trim();
  const list = await listControls(tab, query);
  const head = 'URL: ' + tab.url + '\n';
  if (list.length === 0)
    return head + (query ? '没有找到与「' + query + '」相关的可见控件。' : '页面上没有可见的可交互控件。');
  return head + '共 ' + list.length + ' 个可见控件（方括号中为编号，可传给 chrome_click、chrome_fill、chrome_select；括号内为视口坐标）：\n' +
    controlLines(list);
}

async function previewClickOperation(request) {
  const tab = await targetTab();
  await recordLook(request, tab.id);
  if (request.control === undefined) return (await pointTarget(tab.id, Number(request.x), Number(request.y))).target;
  const id = String(request.control || '');
  const at = controlAddress(id);
  const answer = await callInPage(tab.id, 'tamselPreviewControl', [at.id], at.frameId);
  if (!answer) throw new Error(staleControl(id));
  return answer.target;
}

async function waitOperation(request, context) {
  const tab = await targetTab();
  const seconds = Math.min(12, Math.max(1, Number(request.seconds) || 3));
  const text = String(request.text || '');
  const part = String(request.url_contains || '');
  const ends = Math.min(Date.now() + seconds * 1000, context.until - 500);
  const pageHas = (wanted) => !!document.body && document.body.innerText.indexOf(wanted) >= 0;
  for (;;) {
    const now = await chrome.tabs.get(tab.id);
    const urlOk = !part || (now.url || '').indexOf(part) >= 0;
    let textOk = !text;
    if (text && urlOk && now.status === 'complete') {
      try {
        textOk = !!(await runInPage(tab.id, pageHas, [text]));
      } catch (e) {
        textOk = false;
      }
    }
    if ((text || part) && urlOk && textOk) {
      const met = [text ? '页面已出现「' + text + '」' : '', part ? 'URL 已包含「' + part + '」' : ''].filter(Boolean).join('，');
      return met + '。\n' + tabLine(now);
    }
    if (Date.now() >= ends) {
      if (!text && !part) return '已等待 ' + seconds + ' 秒。\n' + tabLine(now);
      const missed = [text ? '页面未出现「' + text + '」' : '', part ? 'URL 未包含「' + part + '」' : ''].filter(Boolean).join('，');
      return '等待 ' + seconds + ' 秒后' + missed + '。\n' + tabLine(now);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}
