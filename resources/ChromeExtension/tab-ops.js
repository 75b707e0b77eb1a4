// Opening pages and choosing, listing and switching tabs.

// An address the model gave, as an http(s) URL; other schemes are refused.
function webAddress(text) {
  let address = String(text || '').trim();
  if (!address) return null;
  // "localhost:8080" is a host and port, "javascript:..." a scheme.
  const scheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(address) ||
    /^(javascript|vbscript|data|about|blob|view-source|mailto|file|filesystem|chrome|chrome-extension):/i.test(address);
  if (!scheme) address = (/^(localhost|127\.|\[::1\])/i.test(address) ? 'http://' : 'https://') + address;
  let url;
  try {
    url = new URL(address);
  } catch (e) {
    throw new Error('网址无效：' + text);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error('只能在 Chrome 打开 http 或 https 网址。');
  return url.href;
}

async function statusOperation(request, context) {
  const tab = await targetTab();
  context.frames = await tabFrames(tab.id);
  return tab.id + ' ' + (tab.url || tab.pendingUrl || '');
}

// Opens the address in the tab navigate opened for this conversation, else
// in a bound tab the extension opened; else in a new tab of its own, so that
// no page of the user's is replaced.
async function navigateOperation(request, context) {
  const address = webAddress(request.url);
  if (!address) {
    const tab = await targetTab();
    return '网页已打开：' + tab.url + '\n' + tabLine(tab);
  }
  // A binding that ended says so on the next operation on it; this one opens its own tab anyway.
  const bound = await boundTab().catch(() => null);
  const own = await tabNow(navigationTabs.get(conversation));
  const reused = own && openedTabs.has(own.id) ? own : (bound && openedTabs.has(bound.id) ? bound : null);
  let tab;
  if (reused) {
    tab = await chrome.tabs.update(reused.id, {url: address, active: true});
  } else {
    tab = await chrome.tabs.create({url: address, active: true});
    openedTabs.add(tab.id);
  }
  navigationTabs.set(conversation, tab.id);
  if (navigationTabs.size > 64) navigationTabs.delete(navigationTabs.keys().next().value);
  bindTab(tab);
  await showTab(tab);
  await new Promise((resolve) => setTimeout(resolve, 100));
  tab = await settledTab(tab.id, context);
  if (pageFailures.has(tab.id)) throw new Error('网页打开失败：' + address + '（' + pageFailures.get(tab.id) + '）');
  if (context.cancelled) throw new Error(stoppedText);
  // Still waiting for the server: the tab shows the page it had before, or none.
  if (tab.status !== 'complete' && (tab.pendingUrl || !isWebTab(tab)))
    throw new Error('网页在限定时间内没有开始加载：' + address + '（服务器尚未响应）。标签页 #' + tab.id +
      ' 仍在等待，可稍后用 chrome_wait 或 chrome_tabs 查看。');
  const loading = tab.status === 'complete' ? '' : '\n（页面仍在加载，可用 chrome_wait 等待）';
  return '网页已打开：' + (tab.url || address) + '\n' + tabLine(tab) + loading;
}

function sameSite(tab, site) {
  try {
    const wanted = new URL(site);
    const url = new URL(tab.url);
    return url.host === wanted.host && (wanted.pathname === '/' || url.pathname.startsWith(wanted.pathname));
  } catch (e) {
    return false;
  }
}

async function chooseSiteOperation(request, context) {
  const site = webAddress(request.site);
  if (!site) {
    // The user's current page: the tab in front, left as it is shown.
    const front = await activeWebTab();
    if (!front) throw new Error(noWebTab);
    bindTab(front);
    return 'selected ' + front.id + ' ' + (front.url || front.pendingUrl || '');
  }
  const web = (await chrome.tabs.query({windowType: 'normal'})).filter(isWebTab);
  let tab = web.find((t) => t.id === boundTabId && sameSite(t, site)) || web.find((t) => sameSite(t, site));
  if (!tab) {
    tab = await chrome.tabs.create({url: site, active: true});
    openedTabs.add(tab.id);
    tab = await settledTab(tab.id, context);
  }
  bindTab(tab);
  tab = await showTab(tab);
  return 'selected ' + tab.id + ' ' + (tab.url || tab.pendingUrl || '');
}

async function tabsOperation() {
  const web = (await openableTabs()).filter(isWebTab);
  if (web.length === 0) return 'Chrome 中没有打开的网页标签页。';
  const current = await currentTabId();
  const popups = new Set((await chrome.windows.getAll({windowTypes: ['popup']})).map((w) => w.id));
  const lines = web.map((tab) => '[' + tab.id + '] ' + (tab.title || '（无标题）') + ' — ' + tab.url +
    (popups.has(tab.windowId) ? '（弹出窗口）' : '') + (current === tab.id ? '（当前）' : ''));
  return 'Chrome 共有 ' + web.length + ' 个网页标签页（用 chrome_switch_tab 传入方括号中的 ID 切换）：\n' + lines.join('\n');
}

async function switchTabOperation(request) {
  const id = Number(String(request.tabId || '').trim());
  if (!Number.isInteger(id)) throw new Error('请提供 chrome_tabs 列出的标签页 ID。');
  let tab;
  try {
    tab = await chrome.tabs.get(id);
  } catch (e) {
    throw new Error('找不到标签页 #' + id + '，请先用 chrome_tabs 查看当前标签页。');
  }
  if (!isWebTab(tab)) throw new Error('标签页 #' + id + ' 不是普通网页，无法操作。');
  bindTab(tab);
  tab = await showTab(tab);
  return '已切换到标签页 #' + tab.id + '\n' + tabLine(tab);
}

// A tab's id, title and address as JSON, without choosing or showing it.
async function tabInfoOperation(request) {
  const id = Number(String(request.tabId || '').trim());
  if (!Number.isInteger(id)) throw new Error('请提供 chrome_tabs 列出的标签页 ID。');
  let tab;
  try {
    tab = await chrome.tabs.get(id);
  } catch (e) {
    throw new Error('找不到标签页 #' + id + '，请先用 chrome_tabs 查看当前标签页。');
  }
  return JSON.stringify({id: tab.id, title: tab.title || '', url: tab.url || tab.pendingUrl || ''});
}
