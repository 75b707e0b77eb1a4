/*
 * Walks the tokens in order, giving each a coloured span and escaping the text inside and between
 * them.
 */
#include "ui/reply/CodeHtml.h"

namespace CodeHtml {

QString spans(const QString& text, const QList<CodeSyntaxHighlighter::Token>& tokens, const ReplyAppearance& look)
{
    QString out;
    qsizetype at = 0;
    for (const auto& t : tokens) {
        // A token starting inside text already written is dropped, so no character comes out
        // twice.
        if (t.start < at)
            continue;
        out += text.mid(at, t.start - at).toHtmlEscaped();
        const auto c = CodeSyntaxHighlighter::colors(t.kind);
        out += QStringLiteral("<span style=\"color:%1\">").arg(look.pick(c.dark, c.light).name());
        out += text.mid(t.start, t.length).toHtmlEscaped();
        out += QStringLiteral("</span>");
        at = t.start + t.length;
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

}  // namespace CodeHtml
