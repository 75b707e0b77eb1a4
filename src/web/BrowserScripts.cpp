/*
 * Builds the JavaScript that Browser runs in its pages and decodes what comes back. A body
 * function supplies the code, invocation() wraps it with its arguments into one expression, and
 * unwrap() turns the resulting ok or error object into a value or an exception. The argument names
 * a caller passes must be those its body uses. The cursor script is shared state that
 * reloadCursorScript() can replace; the other bodies stay fixed once built.
 */
#include "web/BrowserScripts.h"

#include "web/BrowserAddress.h"
#include "web/BrowserError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace browserscripts {

namespace {

// Keeps calls to renderTamselCursor valid when the cursor file is missing or unreadable; its null
// reaches cursorFeedback() as no report.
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

// The file is read on first use only. The reference is mutable so that reloadCursorScript() can
// swap the text.
QString& cursorText()
{
    static QString text = readCursorScript();
    return text;
}

}  // namespace

QString literal(const QJsonValue& value)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
    // brackets are cut off again: ["a"] becomes "a".
    QJsonArray wrapper{value};
    QString text = QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    // JSON allows these two line separators raw inside strings, but older JavaScript engines treat
    // them as line ends and reject the literal.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

// Names become function parameters and values become literals in the call, so argument text is
// passed as data and not parsed as code. An argument n of 1 gives (function(n){ body })(1) inside
// the try.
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
    // The leading line break keeps a body that ends in a // comment from swallowing the closing
    // bracket. Testing e first lets a thrown null be reported as "null".
    script += QStringLiteral("\n})(") + values.join(u',') +
              QStringLiteral(")};}catch(e){return {error:String(e&&e.message!==undefined?e.message:e)};}})()");
    return script;
}

// A null answer holds neither key and so returns an undefined value without throwing; callers must
// check the type they get.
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

// Without a path the installed cursor file is read again.
void reloadCursorScript(const std::optional<QString>& path)
{
    cursorText() = readCursorScript(path);
}

namespace {

// A shared page script, built into the program from the extension's folder.
QString sharedScript(const QString& name)
{
    QFile file(QStringLiteral(":/pagescripts/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the page script %s is missing from the build", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

}  // namespace

const QString& readingBody()
{
    static const QString body = sharedScript(QStringLiteral("page-reading.js")) + QStringLiteral("\nreturn tamselReadPage();");
    return body;
}

const QString& listingBody()
{
    static const QString body = sharedScript(QStringLiteral("page-controls.js")) +
                                QStringLiteral("\nreturn tamselListControls(expected, snapshot);");
    return body;
}

const QString& actionBody()
{
    // The early return sends fills to tamselFillAsTyped, so filling is false whenever
    // tamselActOnControl is reached.
    static const QString body = sharedScript(QStringLiteral("page-controls.js")) +
                                QStringLiteral("\nif (filling) return tamselFillAsTyped(id, expected, value, preview);"
                                               "\nreturn tamselActOnControl(id, expected, filling, value, preview);");
    return body;
}

// Needs withCursor, which defines renderTamselCursor. In a 1000 by 500 viewport the point is 480,
// 180.
const QString feedbackBody = QStringLiteral("return renderTamselCursor(phase, innerWidth*.48, innerHeight*.36);");

}  // namespace browserscripts
