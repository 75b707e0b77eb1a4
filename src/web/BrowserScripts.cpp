#include "web/BrowserScripts.h"

#include "web/BrowserAddress.h"
#include "web/BrowserError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace browserscripts {

namespace {

const QString silentCursor = QStringLiteral("function renderTamselCursor() { return null; }");

QString readCursorScript(std::optional<QString> path = std::nullopt)
{
    if (!path)
        path = browseraddress::resourceFile(QStringLiteral("ChromeExtension/cursor.js"));
    if (!path)
        return silentCursor;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return silentCursor;
    return QString::fromUtf8(file.readAll());
}

QString& cursorText()
{
    static QString text = readCursorScript();
    return text;
}

}  // namespace

QString literal(const QJsonValue& value)
{
    QJsonArray wrapper{value};
    QString text = QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

QString invocation(const QString& body, const Arguments& arguments, bool withCursor)
{
    QStringList names;
    QStringList values;
    for (const auto& [name, value] : arguments) {
        names.append(name);
        values.append(literal(value));
    }
    QString script = QStringLiteral("(function(){try{return {ok:(function(") + names.join(u',') +
                     QStringLiteral("){\n");
    if (withCursor)
        script += cursorScript() + u'\n';
    script += body;
    script += QStringLiteral("\n})(") + values.join(u',') +
              QStringLiteral(")};}catch(e){return {error:String(e&&e.message!==undefined?e.message:e)};}})()");
    return script;
}

QJsonValue unwrap(const QJsonValue& answer)
{
    const QJsonObject object = answer.toObject();
    if (object.contains(u"error"))
        throw BrowserScriptError(object.value(u"error").toString());
    return object.value(u"ok");
}

const QString& cursorScript()
{
    return cursorText();
}

void reloadCursorScript(const std::optional<QString>& path)
{
    cursorText() = readCursorScript(path);
}

const QString readingBody = QStringLiteral(R"JS(
if (!document.body) return null;
const skipped = 'script,style,template,noscript,textarea,input,select,[contenteditable],[hidden],[aria-hidden="true"]';
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
let budget = 12000;
const pieces = [];
while (budget > 0) {
  const node = walker.nextNode();
  if (!node) break;
  const text = node.nodeValue.trim();
  if (!text) continue;
  const parent = node.parentElement;
  if (!parent || parent.closest(skipped)) continue;
  if (parent.getClientRects().length === 0) continue;
  const style = getComputedStyle(parent);
  if (style.visibility !== 'visible' || style.opacity === '0') continue;
  let veiled = false;
  for (let el = parent.parentElement; el && el !== document.body; el = el.parentElement) {
    const above = getComputedStyle(el);
    if (above.opacity === '0' || above.contentVisibility === 'hidden') { veiled = true; break; }
  }
  if (veiled) continue;
  const kept = text.slice(0, budget);
  pieces.push(kept);
  budget -= kept.length + 1;
}
return {title: document.title.slice(0, 200), address: location.href, body: pieces.join('\n')};
)JS");

const QString listingBody = QStringLiteral(R"JS(
if (location.href !== expected) return [];
const describe = function (el) {
  const tag = el.tagName.toLowerCase();
  if (tag === 'input' || tag === 'textarea') {
    if (tag === 'input' && ['text', 'search', 'url'].indexOf(String(el.type).toLowerCase()) < 0) return null;
    if (el.readOnly) return null;
    const hint = (el.getAttribute('autocomplete') || '').toLowerCase();
    if (['password', 'one-time-code', 'cc-', 'username'].some(function (w) { return hint.indexOf(w) >= 0; })) return null;
  }
  if (tag === 'a' && el.protocol !== 'http:' && el.protocol !== 'https:') return null;
  if (el.getClientRects().length === 0) return null;
  if (getComputedStyle(el).visibility !== 'visible') return null;
  if (el.disabled) return null;
  if (el.closest('[inert],[hidden],[aria-hidden="true"],[aria-disabled="true"]')) return null;
  const kind = tag === 'a' ? '链接' : (tag === 'input' || tag === 'textarea') ? '文本框' : '按钮';
  const labelTexts = el.labels ? Array.prototype.map.call(el.labels, function (l) { return l.innerText; }).join(' ') : '';
  const candidates = [el.getAttribute('aria-label'), labelTexts, el.innerText, el.getAttribute('placeholder'), el.getAttribute('title')];
  let label = '';
  for (const candidate of candidates) {
    if (candidate) { label = String(candidate); break; }
  }
  label = label.trim().slice(0, 100);
  return {kind: kind, label: label, href: tag === 'a' ? el.href : ''};
};
const controls = new Map();
const list = [];
for (const el of document.querySelectorAll('a[href],button,[role=button],input,textarea')) {
  if (list.length >= 60) break;
  const entry = describe(el);
  if (!entry || !entry.label) continue;
  const id = snapshot + '-' + list.length;
  controls.set(id, {element: el, entry: entry});
  list.push({id: id, label: entry.label, kind: entry.kind, href: entry.href});
}
window.halvexPageControls = {controls: controls, describe: describe};
let spot = null;
for (const item of list) {
  const box = controls.get(item.id).element.getBoundingClientRect();
  const x = box.left + box.width / 2, y = box.top + box.height / 2;
  if (x >= 0 && x < innerWidth && y >= 0 && y < innerHeight) { spot = [x, y]; break; }
}
if (!spot) spot = [innerWidth * .48, innerHeight * .36];
renderTamselCursor('hover', spot[0], spot[1]);
return list;
)JS");

const QString actionBody = QStringLiteral(R"JS(
const registry = window.halvexPageControls;
if (!registry || !(registry.controls instanceof Map)) return null;
const pair = registry.controls.get(id);
if (!pair || !pair.element.isConnected || location.href !== expected) return null;
const now = registry.describe(pair.element);
if (!now || now.kind !== pair.entry.kind || now.label !== pair.entry.label || now.href !== pair.entry.href) return null;
if (filling ? now.kind !== '文本框' : now.kind === '文本框') return null;
let target = now.kind + '「' + now.label + '」';
if (now.href) target += '\n' + now.href;
if (preview) return {target: target};
const el = pair.element;
el.scrollIntoView({block: 'nearest', inline: 'nearest', behavior: 'instant'});
const box = el.getBoundingClientRect();
const x = box.left + box.width / 2, y = box.top + box.height / 2;
const nx = x / innerWidth, ny = y / innerHeight;
renderTamselCursor(filling ? 'type' : 'press', x, y);
if (filling) {
  el.focus();
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', {bubbles: true}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
} else {
  el.click();
}
return {target: target, nx: nx, ny: ny};
)JS");

const QString feedbackBody = QStringLiteral("return renderTamselCursor(phase, innerWidth*.48, innerHeight*.36);");

}  // namespace browserscripts
