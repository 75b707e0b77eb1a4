// The diagnosis of a tab: load state, password and verification fields, the
// page's console errors (read through the debugger, where the page cannot
// write) and its failed or 4xx/5xx requests (kept here from
// chrome.webRequest).

const failedRequests = new Map();  // tabId -> [{status, method, url, type}]
const pageFailures = new Map();    // tabId -> why its last page did not load

function keepFailure(tabId, entry) {
  if (tabId < 0) return;
  const list = failedRequests.get(tabId) || [];
  list.push(entry);
  if (list.length > 40) list.shift();
  failedRequests.set(tabId, list);
}

chrome.webRequest.onBeforeRequest.addListener((details) => {
  if (details.type === 'main_frame') {
    failedRequests.delete(details.tabId);
    pageFailures.delete(details.tabId);
  }
}, {urls: ['<all_urls>']});
chrome.webRequest.onCompleted.addListener((details) => {
  if (details.statusCode >= 400)
    keepFailure(details.tabId, {status: String(details.statusCode), method: details.method, url: details.url, type: details.type});
}, {urls: ['<all_urls>']});
chrome.webRequest.onErrorOccurred.addListener((details) => {
  if (details.type === 'main_frame' && details.error !== 'net::ERR_ABORTED') pageFailures.set(details.tabId, details.error);
  if (details.error !== 'net::ERR_ABORTED')
    keepFailure(details.tabId, {status: details.error, method: details.method, url: details.url, type: details.type});
}, {urls: ['<all_urls>']});
chrome.tabs.onRemoved.addListener((tabId) => {
  failedRequests.delete(tabId);
  pageFailures.delete(tabId);
});

function pageHealth() {
  const visible = (el) => el.getClientRects().length > 0;
  const passwords = Array.prototype.filter.call(document.querySelectorAll('input'), (el) => tamselCredentialField(el) && visible(el));
  const frames = Array.prototype.some.call(document.querySelectorAll('iframe'), (f) => /captcha|challenge/i.test(f.src || ''));
  const text = document.body ? document.body.innerText.slice(0, 20000) : '';
  return {
    ready: document.readyState,
    title: document.title,
    passwords: passwords.length,
    captcha: frames || /验证码|人机验证|captcha/i.test(text),
  };
}

const consoleEntries = 20;        // the last this many errors are reported
const consoleEntryChars = 300;    // of each entry's text
const consoleArgumentChars = 300; // of each console argument, before joining

// Page text as one line: no line breaks or other control characters that
// could start a line of the report.
function oneLine(text, chars) {
  return String(text).slice(0, chars * 2).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g, ' ').trim().slice(0, chars);
}

function remoteText(value) {
  if (!value || typeof value !== 'object') return '';
  if (value.type === 'string') return oneLine(value.value, consoleArgumentChars);
  if (value.unserializableValue !== undefined) return String(value.unserializableValue);
  if (value.description !== undefined) return oneLine(value.description, consoleArgumentChars);
  if (value.value !== undefined) return oneLine(JSON.stringify(value.value), consoleArgumentChars);
  return value.type || '';
}

function frameWhere(frame) {
  return frame && frame.url ? oneLine(frame.url, 200) + (frame.lineNumber !== undefined ? ':' + (frame.lineNumber + 1) : '') : '';
}

// The page's console errors and uncaught exceptions, oldest first: replayed
// by the debugger's Runtime domain as it is enabled, the last
// consoleEntries of them kept, each cut to consoleEntryChars.
async function readConsoleLog(tabId) {
  await debugTab(tabId);
  const log = [];
  const keep = (entry) => {
    entry.text = oneLine(entry.text, consoleEntryChars);
    log.push(entry);
    if (log.length > consoleEntries) log.shift();
  };
  const listener = (source, method, params) => {
    if (source.tabId !== tabId || !params) return;
    if (method === 'Runtime.consoleAPICalled' && (params.type === 'error' || params.type === 'assert')) {
      const args = Array.isArray(params.args) ? params.args.slice(0, 20) : [];
      keep({kind: 'console.error', text: args.map(remoteText).join(' '), where: ''});
    } else if (method === 'Runtime.exceptionThrown' && params.exceptionDetails) {
      const details = params.exceptionDetails;
      const promise = /in promise/i.test(String(details.text || ''));
      // An error's description is its stack: its first line is the message.
      const exception = details.exception;
      const thrown = exception && exception.type === 'object' && exception.description !== undefined
        ? oneLine(String(exception.description).split('\n')[0], consoleEntryChars)
        : exception ? remoteText(exception) : String(details.text || '');
      const frames = details.stackTrace && Array.isArray(details.stackTrace.callFrames) ? details.stackTrace.callFrames : [];
      const where = details.url ? frameWhere({url: details.url, lineNumber: details.lineNumber}) : frameWhere(frames[0]);
      keep({kind: promise ? '未处理的 Promise 拒绝' : '未捕获异常', text: thrown, where: promise ? '' : where});
    }
  };
  chrome.debugger.onEvent.addListener(listener);
  try {
    await debugCommand(tabId, 'Runtime.enable');
  } finally {
    // Its answer comes after every event that enabling replayed.
    await debugCommand(tabId, 'Runtime.disable').catch(() => null);
    chrome.debugger.onEvent.removeListener(listener);
  }
  return log;
}

async function diagnoseOperation() {
  const tab = await targetTab();
  let health = null;
  let log = null;
  try {
    health = await runInPage(tab.id, pageHealth, []);
  } catch (e) {
    health = null;
  }
  let logFailure = '';
  try {
    log = await readConsoleLog(tab.id);
  } catch (e) {
    logFailure = errorText(e);
  }
  const states = {loading: '加载中', interactive: '文档已就绪，资源仍在加载', complete: '已完成'};
  const lines = ['URL: ' + tab.url, '标题：' + (tab.title || '（无标题）')];
  lines.push('加载状态：' + (health ? states[health.ready] || health.ready : '无法读取页面（' + (tab.status === 'complete' ? '已完成' : '加载中') + '）'));
  if (health) {
    lines.push('密码框：' + (health.passwords ? '有（' + health.passwords + ' 个，需用户亲自输入）' : '无'));
    lines.push('验证码：' + (health.captcha ? '疑似存在，需用户亲自完成' : '未发现'));
  }
  if (!log) lines.push('控制台报错：无法读取（' + oneLine(logFailure, 200) + '）');
  else lines.push(log.length ? '控制台报错（' + log.length + '）：' : '控制台报错：无');
  if (!log) log = [];
  for (const entry of log) lines.push('- [' + entry.kind + '] ' + entry.text + (entry.where ? '（' + entry.where + '）' : ''));
  const failures = failedRequests.get(tab.id) || [];
  lines.push(failures.length ? '网络请求异常（' + failures.length + '）：' : '网络请求异常：无');
  for (const entry of failures.slice(-20)) lines.push('- ' + entry.status + ' ' + entry.method + ' ' + entry.url);
  return lines.join('\n');
}
