/*
 * Checks that a code card showing Chinese text maps no extra font file for it, by comparing the
 * font files mapped before and after the card is drawn.
 */
#include "../MappedFontFiles.h"
#include "ui/app/TamselApp.h"
#include "ui/reply/ReplyCodeCard.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

const QString kCode = QStringLiteral("// 第一项：骨直角写边，门画真具。\nconst 名字 = \"全角标点（）【】\";\n");

TEST(CodeFontFaces, ChineseInACodeBlockUsesTheWindowsCJKFace)
{
    TamselApp::applyAppFont();
    if (QApplication::font().family() != QStringLiteral("Noto Sans CJK SC"))
        GTEST_SKIP() << "the app's CJK font is not installed";
    QLabel window(kCode);
    // Drawing the same characters in the app font first puts its files in the baseline.
    window.grab();
    const QMap<QString, int> before = uitest::mappedFontFiles();

    ReplyCodeCard card(QStringLiteral("ts"), kCode, true, ReplyAppearance{});
    card.resize(560, 240);
    card.grab();
    const QMap<QString, int> after = uitest::mappedFontFiles();
    const bool monospaceDrawn = std::any_of(after.keyBegin(), after.keyEnd(), [](const QString& file) {
        return file.contains(QStringLiteral("Mono"));
    });
    EXPECT_TRUE(monospaceDrawn) << "the code was not drawn in a monospaced face";
    // A file mapped before must keep its count, and a new one, such as the monospaced face, may be
    // mapped once.
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(it.value(), before.value(it.key(), 1)) << qPrintable(it.key()) << " is mapped for another face";
}

}  // namespace
