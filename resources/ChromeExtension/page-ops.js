// Reading the page, listing its controls and waiting for it.

async function readOperation() {
  const tab = await targetTab();
  const page = await callInPage(tab.id, 'tamselReadPage');
  if (!page) return tabLine(tab) + '\n\n（页面没有可读的正文）';
  return '标题：' + (page.title || '（无标题）') + '\nURL: ' + page.address + '\n\n' + (page.body || '（页面没有可见的正文）');
}

async function listControls(tab, query) {
  return (await callInPage(tab.id, 'tamselListControls', [null, '', {extended: true, query: query || ''}])) || [];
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
  if (request.control === undefined) return (await pointTarget(tab.id, Number(request.x), Number(request.y))).target;
  const id = String(request.control || '');
  const answer = await callInPage(tab.id, 'tamselPreviewControl', [id]);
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
