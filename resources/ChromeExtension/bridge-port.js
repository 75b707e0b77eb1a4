// The native port to TamselChromeHost. The host sends {"ready":true} once,
// then one request at a time; each gets exactly one reply {"id", "result"} or
// {"id", "error"}, sent before the request's "until" deadline so the host's
// own 18-second limit never ends the connection. When the host ends, the port
// is opened again, which makes Chrome start a new host.

const bridgeHost = 'com.tamsel.chrome';
const deadlineMargin = 700;  // ms left for the reply to travel back
const deadlineText = 'Chrome 操作超时：页面在限定时间内没有完成，已停止等待。可稍后重试，或先用 chrome_diagnose 查看页面状态。';

let bridgePort = null;
let bridgeOperations = {};
let reconnectDelay = 500;
let reconnectTimer = null;
let bridgeReady = false;
const bridgeQueue = [];
let bridgeServing = false;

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

function onBridgeMessage(port, message) {
  if (message && message.ready === true && message.op === undefined) {
    bridgeReady = true;
    reconnectDelay = 500;
    return;
  }
  bridgeQueue.push({port: port, message: message});
  serveNextRequest();
}

async function serveNextRequest() {
  if (bridgeServing) return;
  bridgeServing = true;
  while (bridgeQueue.length > 0) {
    const {port, message} = bridgeQueue.shift();
    const reply = await answerRequest(message);
    try {
      port.postMessage(reply);
    } catch (e) {
      // The host went away; the next one starts clean.
    }
  }
  bridgeServing = false;
}

// The reply to one request; never throws.
async function answerRequest(message) {
  const id = message && typeof message.id === 'string' ? message.id : '';
  const op = message && typeof message.op === 'string' ? message.op : '';
  const operation = Object.prototype.hasOwnProperty.call(bridgeOperations, op) ? bridgeOperations[op] : null;
  if (!operation) return {id: id, error: '扩展不支持此操作：' + (op || '（空）') + '。请更新 Tamsel 与扩展到同一版本。'};
  const until = Number(message.until);
  const ends = (Number.isFinite(until) ? until : Date.now() + 16000) - deadlineMargin;
  if (ends - Date.now() <= 0) return {id: id, error: deadlineText};
  const context = {until: ends};
  let timer = null;
  const expired = new Promise((resolve) => { timer = setTimeout(() => resolve({timedOut: true}), ends - Date.now()); });
  try {
    const outcome = await Promise.race([
      Promise.resolve().then(() => operation(message, context)).then((result) => ({result: result})),
      expired,
    ]);
    if (outcome.timedOut) {
      context.expired = true;
      return {id: id, error: deadlineText};
    }
    return {id: id, result: typeof outcome.result === 'string' ? outcome.result : JSON.stringify(outcome.result)};
  } catch (e) {
    return {id: id, error: errorText(e)};
  } finally {
    clearTimeout(timer);
  }
}

function errorText(error) {
  const text = error && error.message !== undefined ? String(error.message) : String(error);
  return text || 'Chrome 操作失败。';
}

// A pause that ends early, with false, when the operation's deadline comes first.
function pauseWithin(context, ms) {
  const left = context.until - Date.now();
  return new Promise((resolve) => setTimeout(() => resolve(ms <= left), Math.max(0, Math.min(ms, left))));
}
