// The tab the app works on: the one the conversation chose last (chooseSite,
// switchTab, a navigation or a click that opened a tab), else the tab in front
// of the last focused window. A chosen tab that was closed or is no longer a
// web page ends the choice with a message; the next operation chooses afresh.

let boundTabId = null;      // the current conversation's tab
let workingTabId = null;    // the tab the lane's current operation acts on
const openedTabs = new Set();  // tabs the extension opened for navigate and chooseSite
let conversation = '';
const conversationTabs = new Map();  // conversation -> its bound tab, while another one runs
const navigationTabs = new Map();    // conversation -> the tab navigate opened for it

function isWebTab(tab) {
  return !!tab && /^https?:/.test(tab.url || tab.pendingUrl || '');
}

const noWebTab = 'Chrome 中没有可操作的网页标签页，请先用 chrome_navigate 打开一个网址。';
const closedTab = '正在操作的标签页已被关闭，操作没有完成。请用 chrome_tabs 查看现有的标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';
const bindingClosed = '之前操作的标签页已被关闭，已结束与它的连接。请用 chrome_tabs 查看现有的标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';
const bindingLeftWeb = (tab) => '之前操作的标签页已不是网页（现在是 ' + (tab.url || tab.pendingUrl || '浏览器页面') +
  '），已结束与它的连接，没有改为操作其他标签页。请用 chrome_tabs 查看网页标签页，再用 chrome_switch_tab 或 chrome_navigate 选择要操作的网页。';

chrome.tabs.onRemoved.addListener((tabId) => openedTabs.delete(tabId));

// Makes the request's conversation the current one, with its own binding; a
// request that names none (the monitor's frames, the diagnosis) stays with the current one.
function enterConversation(request) {
  if (!request || typeof request.conversation !== 'string') return;
  const wanted = request.conversation;
  if (wanted === conversation) return;
  if (boundTabId === null) conversationTabs.delete(conversation);
  else conversationTabs.set(conversation, boundTabId);
  conversation = wanted;
  boundTabId = conversationTabs.has(wanted) ? conversationTabs.get(wanted) : null;
  if (conversationTabs.size > 64) conversationTabs.delete(conversationTabs.keys().next().value);
}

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

// The tab in front of the last focused browser window when it is a web page,
// else the front web tab of another window, else any web tab; null when Chrome has none.
async function activeWebTab() {
  let front = null;
  try {
    const window = await chrome.windows.getLastFocused({populate: true, windowTypes: ['normal']});
    front = (window.tabs || []).find((tab) => tab.active) || null;
  } catch (e) {
    // No normal window has had the focus.
  }
  if (isWebTab(front)) return front;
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

// Throws, too, while the tab shows a dialog (page-dialogs.js).
async function targetTab() {
  const tab = await findTargetTab();
  if (!tab) throw new Error(noWebTab);
  checkNoDialog(tab.id);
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

const addressMoved = '标签页的网址在检查之后变了，操作没有执行。';

function originOf(address) {
  try {
    const url = new URL(address);
    return url.protocol + '//' + url.host;
  } catch (e) {
    return '';
  }
}

async function tabNow(id) {
  if (id === null || id === undefined || !Number.isInteger(Number(id))) return null;
  try {
    return await chrome.tabs.get(Number(id));
  } catch (e) {
    return null;
  }
}

// An operation in the request's conversation. Given "expectUrl" (and
// "expectTab"), it runs only while the tab is still on that origin, else it
// fails with context.moved set to where the tab is; afterwards context.url is
// where its tab is, so that the app judges the address the tab ended on,
// context.frames the frames' pages it may have reached, and context.reached
// the network addresses its page, frames and responses came from.
function judgedOperation(operation) {
  return async (request, context) => {
    enterConversation(request);
    const named = request.tabId !== undefined;
    let mark = null;
    const responses = frameMark();
    if (typeof request.expectUrl === 'string') {
      const tab = named ? await tabNow(request.tabId) : await findTargetTab().catch(() => null);
      const address = tab ? (tab.url || tab.pendingUrl || '') : '';
      if (tab && (String(tab.id) !== String(request.expectTab) || originOf(address) !== originOf(request.expectUrl))) {
        context.moved = address;
        throw new Error(addressMoved);
      }
      // Given "expectFrames", only while every frame's page is of an origin judged.
      if (tab && typeof request.expectFrames === 'string') {
        mark = frameMark();
        const judged = new Set(request.expectFrames.split('\n').concat([request.expectUrl]).map(originOf));
        if ((await tabFrames(tab.id)).some((url) => !judged.has(originOf(url)))) {
          context.moved = address;
          throw new Error(addressMoved);
        }
      }
    }
    try {
      return await operation(request, context);
    } finally {
      const tab = await tabNow(named ? request.tabId : (boundTabId !== null ? boundTabId : workingTabId));
      if (tab) context.url = tab.url || tab.pendingUrl || '';
      if (tab && mark !== null) context.frames = await framesSince(tab.id, mark);
      if (tab) context.reached = await reachedAddresses(tab.id, responses);
    }
  };
}
