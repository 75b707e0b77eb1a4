#include "platform/FontConfigAhead.h"
#include "platform/FontconfigLibrary.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct ListedFamilies {
    QSet<QString> first;   // a font's own name
    QSet<QString> others;  // the further names fonts carry
};

ListedFamilies listedFamilies(const FontconfigLibrary& fontconfig)
{
    ListedFamilies listed;
    FcPattern* pattern = fontconfig.FcPatternCreate();
    FcObjectSet* objects = fontconfig.FcObjectSetCreate();
    fontconfig.FcObjectSetAdd(objects, FC_FAMILY);
    if (FcFontSet* fonts = fontconfig.FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int k = 0; fontconfig.FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                (k == 0 ? listed.first : listed.others).insert(QString::fromUtf8(reinterpret_cast<const char*>(name)));
        }
        fontconfig.FcFontSetDestroy(fonts);
    }
    fontconfig.FcObjectSetDestroy(objects);
    fontconfig.FcPatternDestroy(pattern);
    listed.others -= listed.first;
    return listed;
}

TEST(FontConfigAhead, AFamilyIsNamedByAFontsOwnNameAlone)
{
    const FontconfigLibrary* fontconfig = fontconfigLibrary();
    ASSERT_NE(fontconfig, nullptr);
    fontconfigahead::start();
    fontconfigahead::finish();
    const ListedFamilies listed = listedFamilies(*fontconfig);
    const QString font = qEnvironmentVariable("TAMSEL_TEST_FONT", QStringLiteral("Noto Sans CJK SC"));
    ASSERT_TRUE(listed.first.contains(font)) << font.toStdString();
    struct Row {
        const char* name;
        QString family;
        bool named;
    };
    // fontconfig itself matches all but the first and the last to the font.
    QList<Row> rows = {
        {"itsOwnName", font, true},
        {"otherCase", font.toUpper(), false},
        {"withoutBlanks", QString(font).remove(QLatin1Char(' ')), false},
        {"aPrefix", font.left(font.size() - 1), false},
        {"noFont", QStringLiteral("Tamsel No Such Family"), false},
    };
    if (!listed.others.isEmpty())
        rows.append({"aNameCarriedAfterAnother", *listed.others.cbegin(), false});
    for (const Row& row : rows)
        EXPECT_EQ(fontconfigahead::namesFamily(row.family), std::optional<bool>(row.named)) << row.name;
}

}  // namespace
