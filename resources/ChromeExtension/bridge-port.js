// The native port to TamselChromeHost. The host sends {"ready":true} once,
// then the app's requests as they come; each gets exactly one reply
// {"id", "result"} or {"id", "error"} (with "url" or "moved" when the
// operation acts on a tab), sent before the request's "until"
// deadline so the host's own 18-second limit never ends the connection. The
// page operations take turns in one lane; the side panel's sync, pings and
// "cancel" (which answers a stopped operation at once and frees the lane) are
// answered beside them. When the host ends, the port is opened again, which
// makes Chrome start a new host.

const bridgeHost = 'com.tamsel.chrome';
const deadlineMargin = 700;  // ms left for the reply to travel back
const deadlineText = 'Chrome 操作超时：页面在限定时间内没有完成，已停止等待。可稍后重试，或先用 chrome_diagnose 查看页面状态。';

let bridgePort = null;
let bridgeOperations = {};
let reconnectDelay = 500;
let reconnectTimer = null;
let bridgeReady = false;

function startBridge(operations) {
  bridgeOperations = operations;
  connectBridge();
}

function connectBridge() {
  if (bridgePort) return;
  let port;
  try {
    port = chrome.runtime.connectNative(bridgeHost);
  } catch (e) {
    scheduleReconnect();
    return;
  }
  bridgePort = port;
  bridgeReady = false;
  port.onMessage.addListener((message) => onBridgeMessage(port, message));
  port.onDisconnect.addListener(() => {
    void chrome.runtime.lastError;
    if (bridgePort === port) bridgePort = null;
    bridgeReady = false;
    // No one waits for the answers any more: the lane is freed for the next host's requests.
    for (const running of bridgeRunning.values()) {
      running.context.cancelled = true;
      running.context.until = Date.now();
      running.stop();
    }
    scheduleReconnect();
  });
}

function scheduleReconnect() {
  if (reconnectTimer) return;
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    connectBridge();
  }, reconnectDelay);
  reconnectDelay = Math.min(reconnectDelay * 2, 10000);
}

// Operations answered at once, beside the lane.
const bridgeBeside = new Set(['ping', 'panelSync', 'cancel']);
const bridgeRunning = new Map();  // request id -> {context, stop} of the lane's operation
const bridgeCancelled = new Set();  // ids stopped before their turn
const stoppedText = '操作已停止。';
let bridgeLane = Promise.resolve();

function onBridgeMessage(port, message) {
  if (message && message.ready === true && message.op === undefined) {
    bridgeReady = true;
    reconnectDelay = 500;
    return;
  }
  const reply = (answer) => {
    try {
      port.postMessage(answer);
    } catch (e) {
      // The host went away; the next one starts clean.
    }
  };
  if (message && bridgeBeside.has(message.op)) {
    answerRequest(message).then(reply);
    return;
  }
  // A request of a port that has closed is dropped when its turn comes.
  bridgeLane = bridgeLane.then(() => (port === bridgePort ? answerRequest(message).then(reply) : undefined));
}

// "cancel": the lane's operation with that id is answered as stopped and
// stops at its next pause; the next operation need not wait for it.
async function cancelOperation(request) {
  const target = String(request.request || '');
  const running = bridgeRunning.get(target);
  if (!running) {
    // Still waiting for its turn: it is answered as stopped when the turn comes.
    bridgeCancelled.add(target);
    if (bridgeCancelled.size > 64) bridgeCancelled.delete(bridgeCancelled.values().next().value);
    return 'stopped';
  }
  running.context.cancelled = true;
  running.context.until = Date.now();
  running.stop();
  return 'stopped';
}

// The reply to one request; never throws.
async function answerRequest(message) {
  const id = message && typeof message.id === 'string' ? message.id : '';
  const op = message && typeof message.op === 'string' ? message.op : '';
  const operation = Object.prototype.hasOwnProperty.call(bridgeOperations, op) ? bridgeOperations[op] : null;
  if (!operation) return {id: id, error: '扩展不支持此操作：' + (op || '（空）') + '。请更新 Tamsel 与扩展到同一版本。'};
  const until = Number(message.until);
  const ends = (Number.isFinite(until) ? until : Date.now() + 16000) - deadlineMargin;
  if (bridgeCancelled.delete(id)) return {id: id, error: stoppedText};
  if (ends - Date.now() <= 0) return {id: id, error: deadlineText};
  const context = {until: ends};
  let timer = null;
  let stop = null;
  const expired = new Promise((resolve) => { timer = setTimeout(() => resolve({timedOut: true}), ends - Date.now()); });
  const stopped = new Promise((resolve) => { stop = () => resolve({stopped: true}); });
  if (!bridgeBeside.has(op)) {
    workingTabId = null;
    if (id) bridgeRunning.set(id, {context: context, stop: stop});
  }
  try {
    const outcome = await Promise.race([
      Promise.resolve().then(() => operation(message, context)).then((result) => ({result: result})),
      expired,
      stopped,
    ]);
    if (outcome.timedOut) {
      context.expired = true;
      context.cancelled = true;
      return {id: id, error: deadlineText};
    }
    if (outcome.stopped) return {id: id, error: stoppedText};
    return placed({id: id, result: typeof outcome.result === 'string' ? outcome.result : JSON.stringify(outcome.result)}, context);
  } catch (e) {
    return placed({id: id, error: await operationError(e)}, context);
  } finally {
    clearTimeout(timer);
    if (bridgeRunning.get(id) && bridgeRunning.get(id).stop === stop) bridgeRunning.delete(id);
  }
}

// The reply with where the operation's tab is ("url"), or where it had gone
// when the operation did not run ("moved"), the addresses of the tab's
// frames it may have reached ("frames"), and the network address each page
// and frame came from ("reached": {url, ip}).
function placed(answer, context) {
  if (typeof context.moved === 'string') answer.moved = context.moved;
  else if (typeof context.url === 'string') answer.url = context.url;
  if (Array.isArray(context.frames) && typeof context.moved !== 'string') answer.frames = context.frames;
  if (Array.isArray(context.reached) && typeof context.moved !== 'string') answer.reached = context.reached;
  return answer;
}

function errorText(error) {
  const text = error && error.message !== undefined ? String(error.message) : String(error);
  return text || 'Chrome 操作失败。';
}

// A pause that ends early, with false, when the operation's deadline comes first.
function pauseWithin(context, ms) {
  const left = context.cancelled ? 0 : context.until - Date.now();
  return new Promise((resolve) => setTimeout(() => resolve(ms <= left), Math.max(0, Math.min(ms, left))));
}
