/*
 * Turns the text of one git diff into hunks with numbered lines and decides how far the result may
 * be used. The GitPatchSection constructor finds the hunk starts first, takes what lies before
 * them as the header, builds the hunks, and then settles canReviewLines, which applyHeader in turn
 * requires. The views it cuts point into raw, so raw must not change while they are in use. A
 * GitPatchHunk afterwards works from its own body and start numbers alone.
 */
#include "review/GitPatch.h"

#include "base/RawName.h"
#include "projects/process/ProjectResult.h"

#include <QStringList>
#include <limits>

namespace gitpatchside {

QString label(GitPatchSide side)
{
    switch (side) {
    case GitPatchSide::index:
        return QStringLiteral("暂存区");
    case GitPatchSide::working:
        return QStringLiteral("工作树");
    case GitPatchSide::untracked:
        return QStringLiteral("未跟踪文件");
    }
    return {};
}

// Compares with label() itself, so the two directions agree; a side added to the enum must also
// join this list, or its label reads back as none.
std::optional<GitPatchSide> fromLabel(const QString& text)
{
    for (GitPatchSide side : {GitPatchSide::index, GitPatchSide::working, GitPatchSide::untracked}) {
        if (text == label(side))
            return side;
    }
    return std::nullopt;
}

}  // namespace gitpatchside

namespace {

bool firstIs(QStringView line, char16_t c)
{
    return !line.isEmpty() && line.front() == c;
}

// Splits at single spaces into at most four non-empty parts; the fourth keeps the rest of the line.
QList<QStringView> headerParts(QStringView line)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != u' ')
            continue;
        if (i > start)
            parts.append(line.mid(start, i - start));
        start = i + 1;
        // Stops after three parts so that the rest keeps its spaces: "@@ -1,2 +3,4 @@ int f()"
        // gives "@@", "-1,2", "+3,4" and "@@ int f()".
        if (parts.size() == 3)
            break;
    }
    if (start < line.size())
        parts.append(line.mid(start));
    return parts;
}

// The decimal digits right after the sign; none when there are none or they overflow.
std::optional<qint64> leadingNumber(QStringView part)
{
    qint64 value = 0;
    qsizetype digits = 0;
    // Index 0 is the sign, which readHeader has checked before calling. Reading stops at the first
    // non-digit, so "-12,7" gives 12 and the line count is ignored.
    for (qsizetype i = 1; i < part.size(); ++i) {
        const char16_t c = part.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = c - u'0';
        // Tested before multiplying, as signed overflow is undefined: 922337203685477580 followed
        // by 7 still fits, followed by 8 it does not.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

struct HunkStarts {
    qint64 oldStart = 0;
    qint64 newStart = 0;
};

std::optional<HunkStarts> readHeader(QStringView line)
{
    const QList<QStringView> parts = headerParts(line);
    if (parts.size() != 4 || parts.at(0) != u"@@" || !firstIs(parts.at(1), u'-') || !firstIs(parts.at(2), u'+'))
        return std::nullopt;
    const auto oldStart = leadingNumber(parts.at(1));
    const auto newStart = leadingNumber(parts.at(2));
    if (!oldStart || !newStart)
        return std::nullopt;
    return HunkStarts{*oldStart, *newStart};
}

bool isRegularMode(QStringView mode)
{
    return mode == u"100644" || mode == u"100755";
}

// An "index" line that ends in a mode means both sides share that mode. When the mode changed, git
// leaves it off that line, so the old and new mode lines must both name a regular file. Symlinks
// and submodules have other modes and fail.
bool regularOnBothSides(const QList<QStringView>& header)
{
    bool oldRegular = false;
    bool newRegular = false;
    for (QStringView line : header) {
        if (line.startsWith(u"index ") && (line.endsWith(u" 100644") || line.endsWith(u" 100755")))
            return true;
        if (line.startsWith(u"old mode ") && isRegularMode(line.mid(9)))
            oldRegular = true;
        if (line.startsWith(u"new mode ") && isRegularMode(line.mid(9)))
            newRegular = true;
    }
    return oldRegular && newRegular;
}

// The output as text; when it is not UTF-8, each byte that is not as rawname keeps it, so the names in the
// header keep their bytes.
QString sectionText(const ProjectResult& result)
{
    if (result.isValidUTF8 || result.bytes.isEmpty())
        return result.output;
    QString text = rawname::decoded(result.bytes);
    // Carries over what output holds after the decoded bytes. The offset is the length of the
    // plain UTF-8 decoding, which output is taken to begin with, because the rawname text can
    // differ in length.
    if (result.truncated)
        text += result.output.sliced(QString::fromUtf8(result.bytes).size());
    return text;
}

std::optional<QStringView> firstStartingWith(const QList<QStringView>& lines, QStringView prefix)
{
    for (QStringView line : lines) {
        if (line.startsWith(prefix))
            return line;
    }
    return std::nullopt;
}

}  // namespace

QString GitChangedLine::imageLabel(Image image)
{
    return image == Image::original ? QStringLiteral("原文件") : QStringLiteral("新文件");
}

QString GitChangedLine::location() const
{
    return imageLabel(image) + QStringLiteral("第 ") + QString::number(number) + QStringLiteral(" 行");
}

QList<GitChangedLine> GitPatchHunk::changedLines() const
{
    QList<GitChangedLine> lines;
    const QList<QStringView> pieces = QStringView(body).split(u'\n');
    if (pieces.size() < 2)
        return lines;
    qint64 oldLine = oldStart;
    qint64 newLine = newStart;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces.at(i);
        if (piece.isEmpty())
            continue;
        switch (piece.front().unicode()) {
        case u'-':
            lines.append({GitChangedLine::Image::original, oldLine++, piece.mid(1).toString()});
            break;
        case u'+':
            lines.append({GitChangedLine::Image::revised, newLine++, piece.mid(1).toString()});
            break;
        case u' ':
            ++oldLine;
            ++newLine;
            break;
        default:
            break;
        }
    }
    return lines;
}

QString GitPatchHunk::position() const
{
    // Skips the leading context to reach the first changed line: newStart 10 with three context
    // lines gives 13. A hunk without additions has no changed line in the new file, so it is
    // placed in the old one.
    const qint64 n = std::max<qint64>(1, (deletionsOnly ? oldStart : newStart) + contextLines);
    return (deletionsOnly ? QStringLiteral("原文件第 ") : QStringLiteral("第 ")) + QString::number(n) +
           QStringLiteral(" 行");
}

GitPatchSection::GitPatchSection(const ProjectResult& result, GitPatchSide side, const GitChange& change)
    : side(side), raw(sectionText(result))
{
    QList<QStringView> lines = QStringView(raw).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();

    QList<qsizetype> starts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Content lines begin with a space, "+" or "-", so source text reading "@@ " cannot match
        // here. The "@@@" of a combined diff does not match either and yields no hunks.
        if (lines.at(i).startsWith(u"@@ "))
            starts.append(i);
    }
    const QList<QStringView> header = lines.mid(0, starts.isEmpty() ? lines.size() : starts.front());

    QStringList modes;
    for (QStringView line : header) {
        if (line.startsWith(u"old mode ") || line.startsWith(u"new mode ") || line.startsWith(u"new file mode ") ||
            line.startsWith(u"deleted file mode "))
            modes.append(line.toString());
    }
    if (!modes.isEmpty())
        modeChange = modes.join(QLatin1Char('\n'));

    bool everyHeaderRead = true;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype k = starts.at(i);
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : lines.size();
        const auto read = readHeader(lines.at(k));
        if (!read) {
            // One unreadable header bars line review and applying for the whole section, though
            // the readable hunks are still listed.
            everyHeaderRead = false;
            continue;
        }
        GitPatchHunk hunk;
        hunk.id = i;
        hunk.oldStart = read->oldStart;
        hunk.newStart = read->newStart;
        qsizetype context = k + 1;
        while (context < end && firstIs(lines.at(context), u' '))
            ++context;
        hunk.contextLines = context - (k + 1);
        hunk.deletionsOnly = true;
        for (qsizetype j = k; j < end; ++j) {
            if (j > k && firstIs(lines.at(j), u'+'))
                hunk.deletionsOnly = false;
            hunk.body += lines.at(j);
            hunk.body += QLatin1Char('\n');
        }
        hunks.append(hunk);
    }

    // Lines are reviewed only as they are: a name's bytes in the header do not stop it, a line's bytes do.
    bool linesRead = result.isValidUTF8;
    if (!linesRead && !result.bytes.isEmpty() && !starts.isEmpty())
        linesRead = !rawname::hasRawBytes(QStringView(raw).sliced(lines.at(starts.front()).data() - raw.constData()));
    canReviewLines = !hunks.isEmpty() && everyHeaderRead && linesRead && !result.truncated;

    const QChar status = side == GitPatchSide::index ? change.index : change.working;
    // Single hunks are offered only for a modified regular file; added, deleted, type-changed and
    // unmerged files carry other status letters.
    if (side == GitPatchSide::untracked || status != u'M' || !canReviewLines || !regularOnBothSides(header))
        return;
    const auto minus = firstStartingWith(header, u"--- ");
    const auto plus = firstStartingWith(header, u"+++ ");
    if (header.isEmpty() || !header.front().startsWith(u"diff --git ") || !minus || !plus)
        return;
    // The mode lines are left out, so a patch built on this header changes content only.
    applyHeader = header.front().toString() + QLatin1Char('\n') + minus->toString() + QLatin1Char('\n') +
                  plus->toString() + QLatin1Char('\n');
}

QString GitPatchSection::reviewPrompt(const QString& path, const GitPatchHunk& hunk) const
{
    return QStringLiteral("请审查 ") + rawname::readable(path) + QStringLiteral(" 的") + gitpatchside::label(side) + QStringLiteral("改动（") +
           hunk.position() + QStringLiteral("），给出具体问题和位置。\n\n") + hunk.body;
}
