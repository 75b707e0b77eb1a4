#include "ui/reply/CodeTextWidth.h"

#include "ui/reply/ReplyTextLayout.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Counted or shaped, a line's width is the one the font's metrics give, at
// every length, for the code font and for proportional ones.
TEST(CodeTextWidth, GivesTheShapedWidth)
{
    const QStringList lines = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("x"),
        QStringLiteral("const line7 = 7; // streamed"),
        QStringLiteral("    return a->b != c && d <= e || f >= g;  "),
        QStringLiteral("fi fl ffi -> => === !== <= >= /* */ `tpl` ~!@#$%^&*()_+{}|:\"<>?"),
        QStringLiteral("WAVAVA To Ty Yo LT"),
        QStringLiteral("\tindented by a tab"),
        QStringLiteral("let 名字 = \"值\";"),
        QStringLiteral("café naïve"),
        QStringLiteral("emoji 🙂 here"),
        QStringLiteral("مرحبا bidi"),
        QString(300, u'm') + QStringLiteral("W") + QString(700, u'.'),
    };
    for (const QFont& font : {ReplyTextLayout::codeFont(), ReplyTextLayout::codeFont(11), QFont(QStringLiteral("DejaVu Sans"))}) {
        const CodeTextWidth widths(font);
        const QFontMetrics metrics(font);
        for (const QString& line : lines)
            EXPECT_EQ(widths.of(line), metrics.horizontalAdvance(line)) << font.key().toStdString() << ": " << line.toStdString();
    }
    // The code font is counted, or the fast path is never taken.
    EXPECT_TRUE(CodeTextWidth(ReplyTextLayout::codeFont()).counts());
    EXPECT_FALSE(CodeTextWidth(QFont(QStringLiteral("DejaVu Sans"))).counts());
}

}  // namespace
