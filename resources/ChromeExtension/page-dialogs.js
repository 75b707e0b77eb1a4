// The JavaScript dialogs a tab shows (a page's alert, confirm or prompt, or
// the question before it leaves), as the debugger reports them: while one is
// open the page waits for the user, and nothing sent to it is answered until
// then. A press or key that brings one up ends at once, and so does an
// operation on a tab that shows one, each saying so.

const tabDialogs = new Map();    // tab id -> {type, message} of the dialog it shows
const dialogWaiters = new Map();  // tab id -> the resolvers of those waiting for one

chrome.debugger.onEvent.addListener((source, method, params) => {
  if (method === 'Page.javascriptDialogOpening') {
    const dialog = {type: String((params && params.type) || ''), message: String((params && params.message) || '').slice(0, 200)};
    tabDialogs.set(source.tabId, dialog);
    for (const resolve of dialogWaiters.get(source.tabId) || []) resolve(dialog);
    dialogWaiters.delete(source.tabId);
  } else if (method === 'Page.javascriptDialogClosed') {
    tabDialogs.delete(source.tabId);
  }
});
chrome.debugger.onDetach.addListener((source) => tabDialogs.delete(source.tabId));

// Runs send() (the input events of a press or key): its answer, or the
// dialog that opened in the tab before it was answered.
async function unlessDialog(tabId, send) {
  let resolve;
  const opened = new Promise((r) => { resolve = r; });
  const waiters = dialogWaiters.get(tabId) || new Set();
  waiters.add(resolve);
  dialogWaiters.set(tabId, waiters);
  try {
    const sent = send().then(() => null);
    return await Promise.race([sent, opened]);
  } finally {
    waiters.delete(resolve);
  }
}

function dialogText(dialog) {
  const kinds = {beforeunload: '离开页面的确认', alert: '提示', confirm: '确认', prompt: '输入'};
  return (kinds[dialog.type] || '') + '对话框' + (dialog.message ? '「' + dialog.message + '」' : '');
}

// What the reply says when a press or key brought up a dialog.
function dialogAfter(head, dialog) {
  return head + '后页面弹出了' + dialogText(dialog) + '，标签页在等待用户在 Chrome 中回应，无法确认操作的结果。' +
    '请告诉用户在 Chrome 中处理这个对话框，之后再用 chrome_screenshot 查看页面。';
}

// Throws when the tab shows a dialog.
function checkNoDialog(tabId) {
  const dialog = tabDialogs.get(tabId);
  if (dialog) throw new Error('标签页正在显示' + dialogText(dialog) + '，在用户于 Chrome 中回应之前无法操作这个页面。请告诉用户处理这个对话框，之后再继续。');
}
