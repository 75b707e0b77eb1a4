// The frames of a tab by their addresses, so that the app judges every frame
// a step reaches by its own: the frames there now, and every document a frame
// of the tab took on while an operation ran (one can come and go within it).

const committedFrames = [];  // {serial, tabId, url}, the last few hundred
let frameSerial = 0;

chrome.webNavigation.onCommitted.addListener((details) => {
  if (details.frameId === 0) return;
  committedFrames.push({serial: ++frameSerial, tabId: details.tabId, url: details.url});
  if (committedFrames.length > 400) committedFrames.splice(0, committedFrames.length - 400);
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
