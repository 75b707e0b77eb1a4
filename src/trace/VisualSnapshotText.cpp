// The texts a visual snapshot shows: labels, stage titles, headlines, status.
#include "trace/VisualSnapshotText.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/ChatOperation.h"
#include "trace/InlineThinkParser.h"

#include <QUrl>

namespace {

// Matching ignores case and needs one hit anywhere in the line. The last alternative catches
// snake_case names made of letters, such as foo_bar, even when Han text touches them.
const IcuRegex& sensitive()
{
    // The snake_case alternative bounds itself by ASCII word characters: ICU
    // sees no word boundary between a Han letter and a Latin one.
    static const IcuRegex compiled(QStringLiteral(
        "(?i)(?:密码|密钥|令牌|凭据|验证码"
        "|password|passwd|secret|token"
        "|api[ _-]?key"
        "|authorization|bearer|cookie|credential"
        "|sk-[a-z0-9]"
        "|\\S+://\\S+@"
        "|(?<![A-Za-z0-9_])[a-z]+(?:_[a-z]+)+(?![A-Za-z0-9_]))"));
    return compiled;
}

// An ASCII full stop ends a sentence only before whitespace or the end of the text, so "v1.2"
// stays whole.
const IcuRegex& sentenceEnd()
{
    static const IcuRegex compiled(QStringLiteral("[。！？!?\\n]|\\.(?=\\s|$)"));
    return compiled;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

// Skips line breaks but not spaces, so a first line of blanks is returned as it is. The result is
// a view into the caller's text.
QStringView firstNonEmptyLine(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isLineBreak(text[start]))
        ++start;
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    return text.mid(start, end - start);
}

}  // namespace

namespace visualsnapshot {

// Returns nullopt for absent, blank, bracketed or sensitive text, which lets callers fall back to
// other wording.
std::optional<QString> label(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    const QString line = text::trimmed(firstNonEmptyLine(*text));
    if (line.isEmpty())
        return std::nullopt;
    if (line.contains(u'{') || line.contains(u'}') || line.startsWith(u'['))
        return std::nullopt;
    // Tested on the whole line before shortening, so a match beyond the limit still rejects the
    // label.
    if (sensitive().contains(line))
        return std::nullopt;
    // With both a scheme and a host, only the host is shown, which drops the path and query.
    const QUrl url(line, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return text::graphemePrefix(url.host(), limit);
    return text::graphemePrefix(line, limit);
}

std::optional<QString> stageTitle(const std::optional<QString>& note)
{
    if (!note)
        return std::nullopt;
    // Trimming comes first because a leading newline would otherwise count as a sentence end and
    // leave an empty title.
    const QString answer = text::trimmed(InlineThinkParser::split(*note).answer);
    // The cut excludes the terminator: "读取完成。继续" becomes "读取完成".
    const std::optional<IcuRegex::Match> end = sentenceEnd().firstMatch(answer);
    return label(end ? answer.left(end->start) : answer, 60);
}

void describe(OperationVisualSnapshot& snapshot, const ChatOperation& operation, const std::optional<QString>& target)
{
    std::optional<QString>& targetLabel = snapshot.targetLabel;
    // Assigned even when the result is nullopt, so a label from an earlier call does not linger.
    targetLabel = label(target, 36);
    const QString base = operation.actionTitle.value_or(operation.title);
    const QString composed =
        targetLabel ? QStringLiteral("在「") + *targetLabel + QStringLiteral("」中") + base : base;
    // The operation's note wins, then the snapshot's existing stage note, then the composed action
    // title.
    if (const std::optional<QString> title = stageTitle(operation.note()))
        snapshot.headline = *title;
    else if (snapshot.stageNote)
        snapshot.headline = *snapshot.stageNote;
    else
        snapshot.headline = composed;
}

QString status(const OperationVisualSnapshot& snapshot, bool live)
{
    const bool desktop = snapshot.source == OperationVisualSnapshot::Source::desktopApp;
    const QString prefix = desktop ? (live ? QStringLiteral("正在操作 ") : QStringLiteral("已操作 "))
                                   : (live ? QStringLiteral("正在使用 ") : QStringLiteral("已使用 "));
    return prefix + snapshot.appName;
}

}  // namespace visualsnapshot
