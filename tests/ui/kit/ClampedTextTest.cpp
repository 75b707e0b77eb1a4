// Text on at most two lines, whatever words the text holds.
#include "ui/kit/ClampedText.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

struct ClampRow {
    const char* name;
    QString text;
    // How many lines the text should take at 300 pixels, from 0 for empty text up to the limit of
    // 2 passed below.
    qsizetype lines;
    bool cut;
};

TEST(ClampedText, ShowsAtMostItsLinesWithinItsWidth)
{
    const ClampRow table[] = {
        {"a short text", QStringLiteral("Reads one item."), 1, false},
        {"words past two lines", QStringLiteral("word ").repeated(200).trimmed(), 2, true},
        {"one word of 1,200 characters", QString(1200, QLatin1Char('d')), 2, true},
        {"a line feed joins its lines", QStringLiteral("first\nsecond"), 1, false},
        {"nothing", QString(), 0, false},
    };
    for (const ClampRow& row : table) {
        SCOPED_TRACE(row.name);
        ClampedText text(row.text, 2);
        // The height is asked for the same 300 pixels the widget is given, so the lines shown are
        // laid out at the width the checks below measure against.
        text.resize(300, text.heightForWidth(300));
        const QStringList lines = text.shownLines();
        ASSERT_EQ(lines.size(), row.lines);
        // The height is whole lines of spacing: 0 for the empty row, twice the spacing for a cut
        // one.
        EXPECT_EQ(text.heightForWidth(300), row.lines * text.fontMetrics().lineSpacing());
        for (const QString& line : lines)
            EXPECT_LE(text.fontMetrics().horizontalAdvance(line), 300) << line.toStdString();
        // An empty list has no last line to ask for, so the row without text skips this.
        if (row.lines > 0)
            EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), row.cut) << lines.last().toStdString();
        // It never asks for more width than a character, so it never widens what holds it.
        EXPECT_LE(text.minimumSizeHint().width(), text.fontMetrics().averageCharWidth());
        EXPECT_LE(text.sizeHint().width(), 480);
    }
}

}  // namespace
