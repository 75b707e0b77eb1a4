#include "ui/reply/ReplyElicitationParser.h"

#include "base/IcuRegex.h"

#include <QHash>

namespace {

const IcuRegex& tags()
{
    static const IcuRegex regex(
        QStringLiteral("(?i)<(/?)(ElicitationsGroup|Elicitation)\\b((?:[^\"'<>]|\"[^\"]*\"|'[^']*')*)>"));
    return regex;
}

const IcuRegex& attributes()
{
    static const IcuRegex regex(QStringLiteral("(?i)\\b(message|query|label)\\s*=\\s*([\"'])(.*?)\\2"),
                                IcuRegex::DotMatchesLineBreaks);
    return regex;
}

const IcuRegex& fences()
{
    static const IcuRegex regex(QStringLiteral("(?m)^ {0,3}(\\x60{3,}|~{3,})([^\\r\\n]*)"));
    return regex;
}

const IcuRegex& selfLink()
{
    static const IcuRegex regex(QStringLiteral("\\[(https?://[^\\]\\s]+)\\]\\(\\1\\)"));
    return regex;
}

const IcuRegex& unfinishedTag()
{
    static const IcuRegex regex(QStringLiteral("^</?elicitation(sgroup)?\\b"));
    return regex;
}

QString decoded(const QString& value)
{
    QString out = value;
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out.trimmed();
}

QHash<QString, QString> readAttributes(QStringView tagText)
{
    QHash<QString, QString> out;
    for (const auto& match : attributes().allMatches(tagText))
        out.insert(match.captured(tagText, 1).toLower(), decoded(match.captured(tagText, 3)));
    return out;
}

// Whether a tag the expression looks for may start in the text: "<" or "</"
// before an "e" of either case (no other character folds to it).
bool mayHoldTag(QStringView text)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        qsizetype next = at + 1;
        if (next < text.size() && text[next] == u'/')
            ++next;
        if (next < text.size() && (text[next] == u'e' || text[next] == u'E'))
            return true;
    }
    return false;
}

struct Walk {
    bool streaming;
    QString output;
    std::optional<QString> title;
    QList<ReplyElicitation> items;

    void prose(QStringView segment)
    {
        qsizetype cursor = 0;
        bool insideGroup = false;
        const QList<IcuRegex::Match> found = mayHoldTag(segment) ? tags().allMatches(segment) : QList<IcuRegex::Match>{};
        for (const auto& tag : found) {
            if (!insideGroup)
                output.append(segment.mid(cursor, tag.start - cursor));
            cursor = tag.end;
            const bool closing = tag.groups[0].second > tag.groups[0].first;
            const bool group = tag.captured(segment, 2).toLower() == u"elicitationsgroup";
            const QString inner = tag.captured(segment, 3);
            if (group) {
                if (closing) {
                    insideGroup = false;
                    continue;
                }
                if (!segment.mid(tag.start, tag.length()).endsWith(u"/>"))
                    insideGroup = true;
                if (!title) {
                    const auto attrs = readAttributes(inner);
                    const auto message = attrs.constFind(QStringLiteral("message"));
                    if (message != attrs.constEnd())
                        title = message.value();
                }
                continue;
            }
            if (closing)
                continue;
            const auto attrs = readAttributes(inner);
            const QString label = attrs.value(QStringLiteral("label"));
            QString query = attrs.value(QStringLiteral("query"));
            if (label.isEmpty() || query.isEmpty())
                continue;
            query = selfLink().replaceAll(query, QStringLiteral("$1"));
            const ReplyElicitation item{label, query};
            if (!items.contains(item))
                items.append(item);
        }
        if (insideGroup)
            return;
        QStringView rest = segment.mid(cursor);
        const qsizetype lt = rest.lastIndexOf(u'<');
        if (lt >= 0) {
            const QString tail = rest.mid(lt).toString().toLower();
            bool cut = unfinishedTag().contains(tail);
            if (!cut && streaming) {
                for (const auto* name : {u"<elicitationsgroup", u"</elicitationsgroup", u"</elicitation"}) {
                    if (QStringView(name).startsWith(tail)) {
                        cut = true;
                        break;
                    }
                }
            }
            if (cut)
                rest = rest.left(lt);
        }
        output.append(rest);
    }
};

}  // namespace

ParsedReplyElicitations ReplyElicitationParser::parse(const QString& text, bool streaming)
{
    if (!text.contains(u'<'))
        return {text, std::nullopt, {}};
    Walk walk{streaming, {}, std::nullopt, {}};
    const QStringView all(text);
    qsizetype cursor = 0;
    QString open;
    for (const auto& match : fences().allMatches(all)) {
        const QString run = match.captured(all, 1);
        if (open.isEmpty()) {
            walk.prose(all.mid(cursor, match.start - cursor));
            cursor = match.start;
            open = run;
        } else if (run.startsWith(open) && match.captured(all, 2).trimmed().isEmpty()) {
            walk.output.append(all.mid(cursor, match.end - cursor));
            cursor = match.end;
            open.clear();
        }
    }
    if (!open.isEmpty())
        walk.output.append(all.mid(cursor));
    else
        walk.prose(all.mid(cursor));
    ParsedReplyElicitations out;
    out.cleanBody = walk.output == text ? text : walk.output.trimmed();
    out.title = walk.title;
    out.items = walk.items;
    return out;
}
