// Runs the shared page scripts (cursor.js, page-reading.js, page-controls.js)
// and the extension's own listened-elements.js and page-target.js in the
// extension's own world of a tab (or of one frame of it), then one of their
// functions.

const pageScriptFiles = ['cursor.js', 'page-reading.js', 'listened-elements.js', 'page-controls.js', 'page-target.js', 'key-target.js', 'press-guard.js'];
const notScriptable = '无法在此页面运行扩展脚本（浏览器内置页面、扩展商店或尚未加载完成的页面）。';

async function callInPage(tabId, name, args, frameId) {
  const target = {tabId: tabId};
  if (frameId) target.frameIds = [frameId];
  let results;
  try {
    await chrome.scripting.executeScript({target: target, files: pageScriptFiles});
    results = await chrome.scripting.executeScript({
      target: target,
      args: [name, args || []],
      func: (name, args) => {
        try {
          const fn = name.split('.').reduce((at, key) => (at == null ? undefined : at[key]), self);
          // A document that began after the scripts went in has none of them: nothing found there.
          if (typeof fn !== 'function') return {};
          return {ok: fn.apply(null, args)};
        } catch (e) {
          return {error: String(e && e.message !== undefined ? e.message : e)};
        }
      },
    });
  } catch (e) {
    throw new Error(notScriptable + '（' + errorText(e) + '）');
  }
  const answer = results && results[0] ? results[0].result : null;
  if (!answer) throw new Error(notScriptable);
  if (answer.error !== undefined) throw new Error(answer.error);
  return answer.ok === undefined ? null : answer.ok;
}

// Runs func(args) in the tab's extension world with the shared scripts loaded.
async function runInPage(tabId, func, args) {
  try {
    await chrome.scripting.executeScript({target: {tabId: tabId}, files: pageScriptFiles});
    const results = await chrome.scripting.executeScript({target: {tabId: tabId}, func: func, args: args || []});
    return results && results[0] ? results[0].result : null;
  } catch (e) {
    throw new Error(notScriptable + '（' + errorText(e) + '）');
  }
}

function controlLines(list) {
  let frame = '';
  return list.map((item) => {
    let head = '';
    if ((item.frame || '') !== frame) {
      frame = item.frame || '';
      if (frame) head = '框架 ' + frame + ' 中的控件：\n';
    }
    let line = '[' + item.id + '] ' + item.kind + '「' + item.label + '」 (' + item.x + ', ' + item.y + ')';
    if (item.visible) line += ' 页面显示「' + item.visible + '」';
    if (item.kind === '凭据输入框' || item.kind === '账号输入框') line += ' ——请用户亲自输入';
    if (item.href) line += ' → ' + item.href;
    return head + line;
  }).join('\n');
}

// Said when a control's text changed after the app judged it; the app judges the text that follows again.
const controlChanged = '未点击：控件的文字在检查之后变了，现在是：\n';
const coveredControl = (named, over) => '未点击：' + named + '的位置上显示的是' + (over || '其他元素') + '，控件被它遮挡，页面上没有元素被点击。' +
  '如果遮挡它的是横幅、弹窗或浮动栏，可以先关闭它（例如点击其中的「关闭」或「同意」，或按 Escape），再重试。';
const staleControl = (id) => '控件 ' + id + ' 已不存在、类型不符或页面已变化，请重新调用 chrome_inspect 或 chrome_screenshot 获取最新编号。';
