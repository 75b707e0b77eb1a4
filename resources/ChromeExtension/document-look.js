// The documents a judgement saw. A press's preview records, under the app's
// look token, which document each frame of the tab held when it looked; just
// before the press, once the guard is armed, the tab must hold those same
// documents (by identity, not address): one committed since, in any frame,
// stops the press.

const looks = new Map();  // token -> {tabId, documents: Map(frameId -> documentId)}

// The tab's frames as {frameId, documentId, url}, the documents that can take a press.
async function tabDocuments(tabId) {
  const frames = (await chrome.webNavigation.getAllFrames({tabId: tabId})) || [];
  return frames.filter((f) => !f.documentLifecycle || f.documentLifecycle === 'active')
    .map((f) => ({frameId: f.frameId, documentId: f.documentId || 'url:' + f.url, url: f.url || ''}));
}

// Records what the tab holds now under request.look, when the request has one.
async function recordLook(request, tabId) {
  if (typeof request.look !== 'string' || request.look === '' || request.look.length > 80) return;
  const documents = new Map((await tabDocuments(tabId)).map((d) => [d.frameId, d.documentId]));
  looks.delete(request.look);
  looks.set(request.look, {tabId: tabId, documents: documents});
  if (looks.size > 32) looks.delete(looks.keys().next().value);
}

// '' when the tab holds the documents of the look request.look names (or the
// request names none), else the address of a document that is not one of
// them ('' for about:blank and the like is named as such).
async function lookChanged(request, tabId) {
  if (typeof request.look !== 'string' || request.look === '') return '';
  const look = looks.get(request.look);
  let now;
  try {
    now = await tabDocuments(tabId);
  } catch (e) {
    return '无法确认的页面';
  }
  if (!look || look.tabId !== tabId) return now.length ? now[0].url || '无法确认的页面' : '无法确认的页面';
  const moved = now.find((d) => look.documents.get(d.frameId) !== d.documentId);
  return moved ? moved.url || '无法确认的页面' : '';
}

function lookMoved(head, url) {
  return head + '页面在检查之后载入了新的文档（' + String(url).slice(0, 300) +
    '），没有按下。请重新调用 chrome_inspect 或 chrome_screenshot 查看页面。';
}
