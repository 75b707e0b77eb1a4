/*
 * Extracts the first fenced block of an answer that may still be growing and picks a file name for
 * it. StreamingArtifactFence::from works on the whole answer each time and keeps no state between
 * calls: it finds the opening line, looks for a closing line with the same marker, cuts out the
 * code, gathers the surrounding prose and finally derives the name. Partial fence lines at the end
 * of the text are held back so that they show up neither as code nor as prose. readyToSave then
 * judges the finished result.
 */
#include "trace/StreamingArtifactFence.h"

#include "base/IcuRegex.h"
#include "base/SensitivePath.h"
#include "base/Text.h"
#include "trace/HeuristicText.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const IcuRegex& fencePattern()
{
    // Up to three spaces, at least three backticks, then an info text without backticks, so
    // "```x```" on one line opens nothing. The lookahead leaves the line break, CR included,
    // outside the match.
    static const IcuRegex pattern(QStringLiteral("(?m)^ {0,3}`{3,}[^`\\r\\n]*(?=\\r?$)"));
    return pattern;
}

const IcuRegex& namePattern()
{
    // A plain name with a single dot: no slashes, spaces or leading hyphen. "plot-2.py" passes,
    // "a.min.js" and "../a.js" do not.
    static const IcuRegex pattern(QStringLiteral("^[\\p{Han}A-Za-z0-9_][\\p{Han}A-Za-z0-9_-]*\\.[A-Za-z0-9]+$"));
    return pattern;
}

QString trimSpacesAndTabs(QStringView text)
{
    return heuristictext::trimChars(text, u" \t");
}

// The length of the line break at position i (CR LF counts as one), 0 when none.
qsizetype lineBreakLength(QStringView text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    // CR LF is tested first, since the CR alone would otherwise count as a break of length 1 and
    // leave the LF at the start of the code.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return 2;
    return heuristictext::isLineBreak(text[i]) ? 1 : 0;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

std::optional<QString> namedFile(const QStringList& infoWords)
{
    static const QStringList accepted{
        QStringLiteral("txt"), QStringLiteral("md"),   QStringLiteral("html"), QStringLiteral("htm"),
        QStringLiteral("svg"), QStringLiteral("js"),   QStringLiteral("mjs"),  QStringLiteral("ts"),
        QStringLiteral("py"),  QStringLiteral("sh"),   QStringLiteral("zsh"),  QStringLiteral("rb"),
        QStringLiteral("swift"), QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("yaml"),
        QStringLiteral("yml"), QStringLiteral("xml"),  QStringLiteral("sql"),  QStringLiteral("css")};
    if (infoWords.isEmpty())
        return std::nullopt;
    // The last info word is the candidate: both "python plot.py" and "python filename=plot.py"
    // give "plot.py", the prefix being 9 characters long.
    QString name = infoWords.last();
    if (name.startsWith(QStringLiteral("filename=")))
        name = name.mid(9);
    // The limit counts UTF-8 bytes, not characters. A refused name is no error: fileNameFor goes
    // on to the language and then to the content.
    if (text::utf8Size(name) > 180 || !namePattern().contains(name) || !accepted.contains(extensionOf(name))
        || sensitivepath::isCredentialFileName(name))
        return std::nullopt;
    return name;
}

std::optional<QString> defaultName(const QString& language)
{
    if (language == u"html" || language == u"htm")
        return QStringLiteral("artifact.html");
    if (language == u"svg")
        return QStringLiteral("animation.svg");
    if (language == u"python" || language == u"py")
        return QStringLiteral("script.py");
    if (language == u"javascript" || language == u"js")
        return QStringLiteral("script.js");
    if (language == u"typescript" || language == u"ts")
        return QStringLiteral("script.ts");
    if (language == u"ruby" || language == u"rb")
        return QStringLiteral("script.rb");
    if (language == u"bash" || language == u"shell" || language == u"sh")
        return QStringLiteral("script.sh");
    // These language names serve as their own file extensions.
    if (language == u"swift" || language == u"zsh" || language == u"mjs")
        return QStringLiteral("script.") + language;
    if (language == u"md" || language == u"markdown")
        return QStringLiteral("artifact.md");
    static const QStringList plain{QStringLiteral("csv"),  QStringLiteral("json"), QStringLiteral("yaml"),
                                   QStringLiteral("yml"),  QStringLiteral("sql"),  QStringLiteral("css")};
    if (plain.contains(language))
        return QStringLiteral("artifact.") + language;
    return std::nullopt;
}

QString fileNameFor(const QStringList& infoWords, const QString& code)
{
    // Sources in falling priority: a valid name on the fence line, the language word, the
    // beginning of the code, and finally a generic name, so the result is not empty.
    if (auto named = namedFile(infoWords))
        return *named;
    const QString language = infoWords.isEmpty() ? QString() : infoWords.first().toLower();
    if (auto name = defaultName(language))
        return *name;
    // Reached when the language word is missing or has no default name, such as "xml". Only the
    // first 512 graphemes are examined, so while the code streams in the name can change once
    // enough of it has arrived.
    const QString head = text::trimmed(text::graphemePrefix(code, 512)).toLower();
    if (head.startsWith(QStringLiteral("<!doctype html")) || head.startsWith(QStringLiteral("<html")))
        return QStringLiteral("artifact.html");
    if (head.startsWith(QStringLiteral("<svg")))
        return QStringLiteral("animation.svg");
    if (head.startsWith(QStringLiteral("<?xml")) && head.contains(QStringLiteral("<svg")))
        return QStringLiteral("animation.svg");
    return language == u"xml" ? QStringLiteral("artifact.xml") : QStringLiteral("artifact.txt");
}

// Start of the last line of text (after its last line break).
qsizetype lastLineStart(QStringView text)
{
    // Returns the index just after the last break: 3 for "ab\ncd". A text that ends in a break
    // gives its own size, meaning an empty last line.
    for (qsizetype i = text.size(); i > 0; --i)
        if (heuristictext::isLineBreak(text[i - 1]))
            return i;
    return 0;
}

}  // namespace

std::optional<StreamingArtifactFence> StreamingArtifactFence::from(const QString& answer)
{
    const auto opening = fencePattern().firstMatch(answer);
    if (!opening)
        return std::nullopt;

    qsizetype i = opening->start;
    // The indentation is stepped over so that marker holds nothing but the backticks, whose number
    // the closing line has to repeat.
    while (i < opening->end && answer[i] == u' ')
        ++i;
    const qsizetype markerStart = i;
    while (i < opening->end && answer[i] == u'`')
        ++i;
    const QString marker = answer.mid(markerStart, i - markerStart);
    const QString info = answer.mid(i, opening->end - i);
    QStringList infoWords;
    QString word;
    for (QChar c : info) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                infoWords.append(std::exchange(word, QString()));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        infoWords.append(word);

    // With no line break after the opening line yet, codeStart equals opening->end and the code is
    // still empty.
    const qsizetype codeStart = opening->end + lineBreakLength(answer, opening->end);

    StreamingArtifactFence fence;
    std::optional<IcuRegex::Match> closing;
    if (codeStart > opening->end) {
        // The marker must be followed by nothing but spaces or tabs, so the number of backticks
        // has to be the same: a line of four does not close a block opened with three, and "```js"
        // closes nothing.
        const IcuRegex closingPattern(QStringLiteral("(?m)^ {0,3}") + marker + QStringLiteral("[ \\t]*\\r?$"));
        closing = closingPattern.firstMatch(answer, codeStart);
    }
    fence.closed = closing.has_value();

    if (closing) {
        // The break before the closing line belongs to the fence and not to the code. For
        // "a\r\n```" the end steps back over LF and CR and leaves "a". The codeStart checks keep
        // an empty block from running back into the opening line.
        qsizetype codeEnd = closing->start;
        if (codeEnd > codeStart && answer[codeEnd - 1] == u'\n') {
            --codeEnd;
            if (codeEnd > codeStart && answer[codeEnd - 1] == u'\r')
                --codeEnd;
        } else if (codeEnd > codeStart && heuristictext::isLineBreak(answer[codeEnd - 1])) {
            --codeEnd;
        }
        fence.code = answer.mid(codeStart, codeEnd - codeStart);
    } else {
        fence.code = answer.mid(codeStart);
        // A last line of fewer backticks than the marker may be a closing line that is still
        // arriving. With a marker of three, a trailing "``" is cut off, so it does not flash up in
        // the code and vanish again.
        if (fence.code.endsWith(u'`')) {
            const qsizetype start = lastLineStart(fence.code);
            const QString lastLine = trimSpacesAndTabs(QStringView(fence.code).mid(start));
            const bool onlyTicks = !lastLine.isEmpty()
                && std::all_of(lastLine.begin(), lastLine.end(), [](QChar c) { return c == u'`'; });
            if (onlyTicks && lastLine.size() < marker.size())
                fence.code.truncate(start);
        }
    }

    const QString before = text::trimmed(QStringView(answer).left(opening->start));
    QString after;
    if (closing) {
        after = text::trimmed(QStringView(answer).mid(closing->end));
        // Prose after the block ends where another fence opens; without one, intro drops a last
        // line that may be the start of a fence.
        if (const auto extra = fencePattern().firstMatch(after)) {
            fence.extraFence = true;
            after = text::trimmed(QStringView(after).left(extra->start));
        } else {
            after = intro(after);
        }
    }
    QStringList prose;
    if (!before.isEmpty())
        prose.append(before);
    if (!after.isEmpty())
        prose.append(after);
    fence.prose = prose.join(QStringLiteral("\n\n"));
    // Has to follow the extraction of the code, because the name may depend on how the code
    // begins.
    fence.fileName = fileNameFor(infoWords, fence.code);
    return fence;
}

QString StreamingArtifactFence::intro(const QString& text)
{
    const qsizetype start = lastLineStart(text);
    const QString line = trimSpacesAndTabs(QStringView(text).mid(start));
    // Three backticks need no case here, because such a line already counts as an opening fence.
    // Other text is returned unchanged, without trimming.
    if (line == u"`" || line == u"``")
        return text::trimmed(QStringView(text).left(start));
    return text;
}

bool StreamingArtifactFence::readyToSave() const
{
    const QString trimmedCode = text::trimmed(code);
    // A second fence means the answer is not one standalone file, so it is refused even when the
    // first block is closed.
    if (extraFence || trimmedCode.isEmpty())
        return false;
    if (closed)
        return true;
    const QString extension = extensionOf(fileName);
    const QString lower = trimmedCode.toLower();
    // HTML and SVG carry their own end mark, so they may be saved before the closing line arrives.
    // The other types have no such mark and wait for it.
    if (extension == u"html" || extension == u"htm")
        return lower.endsWith(QStringLiteral("</html>"));
    if (extension == u"svg")
        return lower.endsWith(QStringLiteral("</svg>"));
    return false;
}
