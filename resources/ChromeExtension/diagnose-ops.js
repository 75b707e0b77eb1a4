// The diagnosis of a tab: load state, password and verification fields, the
// page's console errors (kept by page-console.js in the page's own world) and
// its failed or 4xx/5xx requests (kept here from chrome.webRequest).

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

function readConsoleLog() {
  return (window.__tamselConsoleLog || []).slice(-20);
}

async function diagnoseOperation() {
  const tab = await targetTab();
  let health = null;
  let log = [];
  try {
    health = await runInPage(tab.id, pageHealth, []);
    const results = await chrome.scripting.executeScript({target: {tabId: tab.id}, world: 'MAIN', func: readConsoleLog});
    log = results && results[0] && Array.isArray(results[0].result) ? results[0].result : [];
  } catch (e) {
    health = null;
  }
  const states = {loading: '加载中', interactive: '文档已就绪，资源仍在加载', complete: '已完成'};
  const lines = ['URL: ' + tab.url, '标题：' + (tab.title || '（无标题）')];
  lines.push('加载状态：' + (health ? states[health.ready] || health.ready : '无法读取页面（' + (tab.status === 'complete' ? '已完成' : '加载中') + '）'));
  if (health) {
    lines.push('密码框：' + (health.passwords ? '有（' + health.passwords + ' 个，需用户亲自输入）' : '无'));
    lines.push('验证码：' + (health.captcha ? '疑似存在，需用户亲自完成' : '未发现'));
  }
  lines.push(log.length ? '控制台报错（' + log.length + '）：' : '控制台报错：无');
  for (const entry of log) lines.push('- [' + entry.kind + '] ' + entry.text + (entry.where ? '（' + entry.where + '）' : ''));
  const failures = failedRequests.get(tab.id) || [];
  lines.push(failures.length ? '网络请求异常（' + failures.length + '）：' : '网络请求异常：无');
  for (const entry of failures.slice(-20)) lines.push('- ' + entry.status + ' ' + entry.method + ' ' + entry.url);
  return lines.join('\n');
}
