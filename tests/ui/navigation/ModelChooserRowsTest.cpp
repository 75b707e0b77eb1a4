/*
 * Checks how connections become rows in the model chooser and where its popup is placed.
 * Connections pass through choices(), which flattens them and drops disabled models, and then
 * through rows(), which works out titles, subtitles and help texts. Placement is tested separately
 * from a table of anchors, widths and row counts.
 */
#include "provider/ModelNaming.h"
#include "ui/navigation/ModelChooserRows.h"

#include <gtest/gtest.h>

namespace {

APIConnection connection(const QString& name, const QStringList& models,
                         QMap<QString, ConnectionModelSettings> settings = {})
{
    APIConnection c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.models = models;
    // Without settings the field stays unset, the case of a connection whose models were never
    // configured.
    if (!settings.isEmpty())
        c.modelSettings = settings;
    return c;
}

TEST(ModelChooserRows, AmbiguousTitlesShowTheIdWithinOneConnection)
{
    const ConnectionModelSettings same{QStringLiteral("Fast"), {}, true};
    const APIConnection a = connection(QStringLiteral("A"), {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("off")},
                                       {{QStringLiteral("m1"), same}, {QStringLiteral("m2"), {QStringLiteral("Fast"), QStringLiteral("便宜"), true}},
                                        {QStringLiteral("off"), {{}, {}, false}}});
    const APIConnection b = connection(QStringLiteral("B"), {QStringLiteral("m3")}, {{QStringLiteral("m3"), same}});
    const APIConnection empty = connection(QString(), {QStringLiteral("gpt-4o-2024-08-06")});
    const auto choices = modelchooser::choices({a, b, empty});
    ASSERT_EQ(choices.size(), 4);  // the disabled model is left out
    const auto rows = modelchooser::rows(choices, modelnaming::shortName);
    // Two models of A are titled "Fast", so their subtitles add the id. B has just one "Fast" and
    // shows its name alone: titles are compared within a connection, not across them.
    EXPECT_EQ(rows[0].title, QStringLiteral("Fast"));
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("A · m1"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("A · m2 · 便宜"));
    EXPECT_EQ(rows[1].help, QStringLiteral("A / m2\n便宜"));
    EXPECT_EQ(rows[2].subtitle, QStringLiteral("B"));
    EXPECT_EQ(rows[3].title, QStringLiteral("gpt-4o"));
    // The unnamed connection gives an empty subtitle, though the help text keeps its separator and
    // the full model id.
    EXPECT_EQ(rows[3].subtitle, QString());
    EXPECT_EQ(rows[3].help, QStringLiteral(" / gpt-4o-2024-08-06"));
}

struct PlaceRow {
    const char* name;
    QRectF anchor;
    qreal width;
    qsizetype count;
    QRectF expected;
    friend void PrintTo(const PlaceRow& row, std::ostream* out) { *out << row.name; }
};

class Placement : public testing::TestWithParam<PlaceRow> {};

TEST_P(Placement, OpensAboveTheButton)
{
    EXPECT_EQ(modelchooser::placement(GetParam().anchor, GetParam().width, GetParam().count), GetParam().expected);
}

// The popup ends 5 above the anchor: 399 + 96 = 495 for an anchor at 500. Its height stops at 370,
// and near the top it shrinks instead, 100 - 5 - 8 = 87, but not below 1. In a width of 280 it
// keeps 8 free on both sides, which leaves 264.
INSTANTIATE_TEST_SUITE_P(
    Rows, Placement,
    testing::Values(PlaceRow{"NoChoices", QRectF(40, 500, 30, 20), 800, 0, QRectF(40, 399, 270, 96)},
                    PlaceRow{"Capped", QRectF(40, 600, 30, 20), 800, 9, QRectF(40, 225, 270, 370)},
                    PlaceRow{"NearTop", QRectF(40, 100, 30, 20), 800, 10, QRectF(40, 8, 270, 87)},
                    PlaceRow{"AtTop", QRectF(40, 5, 30, 20), 800, 10, QRectF(40, 3, 270, 1)},
                    PlaceRow{"Narrow", QRectF(0, 500, 30, 20), 280, 1, QRectF(8, 357, 264, 138)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
