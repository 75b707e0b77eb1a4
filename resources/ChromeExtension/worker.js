// The extension's service worker: the bridge to TamselChromeHost and the
// operations the app sends through it.
importScripts('page-controls.js', 'bridge-port.js', 'tab-target.js', 'frame-log.js', 'document-look.js', 'page-scripts.js', 'tab-ops.js', 'page-ops.js', 'page-dialogs.js', 'input-ops.js', 'key-ops.js', 'opened-tabs.js', 'key-typing.js',
  'capture-ops.js', 'diagnose-ops.js', 'panel-state.js');

const operations = {
  ping: async () => 'ready',
  status: statusOperation,
  navigate: navigateOperation,
  chooseSite: chooseSiteOperation,
  tabs: tabsOperation,
  switchTab: switchTabOperation,
  tabInfo: tabInfoOperation,
  read: readOperation,
  inspect: inspectOperation,
  previewClick: previewClickOperation,
  click: clickOperation,
  fill: fillOperation,
  previewKey: previewKeyOperation,
  pressKey: pressKeyOperation,
  scroll: scrollOperation,
  previewSelect: previewSelectOperation,
  select: selectOperation,
  screenshot: screenshotOperation,
  diagnose: diagnoseOperation,
  wait: waitOperation,
  detach: detachOperation,
  panelSync: panelSyncOperation,
  cancel: cancelOperation,
};

// Every operation of the lane runs in its request's conversation and reports where its tab is.
for (const name of Object.keys(operations))
  if (!bridgeBeside.has(name) && name !== 'ping') operations[name] = judgedOperation(operations[name]);

startBridge(operations);
chrome.runtime.onStartup.addListener(() => connectBridge());
chrome.runtime.onInstalled.addListener(() => connectBridge());
chrome.action.onClicked.addListener((tab) => {
  chrome.sidePanel.open({windowId: tab.windowId}).catch(() => {});
});
