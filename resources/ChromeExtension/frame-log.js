// The frames of a tab by their addresses, so that the app judges every frame
// a step reaches by its own: the frames there now, and every document a frame
// of the tab took on while an operation ran (one can come and go within it);
// and the address the browser connected to for each page and frame document,
// so that the app judges where a name led, not where its own lookup says.

const committedFrames = [];  // {serial, tabId, url}, the last few hundred
let frameSerial = 0;

const respondedFrames = new Map();    // "tab:frame" -> {url, ip} of its last document response
const documentAddresses = new Map();  // documentId -> the address its response came from, the last thousand
const reachedLog = [];                // {serial, tabId, url, ip}: every page and frame response, redirects too

function withoutFragment(url) {
  return String(url || '').split('#')[0];
}

function noteResponse(details) {
  if (details.tabId < 0 || typeof details.ip !== 'string' || !details.ip) return;
  reachedLog.push({serial: ++frameSerial, tabId: details.tabId, url: details.url, ip: details.ip});
  if (reachedLog.length > 400) reachedLog.splice(0, reachedLog.length - 400);
  if (details.redirectUrl === undefined)
    respondedFrames.set(details.tabId + ':' + details.frameId, {url: withoutFragment(details.url), ip: details.ip});
}

const documentRequests = {urls: ['<all_urls>'], types: ['main_frame', 'sub_frame']};
chrome.webRequest.onResponseStarted.addListener(noteResponse, documentRequests);
chrome.webRequest.onBeforeRedirect.addListener(noteResponse, documentRequests);

chrome.webNavigation.onCommitted.addListener((details) => {
  // The document takes the address of the response it was made from; one committed without
  // a response of its own (from the cache, a worker, the back-forward cache) has none.
  const key = details.tabId + ':' + details.frameId;
  const response = respondedFrames.get(key);
  respondedFrames.delete(key);
  if (response && details.documentId && response.url === withoutFragment(details.url)) {
    documentAddresses.set(details.documentId, response.ip);
    if (documentAddresses.size > 1000) documentAddresses.delete(documentAddresses.keys().next().value);
  }
  if (details.frameId === 0) return;
  committedFrames.push({serial: ++frameSerial, tabId: details.tabId, url: details.url});
  if (committedFrames.length > 400) committedFrames.splice(0, committedFrames.length - 400);
});

chrome.tabs.onRemoved.addListener((tabId) => {
  for (const key of [...respondedFrames.keys()]) if (key.startsWith(tabId + ':')) respondedFrames.delete(key);
});

function isWebFrame(url) {
  return /^https?:/i.test(url || '');
}

// The addresses of the web pages in the tab's frames now, the tab's own page left out.
async function tabFrames(tabId) {
  let frames = [];
  try {
    frames = (await chrome.webNavigation.getAllFrames({tabId: tabId})) || [];
  } catch (e) {
    frames = [];
  }
  return frames.filter((f) => f.frameId !== 0 && f.documentLifecycle !== 'prerender' && f.documentLifecycle !== 'cached' &&
    isWebFrame(f.url)).map((f) => f.url);
}

function frameMark() {
  return frameSerial;
}

// The addresses of the tab's frames now and of every frame document it committed after mark, one per origin.
async function framesSince(tabId, mark) {
  const urls = committedFrames.filter((f) => f.serial > mark && f.tabId === tabId && isWebFrame(f.url)).map((f) => f.url)
    .concat(await tabFrames(tabId));
  const seen = new Set();
  return urls.filter((url) => {
    const origin = originOf(url);
    if (seen.has(origin)) return false;
    seen.add(origin);
    return true;
  });
}

// {url, ip}: the address the browser reached for the page and each frame of the
// tab now, and for every page or frame response in it after mark (null: none),
// one per origin and address.
async function reachedAddresses(tabId, mark) {
  let frames = [];
  try {
    frames = (await chrome.webNavigation.getAllFrames({tabId: tabId})) || [];
  } catch (e) {
    frames = [];
  }
  const reached = frames.filter((f) => f.documentLifecycle !== 'prerender' && f.documentLifecycle !== 'cached' &&
    isWebFrame(f.url) && documentAddresses.has(f.documentId)).map((f) => ({url: f.url, ip: documentAddresses.get(f.documentId)}))
    .concat(mark === null ? [] : reachedLog.filter((r) => r.serial > mark && r.tabId === tabId && isWebFrame(r.url))
      .map((r) => ({url: r.url, ip: r.ip})));
  const seen = new Set();
  return reached.filter((r) => {
    const key = originOf(r.url) + ' ' + r.ip;
    if (seen.has(key) || seen.size >= 200) return false;
    seen.add(key);
    return true;
  });
}
