/*
 * Checks a sidebar row by rendering it off screen and reading single pixels of the grab, by
 * sending it events, and by asking the accessibility layer about it. ShownRow ties a row to a
 * click counter, so a test builds one, optionally hovers it, and then compares colours or counts.
 * The fill and accessibility checks are table driven, with one named row for each combination. The
 * icon and title checks compare whole images or use inkOf to find where drawing starts, which
 * needs a row without a fill, because the background is sampled from the image itself.
 */
#include "ui/navigation/ModuleSidebarRow.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tests compare this with grabbed pixels through rgb(), so equality is judged on 8-bit
// channels and not on the stored QColor values.
const QColor selectedFill(196, 214, 252);
const QColor hoverGrey = QColor::fromRgbF(0.958f, 0.958f, 0.958f);

// A row laid out on its own, 240 x 30, its pixels read from a grab.
struct ShownRow {
    int clicks = 0;
    ModuleSidebarRow row;

    // The click callback captures this, so a ShownRow must stay where it was built. The QWidget
    // member already makes copying impossible.
    ShownRow(const QString& title, const QString& symbol, bool selected, bool drive)
        : row(title, symbol, selected, drive, selectedFill, [this] { ++clicks; })
    {
        row.resize(240, 30);
    }

    void hover()
    {
        // The event is sent straight to the widget, so hover works without a real pointer or a
        // shown window.
        QEnterEvent enter(QPointF(120, 15), QPointF(120, 15), QPointF(120, 15));
        QApplication::sendEvent(&row, &enter);
    }

    // Converting to one fixed format lets two images be compared with == and makes pixel values
    // comparable with QColor::rgb().
    QImage image() { return row.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

struct FillRow {
    const char* name;
    bool selected;
    bool hovered;
    enum { selection, grey, none } fill;
    // Without this, a failing case would be printed as raw bytes instead of its name.
    friend void PrintTo(const FillRow& row, std::ostream* out) { *out << row.name; }
};

class RowFill : public ::testing::TestWithParam<FillRow> {};

TEST_P(RowFill, SelectionBeatsHoverAndAPlainRowHasNoFill)
{
    ShownRow shown(QStringLiteral("全部记录"), QStringLiteral("list.bullet"), GetParam().selected, false);
    if (GetParam().hovered)
        shown.hover();
    EXPECT_EQ(shown.row.isHovered(), GetParam().hovered);
    // The empty space at the trailing end, inside the rounded fill.
    const QColor pixel = shown.image().pixelColor(230, 15);
    switch (GetParam().fill) {
    case FillRow::selection:
        EXPECT_EQ(pixel.rgb(), selectedFill.rgb());
        break;
    case FillRow::grey:
        EXPECT_EQ(pixel.rgb(), hoverGrey.rgb());
        break;
    case FillRow::none:
        // The unfilled background depends on the palette in use, so the case can only demand that
        // neither fill colour appears.
        EXPECT_NE(pixel.rgb(), selectedFill.rgb());
        EXPECT_NE(pixel.rgb(), hoverGrey.rgb());
        break;
    }
}

// All four combinations of the two flags are listed; with both set, the selection colour must win
// over the grey.
INSTANTIATE_TEST_SUITE_P(ModuleSidebarRow, RowFill,
                         ::testing::Values(FillRow{"selectedAndHovered", true, true, FillRow::selection},
                                           FillRow{"selected", true, false, FillRow::selection},
                                           FillRow{"hovered", false, true, FillRow::grey},
                                           FillRow{"plain", false, false, FillRow::none}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleSidebarRow, LeavingDropsTheHoverFill)
{
    ShownRow shown(QStringLiteral("进行中"), QStringLiteral("clock"), false, false);
    shown.hover();
    QEvent leave(QEvent::Leave);
    // The enter event comes first, so the later checks prove that hover was dropped and not merely
    // never set.
    QApplication::sendEvent(&shown.row, &leave);
    EXPECT_FALSE(shown.row.isHovered());
    EXPECT_NE(shown.image().pixelColor(230, 15).rgb(), hoverGrey.rgb());
}

TEST(ModuleSidebarRow, ClickAnywhereInTheRowRunsTheActionOnce)
{
    ShownRow shown(QStringLiteral("甲"), QStringLiteral("folder"), false, false);
    // In a 240 x 30 row this point is 8 pixels from the right edge and 3 from the bottom, far from
    // the icon and the one-character title.
    QTest::mouseClick(&shown.row, Qt::LeftButton, {}, QPoint(232, 27));
    EXPECT_EQ(shown.clicks, 1) << "the empty space right of a short title is part of the button";
    EXPECT_FALSE(shown.row.isSelectedRow()) << "the row never selects itself";
}

struct TraitRow {
    const char* name;
    bool selected;
    friend void PrintTo(const TraitRow& row, std::ostream* out) { *out << row.name; }
};

class RowAccessibility : public ::testing::TestWithParam<TraitRow> {};

TEST_P(RowAccessibility, AnnouncedByTitleWithTheSelectedTraitOnlyWhenSelected)
{
    ShownRow shown(QStringLiteral("已完成"), QStringLiteral("checkmark.circle"), GetParam().selected, false);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown.row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("已完成"));
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(bool(accessible->state().selected), GetParam().selected);
    // Selection has to be reported through the selected state alone; a checked state would make
    // the row sound like a toggle.
    EXPECT_FALSE(accessible->state().checked);
    ASSERT_TRUE(accessible->actionInterface());
    // The press action must reach the same callback as a mouse click, and must do so before
    // doAction returns, since the counter is read right after.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(ModuleSidebarRow, RowAccessibility,
                         ::testing::Values(TraitRow{"selected", true}, TraitRow{"plain", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The leftmost column holding ink right of the icon column, and whether the
// icon column holds any.
struct Ink {
    // Stays -1 when no title pixel is found.
    int titleStart = -1;
    bool icon = false;
};

Ink inkOf(const QImage& image)
{
    // Sampled two pixels from the right edge at mid height, where a short title leaves the row
    // empty.
    const QRgb background = image.pixel(image.width() - 2, image.height() / 2);
    Ink ink;
    // Columns form the outer loop, so the first differing pixel at x >= 27 is the leftmost one of
    // the title. The last nine columns are left out.
    for (int x = 0; x < image.width() - 9; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                if (x < 27)
                    ink.icon = true;
                else if (ink.titleStart < 0)
                    ink.titleStart = x;
            }
    return ink;
}

TEST(ModuleSidebarRow, DriveMarkOverridesTheSymbolAndEveryIconKeepsOneColumn)
{
    const QString title = QStringLiteral("Google Drive");
    ShownRow driveBranch(title, QStringLiteral("arrow.triangle.branch"), false, true);
    ShownRow driveFolder(title, QStringLiteral("folder"), false, true);
    ShownRow branch(title, QStringLiteral("arrow.triangle.branch"), false, false);
    ShownRow folder(title, QStringLiteral("folder"), false, false);

    EXPECT_EQ(driveBranch.image(), driveFolder.image()) << "with the Drive flag the symbol plays no part";
    EXPECT_NE(driveBranch.image(), branch.image()) << "the branch glyph is not drawn for a Drive row";
    EXPECT_TRUE(inkOf(branch.image()).icon) << "the branch symbol is drawn by the app itself";
    EXPECT_NE(branch.image(), folder.image());

    const int start = inkOf(folder.image()).titleStart;
    // This also rejects -1; without it, three rows with no title ink at all would pass the
    // equality checks below.
    ASSERT_GE(start, 27);
    EXPECT_EQ(inkOf(branch.image()).titleStart, start);
    EXPECT_EQ(inkOf(driveBranch.image()).titleStart, start);
}

TEST(ModuleSidebarRow, LongTitleStaysOnOneLineInsideThePadding)
{
    ShownRow shown(QStringLiteral("一个非常非常长的项目名称，长到侧栏放不下它的全部文字"), QStringLiteral("folder"), false, false);
    const QImage image = shown.image();
    // The row is neither selected nor hovered, so a corner pixel has the same colour as the empty
    // padding.
    const QRgb background = image.pixel(1, 1);
    // For a grab 240 pixels wide this covers columns 231 to 239 over the full height.
    for (int x = image.width() - 9; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(image.pixel(x, y), background) << "ink in the trailing padding at " << x << "," << y;
}

}  // namespace
