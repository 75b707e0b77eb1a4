// Runs in the page's own world before its scripts: keeps the last console
// errors and uncaught exceptions, so a diagnosis can name them later.
(function () {
  if (window.__tamselConsoleLog) return;
  var log = [];
  Object.defineProperty(window, '__tamselConsoleLog', {value: log, enumerable: false});
  function keep(kind, text, where) {
    if (log.length >= 50) log.shift();
    log.push({kind: kind, text: String(text).slice(0, 300), where: where || '', at: Date.now()});
  }
  function joined(args) {
    return Array.prototype.map.call(args, function (a) {
      if (a instanceof Error) return a.message;
      if (typeof a === 'object') { try { return JSON.stringify(a); } catch (e) { return String(a); } }
      return String(a);
    }).join(' ');
  }
  var original = console.error;
  console.error = function () {
    keep('console.error', joined(arguments));
    return original.apply(this, arguments);
  };
  window.addEventListener('error', function (event) {
    if (event.target && event.target !== window) return;  // failed resources are counted by the network log
    keep('未捕获异常', event.message, (event.filename || '') + (event.lineno ? ':' + event.lineno : ''));
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    keep('未处理的 Promise 拒绝', reason && reason.message !== undefined ? reason.message : reason);
  });
})();
