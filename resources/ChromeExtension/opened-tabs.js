// Where a step's press, key or choice took the page: the tab it opened, in a
// window of tabs or in a popup window, which later steps act in, or the
// address the same tab went on to. The reply names it, and the app judges
// the address the tab is at when the step ends (tab-target.js).

// The kinds of window whose tabs a page may open and a step act in.
const openableWindows = ['normal', 'popup'];

async function openableTabs() {
  const lists = await Promise.all(openableWindows.map((type) => chrome.tabs.query({windowType: type})));
  return [].concat(...lists);
}

// The ids of the tabs open now, to tell a tab a press opens.
async function openTabIds() {
  return new Set((await openableTabs()).map((t) => t.id));
}

// A tab opened by a press, when one appears within a moment.
async function openedBy(tabId, before) {
  await new Promise((resolve) => setTimeout(resolve, 400));
  const after = await openableTabs();
  return after.find((tab) => !before.has(tab.id) && tab.openerTabId === tabId) || null;
}

async function inPopup(tab) {
  try {
    return (await chrome.windows.get(tab.windowId)).type === 'popup';
  } catch (e) {
    return false;
  }
}

// Follows the tab a press in tabId opened, which later steps act in: the
// reply's end naming it, or '' when none opened.
async function followOpened(tabId, before, context) {
  const opened = await openedBy(tabId, before);
  if (!opened) return '';
  boundTabId = opened.id;
  const tab = await settledTab(opened.id, context, 6000);
  const where = (await inPopup(tab)) ? '新的弹出窗口（标签页 #' + tab.id + '）' : '新标签页 #' + tab.id;
  return '，页面打开了' + where + '，已自动跟随。\n' + tabLine(tab);
}

// The tab's page as the reply's end names it when the step led the tab
// (tab as it was before the step) to another address or the tab is loading
// one, after it settles; '' when it stayed. Asked once openedBy's moment passed.
async function ledTo(tab, context) {
  let now;
  try {
    now = await chrome.tabs.get(tab.id);
  } catch (e) {
    return '';
  }
  if (now.status !== 'loading' && (now.url || '') === (tab.url || '') && !now.pendingUrl) return '';
  return '\n' + tabLine(await settledTab(tab.id, context, 4000));
}
