#include "ui/app/TamselApp.h"

#include <QApplication>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// A family fontconfig names as a font's own, which the toolkit's database
// lists only with its foundry, for it holds the name under several.
QString familyListedWithItsFoundry()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& listed : families) {
        const qsizetype bracket = listed.indexOf(QStringLiteral(" ["));
        if (bracket > 0 && !families.contains(listed.left(bracket)))
            return listed.left(bracket);
    }
    return {};
}

// The app's font is set before the toolkit's database is filled (that fill
// runs on a thread): what it keeps is what the filled database decides.
TEST(AppFont, IsKeptOnlyWhereTheToolkitsDatabaseListsItsFamily)
{
    const QFont base = QApplication::font();
    const QString font = qEnvironmentVariable("TAMSEL_TEST_FONT", QStringLiteral("Noto Sans CJK SC"));
    struct Row {
        const char* name;
        QString family;
        bool kept;
    };
    QList<Row> rows = {
        {"listedUnderItsName", font, true},
        {"otherCase", font.toUpper(), false},
        {"noFont", QStringLiteral("Tamsel No Such Family"), false},
    };
    if (const QString family = familyListedWithItsFoundry(); !family.isEmpty())
        rows.append({"listedWithItsFoundry", family, false});
    for (const Row& row : rows) {
        QApplication::setFont(base);
        TamselApp::applyAppFont(row.family);
        TamselApp::confirmAppFont();
        const QFont applied = QApplication::font();
        EXPECT_EQ(applied.family(), row.kept ? row.family : base.family()) << row.name;
        EXPECT_EQ(applied.pixelSize(), row.kept ? 13 : base.pixelSize()) << row.name;
    }
    EXPECT_EQ(rows.size(), 4) << "no family here is listed with its foundry";
    QApplication::setFont(base);
}

}  // namespace
