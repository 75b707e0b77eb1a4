/*
 * Builds, stores and restores the code shown for a file-writing step. A tool call is first checked
 * for a usable, non-sensitive path, then becomes a write preview or an edit preview, each cut to
 * its limit before its lines are counted. When only digests of the earlier file are at hand, the
 * whole new content is compared with those instead. All the counts rest on one rule for splitting
 * lines, implemented as copies, as views and as a bare count; a change to one of these must be
 * made in the others, or the counts will disagree.
 */
#include "trace/OperationCodePreview.h"

#include "base/Json.h"
#include "base/SensitivePath.h"
#include "base/Text.h"
#include "trace/CodeLineComparison.h"
#include "trace/PathComponent.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>

namespace {

QString textArgument(const QJsonObject& object, const QString& key)
{
    // A missing key and a value of another type both read as empty, which fromToolCall treats as
    // nothing to show.
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The code card's labels by lower-case extension or language word.
const QHash<QString, QString>& codeCardNames()
{
    // The keys are lower case and looked up exactly, so the caller has to lower the extension
    // first.
    static const QHash<QString, QString> names = {
        {QStringLiteral("html"), QStringLiteral("HTML")},
        {QStringLiteral("css"), QStringLiteral("CSS")},
        {QStringLiteral("js"), QStringLiteral("JavaScript")},
        {QStringLiteral("javascript"), QStringLiteral("JavaScript")},
        {QStringLiteral("ts"), QStringLiteral("TypeScript")},
        {QStringLiteral("typescript"), QStringLiteral("TypeScript")},
        {QStringLiteral("json"), QStringLiteral("JSON")},
        {QStringLiteral("svg"), QStringLiteral("SVG")},
        {QStringLiteral("jsx"), QStringLiteral("JSX")},
        {QStringLiteral("tsx"), QStringLiteral("TSX")},
        {QStringLiteral("rs"), QStringLiteral("Rust")},
        {QStringLiteral("go"), QStringLiteral("Go")},
        {QStringLiteral("xml"), QStringLiteral("XML")},
        {QStringLiteral("sql"), QStringLiteral("SQL")},
        {QStringLiteral("py"), QStringLiteral("Python")},
        {QStringLiteral("python"), QStringLiteral("Python")},
        {QStringLiteral("swift"), QStringLiteral("Swift")},
        {QStringLiteral("sh"), QStringLiteral("Shell")},
        {QStringLiteral("bash"), QStringLiteral("Bash")},
        {QStringLiteral("csharp"), QStringLiteral("C#")},
        {QStringLiteral("cpp"), QStringLiteral("C++")},
        {QStringLiteral("md"), QStringLiteral("Markdown")},
    };
    return names;
}

// The extension of a file name; a leading dot alone starts no extension.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".gitignore" has its only dot at 0 and "name." has it at the end, so neither has an
    // extension; "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

}  // namespace

QString OperationCodePreview::kindRawValue(Kind kind)
{
    // These words are the stored form, and fromJson accepts no others, so renaming one makes
    // existing records unreadable.
    return kind == Kind::write ? QStringLiteral("write") : QStringLiteral("edit");
}

QJsonObject OperationCodePreview::toJson() const
{
    // The old and new text are written whenever they are set, even if empty: an edit that only
    // inserts has an empty old text, which must stay distinct from an absent one.
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kindRawValue(kind));
    object.insert(QStringLiteral("fileName"), fileName);
    json::putOpt(object, QStringLiteral("filePath"), filePath);
    object.insert(QStringLiteral("content"), content.toString());
    if (oldText)
        object.insert(QStringLiteral("oldText"), oldText->toString());
    if (newText)
        object.insert(QStringLiteral("newText"), newText->toString());
    object.insert(QStringLiteral("addedLines"), double(addedLines));
    object.insert(QStringLiteral("removedLines"), double(removedLines));
    json::putOpt(object, QStringLiteral("isTruncated"), isTruncated);
    json::putOpt(object, QStringLiteral("isFileSnapshot"), isFileSnapshot);
    json::putOpt(object, QStringLiteral("baselineUnavailable"), baselineUnavailable);
    json::putOpt(object, QStringLiteral("createdNewFile"), createdNewFile);
    return object;
}

OperationCodePreview OperationCodePreview::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::requireObjectValue(value);
    OperationCodePreview preview;
    // An unknown kind throws instead of falling back to one of the two, so a damaged record is not
    // shown as the wrong sort of change.
    const QString kind = json::requireString(object, QStringLiteral("kind"));
    if (kind == u"write")
        preview.kind = Kind::write;
    else if (kind == u"edit")
        preview.kind = Kind::edit;
    else
        throw JsonDecodeError(QStringLiteral("unknown kind \"%1\"").arg(kind), QStringLiteral("kind"));
    preview.fileName = json::requireString(object, QStringLiteral("fileName"));
    preview.filePath = json::optString(object, QStringLiteral("filePath"));
    preview.content = json::requireString(object, QStringLiteral("content"));
    // The optional string is unpacked first because the field holds a CompactText; an absent key
    // leaves the field unset.
    if (const auto text = json::optString(object, QStringLiteral("oldText")))
        preview.oldText = *text;
    if (const auto text = json::optString(object, QStringLiteral("newText")))
        preview.newText = *text;
    preview.addedLines = json::requireInt(object, QStringLiteral("addedLines"));
    preview.removedLines = json::requireInt(object, QStringLiteral("removedLines"));
    preview.isTruncated = json::optBool(object, QStringLiteral("isTruncated"));
    preview.isFileSnapshot = json::optBool(object, QStringLiteral("isFileSnapshot"));
    preview.baselineUnavailable = json::optBool(object, QStringLiteral("baselineUnavailable"));
    preview.createdNewFile = json::optBool(object, QStringLiteral("createdNewFile"));
    return preview;
}

QStringList OperationCodePreview::splitLines(QStringView text)
{
    // An empty text has no lines, while "\n" alone has one empty line.
    if (text.isEmpty())
        return {};
    QStringList lines;
    // Only a text with a CR needs the normalized copy. A lone CR is no line end and stays inside
    // its line.
    if (text.contains(u'\r')) {
        QString normalized = text.toString();
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines = normalized.split(u'\n');
    } else {
        // No copy of the whole text: each line is made from the view.
        lines.reserve(text.count(u'\n') + 1);
        qsizetype start = 0;
        for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
            lines.append(text.sliced(start, end - start).toString());
            start = end + 1;
        }
        lines.append(text.sliced(start).toString());
    }
    // A final LF ends the last line and does not open a new one: "a\n" is one line, and "a\n\n" is
    // "a" and an empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The views point into the caller's text, which must stay alive and unchanged for as long as they
// are used.
QList<QStringView> OperationCodePreview::lineViews(QStringView text)
{
    // As splitLines: CR LF ends a line like LF; a lone CR stays in its line.
    QList<QStringView> lines;
    if (text.isEmpty())
        return lines;
    // A guess from the length instead of counting the line ends first, which
    // took as long as finding them; the list grows if the lines are shorter.
    lines.reserve(text.size() / 32 + 16);
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
        // The check against start keeps an empty line from looking at the character before it,
        // which at the start of the text would be out of range. Only one CR is cut, as the
        // replacement in splitLines does.
        const qsizetype cut = end > start && text[end - 1] == u'\r' ? end - 1 : end;
        lines.append(text.sliced(start, cut - start));
        start = end + 1;
    }
    // The piece after the last LF keeps a trailing CR, since no LF follows to make it part of a
    // line end.
    lines.append(text.sliced(start));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CodeLineComparison OperationCodePreview::compareLines(QStringView oldText, QStringView newText, bool exact)
{
    return CodeLineComparison::compare(lineViews(oldText), lineViews(newText), exact);
}

qsizetype OperationCodePreview::lineCount(QStringView text)
{
    // A CR LF holds one LF, and a trailing LF leaves the empty piece that is dropped.
    if (text.isEmpty())
        return 0;
    // "a\nb" has one LF and an open last line, so 2; "a\nb\n" has two LFs and nothing after them,
    // so also 2.
    return text.count(u'\n') + (text.endsWith(u'\n') ? 0 : 1);
}

// Because the digests are taken after splitting, a file with CR LF and the same file with LF give
// equal lists. They keep the line order, so they can stand in for the lines in a comparison
// without the text being kept.
QList<QByteArray> OperationCodePreview::lineDigests(QStringView text)
{
    QList<QByteArray> digests;
    const QStringList lines = splitLines(text);
    digests.reserve(lines.size());
    for (const QString& line : lines)
        digests.append(QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256));
    return digests;
}

bool OperationCodePreview::isSensitivePath(const QString& path)
{
    // The full credential-path test (file names and credential folders), not
    // only the last component, so edits under ~/.ssh, ~/.aws or .git are never kept.
    return sensitivepath::isSensitive(path);
}

// Treats the whole text as new: every shown line counts as added and none as removed, whatever the
// file held before.
OperationCodePreview OperationCodePreview::makeWrite(const QString& fileName, const std::optional<QString>& filePath,
                                                     const QString& content)
{
    OperationCodePreview preview;
    preview.kind = Kind::write;
    preview.fileName = fileName;
    preview.filePath = filePath;
    const QString shown = text::graphemePrefix(content, kWriteCharacters);
    preview.content = shown;
    // The count covers the shown part only, so for a cut text it is lower than the number of lines
    // written.
    preview.addedLines = lineCount(shown);
    preview.removedLines = 0;
    // The limit counts graphemes while size counts UTF-16 units, so comparing the two sizes, not
    // the size with the limit, tells whether something was cut.
    preview.isTruncated = shown.size() < content.size();
    return preview;
}

// Both sides are cut before they are compared, so the counts describe the kept text and a change
// beyond the cut does not appear in them. Cutting either side sets the truncated flag.
OperationCodePreview OperationCodePreview::makeEdit(const QString& fileName, const std::optional<QString>& filePath,
                                                    const QString& oldText, const QString& newText)
{
    const QString oldPrefix = text::graphemePrefix(oldText, kEditCharacters);
    const QString newPrefix = text::graphemePrefix(newText, kEditCharacters);
    // The views refer to the two local prefixes, which have to stay in scope while the comparison
    // is in use.
    const CodeLineComparison comparison =
        CodeLineComparison::compare(lineViews(oldPrefix), lineViews(newPrefix), false);
    OperationCodePreview preview;
    preview.kind = Kind::edit;
    preview.fileName = fileName;
    preview.filePath = filePath;
    // For an edit, content repeats the new text, so code that reads only content still gets the
    // result of the edit.
    preview.content = newPrefix;
    preview.newText = newPrefix;
    preview.oldText = oldPrefix;
    preview.addedLines = comparison.addedCount();
    preview.removedLines = comparison.removedCount();
    preview.isTruncated = oldPrefix.size() < oldText.size() || newPrefix.size() < newText.size();
    return preview;
}

// The earlier lines must come from the same splitting and hashing as lineDigests; otherwise equal
// lines would count as both removed and added. Unlike the other two makers, this one keeps the
// content uncut and leaves the old and new text unset.
OperationCodePreview OperationCodePreview::unavailableBaseline(const QUrl& url, const QList<QByteArray>& originalLines,
                                                               const QString& content)
{
    const CodeLineComparison comparison = CodeLineComparison::compare(originalLines, lineDigests(content), true);
    OperationCodePreview preview;
    preview.kind = Kind::edit;
    // A URL that is not a local file has no local path, so its decoded path part is used. The file
    // name below is taken from this value, which therefore has to be set first.
    preview.filePath = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    preview.fileName = pathcomponent::last(*preview.filePath);
    preview.content = content;
    preview.addedLines = comparison.addedCount();
    preview.removedLines = comparison.removedCount();
    preview.isFileSnapshot = true;
    preview.baselineUnavailable = true;
    return preview;
}

std::optional<OperationCodePreview> OperationCodePreview::fromToolCall(const QString& name,
                                                                       const std::optional<QJsonObject>& arguments)
{
    if (!arguments)
        return std::nullopt;
    // The presence of "path" decides, not its type: if it is there but is not a string, "filename"
    // is not tried and the result is none.
    const QString pathKey = arguments->contains(QStringLiteral("path")) ? QStringLiteral("path") : QStringLiteral("filename");
    const QString path = text::trimmed(textArgument(*arguments, pathKey));
    // This gate stands before any file content is read, and it tests the same trimmed path that
    // the preview later stores.
    if (path.isEmpty() || isSensitivePath(path))
        return std::nullopt;
    const QString fileName = pathcomponent::last(path);

    if (name == u"write_text_file" || name == u"save_text") {
        const QString content = textArgument(*arguments, QStringLiteral("content"));
        if (content.isEmpty())
            return std::nullopt;
        return makeWrite(fileName, path, content);
    }
    if (name == u"edit_text_file") {
        QJsonObject source = *arguments;
        const QJsonValue edits = arguments->value(QStringLiteral("edits"));
        // The list is used only if it is non-empty and all its entries are objects. A single entry
        // of another type sends the lookup back to old_text and new_text at the top level.
        bool dictionaries = edits.isArray() && !edits.toArray().isEmpty();
        if (dictionaries) {
            for (const QJsonValue& entry : edits.toArray())
                dictionaries = dictionaries && entry.isObject();
        }
        if (dictionaries)
            source = edits.toArray().first().toObject();
        const QString oldText = textArgument(source, QStringLiteral("old_text"));
        const QString newText = textArgument(source, QStringLiteral("new_text"));
        // One empty side is fine, as it means a pure insertion or deletion; only two empty sides
        // leave nothing to show.
        if (oldText.isEmpty() && newText.isEmpty())
            return std::nullopt;
        OperationCodePreview preview = makeEdit(fileName, path, oldText, newText);
        // Only the first edit is shown, so a call with two or more is marked truncated, even when
        // makeEdit found that nothing was cut.
        if (dictionaries && edits.toArray().size() >= 2)
            preview.isTruncated = true;
        return preview;
    }
    return std::nullopt;
}

QString OperationCodePreview::languageLabel() const
{
    // "main.RS" is lowered to "rs" and gives "Rust"; "notes.txt" is not in the table and gives
    // "TXT"; "Makefile" has no extension and gets the general label.
    const QString extension = extensionOf(fileName).toLower();
    const auto found = codeCardNames().constFind(extension);
    if (found != codeCardNames().constEnd())
        return found.value();
    if (!extension.isEmpty())
        return extension.toUpper();
    return QStringLiteral("代码");
}
