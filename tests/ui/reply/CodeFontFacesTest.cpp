#include "ui/app/TamselApp.h"
#include "ui/reply/ReplyCodeCard.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMap>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

const QString kCode = QStringLiteral("// 第一项：骨直角写边，门画真具。\nconst 名字 = \"全角标点（）【】\";\n");

// The font files mapped now and how often: FreeType maps a file once for every face of it in use.
QMap<QString, int> mappedFontFiles()
{
    QMap<QString, int> files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("/fonts/"))
            ++files[QString::fromUtf8(line.mid(at))];
    }
    return files;
}

TEST(CodeFontFaces, ChineseInACodeBlockUsesTheWindowsCJKFace)
{
    TamselApp::applyAppFont();
    if (QApplication::font().family() != QStringLiteral("Noto Sans CJK SC"))
        GTEST_SKIP() << "the app's CJK font is not installed";
    QLabel window(kCode);
    window.grab();
    const QMap<QString, int> before = mappedFontFiles();

    ReplyCodeCard card(QStringLiteral("ts"), kCode, true, ReplyAppearance{});
    card.resize(560, 240);
    card.grab();
    const QMap<QString, int> after = mappedFontFiles();
    const bool monospaceDrawn = std::any_of(after.keyBegin(), after.keyEnd(), [](const QString& file) {
        return file.contains(QStringLiteral("Mono"));
    });
    EXPECT_TRUE(monospaceDrawn) << "the code was not drawn in a monospaced face";
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(it.value(), before.value(it.key(), 1)) << qPrintable(it.key()) << " is mapped for another face";
}

}  // namespace
