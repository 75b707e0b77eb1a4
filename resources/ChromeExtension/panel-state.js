// The side panel's side of "panelSync": the app sends the panel's view (its
// messages, progress, busy and a pending approval) about every second; the
// reply carries this panel session, the user's answer to the approval shown
// and at most one message typed in the panel, each until the app has taken it.

const panelState = {
  session: crypto.randomUUID().toUpperCase(),
  pending: null,   // {id, text} until the app acknowledges it
  decision: null,  // {id, ok} while that approval is still shown
  view: null,
  syncedAt: 0,
};
const panelPorts = new Set();
const panelFresh = 4000;  // ms a sync keeps the panel "connected"
let panelStaleTimer = null;

function panelSnapshot() {
  return {
    type: 'view',
    view: panelState.view,
    connected: Date.now() - panelState.syncedAt < panelFresh,
    waiting: !!panelState.pending,
    decided: panelState.decision ? panelState.decision.id : '',
  };
}

function publishPanel() {
  const snapshot = panelSnapshot();
  for (const port of panelPorts) {
    try {
      port.postMessage(snapshot);
    } catch (e) {
      panelPorts.delete(port);
    }
  }
}

chrome.runtime.onConnect.addListener((port) => {
    // Only the extension's own panel page, wherever it is shown, talks to the panel state.
  const panelPage = chrome.runtime.getURL('panel.html');
  if (port.name !== 'panel' || port.sender.id !== chrome.runtime.id || !String(port.sender.url || '').startsWith(panelPage)) return;
  panelPorts.add(port);
  port.onDisconnect.addListener(() => panelPorts.delete(port));
  port.onMessage.addListener((message) => {
    if (!message) return;
    if (message.type === 'send' && typeof message.text === 'string') {
      const text = message.text.trim();
      if (text && !panelState.pending) panelState.pending = {id: crypto.randomUUID().toUpperCase(), text: text};
    } else if (message.type === 'decide' && typeof message.id === 'string' && typeof message.ok === 'boolean') {
      const shown = panelState.view && panelState.view.approval;
      if (shown && shown.id === message.id) panelState.decision = {id: message.id, ok: message.ok};
    }
    publishPanel();
  });
  port.postMessage(panelSnapshot());
});

async function panelSyncOperation(request) {
  let view = null;
  try {
    view = JSON.parse(String(request.view || 'null'));
  } catch (e) {
    view = null;
  }
  if (view && typeof view === 'object') panelState.view = view;
  panelState.syncedAt = Date.now();
  // When the syncs stop (the app quit), the panel is told once they are stale.
  clearTimeout(panelStaleTimer);
  panelStaleTimer = setTimeout(publishPanel, panelFresh + 50);
  if (panelState.pending && request.ack === panelState.pending.id) panelState.pending = null;
  const shown = panelState.view && panelState.view.approval;
  if (panelState.decision && (!shown || shown.id !== panelState.decision.id)) panelState.decision = null;
  publishPanel();
  const reply = {session: panelState.session};
  if (panelState.decision) reply.decision = panelState.decision;
  if (panelState.pending) reply.pending = panelState.pending;
  return JSON.stringify(reply);
}
