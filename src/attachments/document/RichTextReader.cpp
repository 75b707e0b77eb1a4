/*
 * Gets plain text out of DOC and RTF files by running antiword or unrtf on a temporary copy, and
 * out of ODT in process. read chooses by kind, and runOn finds the program, writes the copy and
 * accepts the output only after a normal exit. Failures become none, so callers have a single case
 * to handle.
 */
#include "attachments/document/RichTextReader.h"

#include "attachments/document/OdtText.h"
#include "platform/CapturedRun.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

constexpr int timeoutMs = 30000;
// Text beyond what an attachment can carry is of no use; the cap bounds a runaway reader.
constexpr qsizetype outputCap = 16 * 1024 * 1024;

std::optional<QString> runOn(const QByteArray& bytes, const QString& program, QStringList arguments)
{
    const std::optional<QString> path = capturedrun::find(program);
    if (!path)
        return std::nullopt;
    // Declared before the file, so it is destroyed after it; both are removed on every return.
    QTemporaryDir folder;  // 0700
    if (!folder.isValid())
        return std::nullopt;
    QTemporaryFile input(folder.filePath(QStringLiteral("input-XXXXXX")));  // 0600
    // The program opens the copy by name, so buffered bytes must be flushed first; a short write
    // counts as a failure.
    if (!input.open() || input.write(bytes) != bytes.size() || !input.flush())
        return std::nullopt;
    arguments.append(input.fileName());
    try {
        const capturedrun::Result result = capturedrun::run(*path, arguments, timeoutMs, outputCap);
        // Partial output is discarded, not passed on as if it were the whole text.
        if (result.timedOut || result.overCap || result.crashed || result.exitCode != 0)
            return std::nullopt;
        return QString::fromUtf8(result.output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

namespace richtextreader {

QString withoutUnrtfBanner(const QString& output)
{
    // "###" lines (and blank ones) up to a line of dashes.
    const QStringList lines = output.split(u'\n');
    qsizetype at = 0;
    while (at < lines.size() && (lines.at(at).startsWith(QStringLiteral("###")) || lines.at(at).trimmed().isEmpty()))
        ++at;
    if (at == 0 || at >= lines.size() || !lines.at(at).startsWith(QStringLiteral("-----------------")) ||
        !lines.first().startsWith(QStringLiteral("###")))
        return output;
    return lines.mid(at + 1).join(u'\n');
}

std::optional<QString> read(const QByteArray& bytes, const QString& kind)
{
    // The UTF-8 mapping matches the decoding in runOn, and width 0 keeps antiword from wrapping
    // paragraphs.
    if (kind == u"doc")
        return runOn(bytes, QStringLiteral("antiword"), {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"),
                                                          QStringLiteral("-w"), QStringLiteral("0")});
    if (kind == u"rtf") {
        std::optional<QString> text = runOn(bytes, QStringLiteral("unrtf"), {QStringLiteral("--text")});
        if (text)
            return withoutUnrtfBanner(*text);
        return std::nullopt;
    }
    if (kind == u"odt") {
        try {
            return odttext::read(bytes);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace richtextreader
