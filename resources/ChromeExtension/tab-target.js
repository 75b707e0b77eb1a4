// The tab the app works on: the one chosen last (chooseSite, switchTab, a
// navigation or a click that opened a tab), else the active web tab of the
// last focused window. A chosen tab that was closed or is no longer a web
// page ends the choice with a message; the next operation chooses afresh.

let boundTabId = null;
let workingTabId = null;    // the tab the lane's current operation acts on
const openedTabs = new Set();  // tabs the extension opened for navigate and chooseSite

function isWebTab(tab) {
  return !!tab && /^https?:/.test(tab.url || tab.pendingUrl || '');
}

const noWebTab = 'Chrome 中没有可操作的网页标签页，请先用 chrome_navigate 打开一个网址。';
const closedTab = '正在操作的标签页已被关闭，操作没有完成。请用 chrome_tabs 查看现有的标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';
const bindingClosed = '之前操作的标签页已被关闭，已结束与它的连接。请用 chrome_tabs 查看现有的标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';
const bindingLeftWeb = (tab) => '之前操作的标签页已不是网页（现在是 ' + (tab.url || tab.pendingUrl || '浏览器页面') +
  '），已结束与它的连接，没有改为操作其他标签页。请用 chrome_tabs 查看网页标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';

chrome.tabs.onRemoved.addListener((tabId) => openedTabs.delete(tabId));

// The bound tab, or null when none is bound; throws, and ends the binding,
// when the bound tab was closed or stopped being a web page.
async function boundTab() {
  if (boundTabId === null) return null;
  let tab;
  try {
    tab = await chrome.tabs.get(boundTabId);
  } catch (e) {
    boundTabId = null;
    throw new Error(bindingClosed);
  }
  if (!isWebTab(tab)) {
    boundTabId = null;
    throw new Error(bindingLeftWeb(tab));
  }
  return tab;
}

// The active web tab of the last focused window, else any web tab; null when Chrome has none.
async function activeWebTab() {
  const [active] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
  if (isWebTab(active)) return active;
  const web = (await chrome.tabs.query({windowType: 'normal'})).filter(isWebTab);
  return web.find((tab) => tab.active) || web[0] || null;
}

// The target tab, or null when Chrome has no web tab; throws as boundTab does.
async function findTargetTab() {
  return (await boundTab()) || (await activeWebTab());
}

// The tab chrome_tabs marks as current, without ending a binding.
async function currentTabId() {
  if (boundTabId !== null) {
    try {
      const tab = await chrome.tabs.get(boundTabId);
      return isWebTab(tab) ? tab.id : null;
    } catch (e) {
      return null;
    }
  }
  const tab = await activeWebTab();
  return tab ? tab.id : null;
}

function bindTab(tab) {
  boundTabId = tab.id;
  workingTabId = tab.id;
  return tab;
}

async function targetTab() {
  const tab = await findTargetTab();
  if (!tab) throw new Error(noWebTab);
  return bindTab(tab);
}

function closedTabError(error) {
  return /No tab with (given )?id|tab was closed/i.test(errorText(error));
}

// The error text of a failed operation: closedTab when its tab went away under it.
async function operationError(error) {
  let closed = closedTabError(error);
  if (!closed && workingTabId !== null) {
    try {
      await chrome.tabs.get(workingTabId);
    } catch (e) {
      closed = true;
    }
  }
  if (!closed) return errorText(error);
  if (boundTabId === workingTabId) boundTabId = null;
  return closedTab;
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
    if (tab.status === 'complete' || Date.now() >= limit || context.cancelled) return tab;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
}

function tabLine(tab) {
  return '标题：' + (tab.title || '（无标题）') + '\nURL: ' + (tab.url || tab.pendingUrl || '');
}
