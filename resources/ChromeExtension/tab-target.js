// The tab the app works on: the one chosen last (chooseSite, switchTab, a
// navigation or a click that opened a tab), else the active web tab of the
// last focused window.

let boundTabId = null;

function isWebTab(tab) {
  return !!tab && /^https?:/.test(tab.url || tab.pendingUrl || '');
}

const noWebTab = 'Chrome 中没有可操作的网页标签页，请先用 chrome_navigate 打开一个网址。';

async function boundTab() {
  if (boundTabId === null) return null;
  try {
    const tab = await chrome.tabs.get(boundTabId);
    if (isWebTab(tab)) return tab;
  } catch (e) {
    // closed
  }
  boundTabId = null;
  return null;
}

// The target tab, or null when Chrome has no web tab.
async function findTargetTab() {
  const bound = await boundTab();
  if (bound) return bound;
  const [active] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
  if (isWebTab(active)) return active;
  const web = (await chrome.tabs.query({windowType: 'normal'})).filter(isWebTab);
  return web.find((tab) => tab.active) || web[0] || null;
}

async function targetTab() {
  const tab = await findTargetTab();
  if (!tab) throw new Error(noWebTab);
  boundTabId = tab.id;
  return tab;
}

// Brings the tab to the front of its window and the window to the front.
async function showTab(tab) {
  if (!tab.active) tab = await chrome.tabs.update(tab.id, {active: true});
  try {
    await chrome.windows.update(tab.windowId, {focused: true});
  } catch (e) {
    // A window that cannot take the focus still shows its active tab.
  }
  return tab;
}

// Waits until the tab has loaded, the deadline less a second has passed, or
// softMs is over; answers the tab as it is then.
async function settledTab(tabId, context, softMs) {
  const limit = Math.min(context.until - 1000, Date.now() + (softMs || 12000));
  for (;;) {
    const tab = await chrome.tabs.get(tabId);
    if (tab.status === 'complete' || Date.now() >= limit) return tab;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
}

function tabLine(tab) {
  return '标题：' + (tab.title || '（无标题）') + '\nURL: ' + (tab.url || tab.pendingUrl || '');
}
