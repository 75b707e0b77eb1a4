/*
 * Exercises the collaboration-mode widgets: the ring seals, the trigger button, the mode panel,
 * its placement and the layer that holds it. The panel is given a set of callbacks into FakeDraft,
 * so a click travels from a row or menu entry into the draft, and the tests then check both the
 * draft and what the panel shows. After a click that changes the panel, the tests call
 * uitest::settle() before they look at its widgets again. The visual tests repeat their checks for
 * the skins returned by studiotest::skins() and pass the widgets to studiotest::grab.
 */
#include "StudioTestGrab.h"

#include "ui/studio/StudioCollaborationLayer.h"
#include "ui/studio/StudioCollaborationPanel.h"
#include "ui/studio/StudioModeTrigger.h"
#include "ui/studio/StudioRings.h"
#include "ui/studio/StudioStyle.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

using Mode = StudioCollaborationMode;
using studiotest::choice;

// A missing partner gives a single square seal, while a second vendor widens the widget. The same
// formula is checked at both seal sizes the other widgets use, 16 in the trigger and 23 in the
// harmony header.
TEST(StudioRingsView, WidthIsTwoSealsLessTheOverlap)
{
    for (int size : {16, 23}) {
        StudioRings one(ModelVendor::claude, std::nullopt, size, SkinPalette::classic());
        EXPECT_EQ(one.sizeHint(), QSize(size, size));
        StudioRings two(ModelVendor::claude, ModelVendor::openAI, size, SkinPalette::classic());
        // The two seals share 3 pixels: 2 * 16 - 3 = 29 wide at size 16, and 2 * 23 - 3 = 43 at
        // size 23.
        EXPECT_EQ(two.sizeHint(), QSize(2 * size - 3, size));
    }
    for (const SkinPalette& ink : studiotest::skins()) {
        StudioRings rings(ModelVendor::deepSeek, ModelVendor::generic, 23, ink);
        studiotest::grab(rings, QStringLiteral("studio-rings"), ink);
        // The disc is white on classic and the surface colour elsewhere.
        const QImage image = rings.grab().toImage();
        // At a pixel ratio of 1 the image is 43 by 23, so this reads (40, 11). That is beyond the
        // 23 pixels one seal takes up, so the sample comes from the second disc, close to its rim.
        const QColor centre = image.pixelColor(image.width() - 3, image.height() / 2);
        // The comparison works in both directions: classic must give white and the other skins
        // must not, so a new skin with a pure white surface would fail here.
        EXPECT_EQ(centre.rgb() == QColor(Qt::white).rgb(), ink.isClassic()) << ink.id.toStdString();
    }
}

// One mode of the trigger with the parts it should show. The name also ends up in the gtest case
// name and in the name passed to grab, so it has to be unique and made of letters, digits and
// underscores.
struct TriggerCase {
    const char* name;
    Mode mode;
    bool compact;
    // False passes no partner to the trigger; the rings, where shown, must then use the generic
    // seal for the second place.
    bool withPartner;
    // The test compares just the first entry. An empty list means no symbol, because value(0) then
    // yields an empty QString.
    QStringList symbols;
    bool rings;
    // Empty when the trigger should show no text, as in the compact case.
    QString text;
    // Kept apart from text because the two can differ: the dual case shows 双稿本次 but is announced
    // as 双稿探索.
    QString accessible;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of
// TriggerCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* out)
{
    *out << c.name;
}

class TriggerModes : public testing::TestWithParam<TriggerCase> {};

// Trigger and click counter are created afresh for each skin, so the final count of 1 holds per
// skin. The inputs are set three times: normal, with the last flag on to see the fill change, and
// back to normal for the grab and the click.
TEST_P(TriggerModes, ShowsModeSymbolsAndText)
{
    const TriggerCase& c = GetParam();
    const ModelChoice creator = choice(QStringLiteral("官方"), QStringLiteral("claude-sonnet-4"));
    const ModelChoice partner = choice(QStringLiteral("中转"), QStringLiteral("gpt-5"));
    for (const SkinPalette& ink : studiotest::skins()) {
        int clicks = 0;
        StudioModeTrigger trigger([&clicks] { ++clicks; }, ink);
        // The last flag is what moves the fill from ink.panel to ink.selected further down.
        trigger.setInputs({c.mode, creator, c.withPartner ? std::optional(partner) : std::nullopt, c.compact, false}, ink);
        EXPECT_EQ(trigger.sizeHint().height(), 27);
        EXPECT_EQ(trigger.horizontalPadding(), c.compact ? 4 : 5);
        EXPECT_EQ(trigger.accessibleName(), c.accessible);
        EXPECT_EQ(trigger.toolTip(), QStringLiteral("选择协作方式 · ") + studiomode::label(c.mode));
        // A missing symbol label is mapped to an empty string, so one comparison covers both the
        // cases with a symbol and those without.
        EXPECT_EQ(trigger.symbolLabel() ? studiostyle::symbolName(trigger.symbolLabel()) : QString(),
                  c.symbols.value(0));
        ASSERT_EQ(trigger.rings() != nullptr, c.rings);
        if (trigger.rings()) {
            EXPECT_EQ(trigger.rings()->creator(), ModelVendor::claude);
            // A missing partner does not shrink the rings to one seal here: the trigger fills the
            // second place with the generic vendor, as always_without_partner shows.
            EXPECT_EQ(trigger.rings()->partner(), c.withPartner ? ModelVendor::openAI : ModelVendor::generic);
            EXPECT_EQ(trigger.rings()->seal(), 16);
        }
        EXPECT_EQ(trigger.textLabel() ? trigger.textLabel()->text() : QString(), c.text);
        EXPECT_EQ(trigger.foreground(), c.mode == Mode::single ? ink.muted : ink.text);
        EXPECT_EQ(trigger.fill(), ink.panel);
        trigger.setInputs({c.mode, creator, std::nullopt, c.compact, true}, ink);
        EXPECT_EQ(trigger.fill(), ink.selected);
        // Puts the partner back and the flag off, so that the grab shows the state the case
        // describes and not the selected fill.
        trigger.setInputs({c.mode, creator, c.withPartner ? std::optional(partner) : std::nullopt, c.compact, false}, ink);
        studiotest::grab(trigger, QStringLiteral("studio-trigger-") + QString::fromLatin1(c.name), ink);
        QTest::mouseClick(&trigger, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
    }
}

// single has a symbol and no rings, the two harmony modes have rings and no symbol, and dual has
// both. dual_compact repeats dual with the text gone but the accessible name unchanged, so the
// mode is still announced.
INSTANTIATE_TEST_SUITE_P(
    Studio, TriggerModes,
    testing::Values(
        TriggerCase{"single", Mode::single, false, false, {QStringLiteral("circle.circle")}, false, QStringLiteral("单模型"),
                    QStringLiteral("选择协作方式，单模型")},
        TriggerCase{"smart", Mode::smartHarmony, false, true, {}, true, QStringLiteral("智能合璧"), QStringLiteral("选择协作方式，智能合璧")},
        TriggerCase{"always_without_partner", Mode::alwaysHarmony, false, false, {}, true, QStringLiteral("强制合璧"),
                    QStringLiteral("选择协作方式，强制合璧")},
        TriggerCase{"dual", Mode::dualDraftOnce, false, true, {QStringLiteral("rectangle.split.2x1")}, true,
                    QStringLiteral("双稿本次"), QStringLiteral("选择协作方式，双稿探索")},
        TriggerCase{"dual_compact", Mode::dualDraftOnce, true, true, {QStringLiteral("rectangle.split.2x1")}, true, QString(),
                    QStringLiteral("选择协作方式，双稿探索")}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

TEST(StudioModeTriggerView, NoCreatorGivesTwoGenericSealsAndCompactIsNarrower)
{
    StudioModeTrigger trigger({}, SkinPalette::classic());
    trigger.setInputs({Mode::smartHarmony, std::nullopt, std::nullopt, false, false}, SkinPalette::classic());
    ASSERT_TRUE(trigger.rings());
    EXPECT_EQ(trigger.rings()->creator(), ModelVendor::generic);
    EXPECT_EQ(trigger.rings()->partner(), ModelVendor::generic);
    // Must be read before the next setInputs, since the same trigger is then made compact.
    const int wide = trigger.sizeHint().width();
    trigger.setInputs({Mode::smartHarmony, std::nullopt, std::nullopt, true, false}, SkinPalette::classic());
    // Compact mode leaves the padding and the rings: 4 + 29 + 4 = 37. Text creeping back in would
    // break this sum.
    EXPECT_EQ(trigger.sizeHint().width(), 4 + (2 * 16 - 3) + 4);
    EXPECT_LT(trigger.sizeHint().width(), wide);
}

// A conversation's draft as the workspace keeps it.
struct FakeDraft {
    StudioCollaboration collaboration;
    std::optional<ModelChoice> author;
    // Partner changes in the order they arrive. An empty entry records that the partner was
    // cleared, which lets a test tell a clear from no call at all.
    QList<std::optional<ModelChoice>> partnerCalls;

    // The callbacks capture this, so the draft must outlive the panel or layer that receives them
    // and must not be moved meanwhile. They are given in the order read collaboration, read
    // author, set mode, set partner.
    StudioCollaborationPanel::Host host()
    {
        return {[this] { return collaboration; }, [this] { return author; },
                [this](Mode mode) { collaboration.mode = mode; },
                [this](const std::optional<ModelChoice>& choice) {
                    partnerCalls.append(choice);
                    // Connection and model are set or cleared together; half a choice would not
                    // name a model.
                    collaboration.connectionID = choice ? std::optional(choice->connection.id) : std::nullopt;
                    collaboration.model = choice ? std::optional(choice->model) : std::nullopt;
                }};
    }
};

// Separators are left out, so positions here differ from those in actions(). The creator's entry
// is title 1 but action 2, which is why the smart harmony test triggers actions().at(2). The seat
// must already have a menu.
QStringList menuTitles(QToolButton* seat)
{
    QStringList titles;
    for (QAction* action : seat->menu()->actions())
        if (!action->isSeparator())
            titles.append(action->text());
    return titles;
}

// gtest builds a new fixture for each test, so changes to the draft do not leak from one test to
// the next.
class Panel : public testing::Test {
protected:
    ModelChoice creator = choice(QStringLiteral("官方"), QStringLiteral("claude-sonnet-4"));
    // The dated model id is deliberate input for the shortening: the seat and the menu must show
    // it as gpt-5.
    ModelChoice other = choice(QStringLiteral("中转"), QStringLiteral("gpt-5-2025-08-07"));
    // Starts in single mode with no chosen partner and with creator as the author. It copies
    // creator, so it has to be declared after it.
    FakeDraft draft{{Mode::single, {}, {}}, creator, {}};
};

TEST_F(Panel, RowsSeatTitlesAndMenu)
{
    for (const SkinPalette& ink : studiotest::skins()) {
        // The draft is shared by all passes of the loop and the previous pass ends in
        // alwaysHarmony, so the mode is put back before a new panel reads it.
        draft.collaboration = {Mode::single, {}, {}};
        StudioCollaborationPanel panel(draft.host(), {creator, other}, {}, ink);
        for (Mode mode : studiomode::allCases())
            ASSERT_TRUE(panel.row(mode)) << studiomode::label(mode).toStdString();
        // Single mode needs no second model, so there is no seat to pick one from.
        EXPECT_FALSE(panel.seat());
        studiotest::grab(panel, QStringLiteral("studio-panel-single"), ink);

        QTest::mouseClick(panel.row(Mode::dualDraftOnce), Qt::LeftButton);
        uitest::settle();
        EXPECT_EQ(draft.collaboration.mode, Mode::dualDraftOnce);
        // The seat was null in single mode and appears with the mode change, so it is looked up
        // again after the click.
        ASSERT_TRUE(panel.seat());
        EXPECT_EQ(panel.seatTitle()->text(), QStringLiteral("B 稿模型"));
        // Without a hand-picked partner the other vendor is chosen.
        EXPECT_EQ(panel.seat()->property("fullText").toString(), QStringLiteral("gpt-5"));
        // The automatic entry comes first, then the models in the order given to the panel, each
        // followed by the name of its connection. The creator itself is listed too.
        EXPECT_EQ(menuTitles(panel.seat()), (QStringList{QStringLiteral("自动分配 · 异构模型"), QStringLiteral("claude-sonnet-4 · 官方"),
                                                          QStringLiteral("gpt-5 · 中转")}));
        studiotest::grab(panel, QStringLiteral("studio-panel-dual"), ink);

        QTest::mouseClick(panel.row(Mode::alwaysHarmony), Qt::LeftButton);
        uitest::settle();
        // The seat title follows the mode: the second draft's model in dual mode, a partner in
        // harmony.
        EXPECT_EQ(panel.seatTitle()->text(), QStringLiteral("搭档模型"));
        // The check mark is found by its object name and must have moved to the clicked row,
        // leaving none on the single row.
        EXPECT_TRUE(panel.row(Mode::alwaysHarmony)->findChild<QLabel*>(QStringLiteral("StudioModeCheck")));
        EXPECT_FALSE(panel.row(Mode::single)->findChild<QLabel*>(QStringLiteral("StudioModeCheck")));
    }
}

TEST_F(Panel, SmartHarmonyClearsAPartnerThatIsTheCreator)
{
    draft.collaboration = {Mode::smartHarmony, {}, {}};
    StudioCollaborationPanel panel(draft.host(), {creator, other}, {}, SkinPalette::classic());
    // The creator's own model, picked by hand, is no partner in smart harmony.
    panel.seat()->menu()->actions().at(2)->trigger();
    uitest::settle();
    ASSERT_EQ(draft.partnerCalls.size(), 1);
    // The pick does reach the draft. It is partner() that turns it down, so the draft holds an
    // explicit choice while the seat still reads as automatic.
    EXPECT_EQ(draft.partnerCalls.last(), creator);
    EXPECT_FALSE(panel.partner());
    EXPECT_EQ(panel.seat()->property("fullText").toString(), QStringLiteral("自动分配 · 异构模型"));
    // Clicking the row again clears the explicit choice.
    QTest::mouseClick(panel.row(Mode::smartHarmony), Qt::LeftButton);
    uitest::settle();
    ASSERT_EQ(draft.partnerCalls.size(), 2);
    // The row was already selected, so this second click leaves the mode alone and sends an empty
    // partner, which removes both connection and model from the draft.
    EXPECT_FALSE(draft.partnerCalls.last());
    EXPECT_FALSE(draft.collaboration.hasChosenPartner());
    // With no author at all the seat reads the automatic text.
    draft.author.reset();
    // The author was changed directly in the draft, behind the panel's back, so the panel has to
    // be told to read it again.
    panel.refresh();
    EXPECT_EQ(panel.seat()->property("fullText").toString(), QStringLiteral("自动分配 · 异构模型"));
    EXPECT_TRUE(panel.seat()->icon().isNull());
}

// With the creator as the sole model, alwaysHarmony accepts it as its own partner, while
// smartHarmony prefers none.
TEST_F(Panel, SingleModelFallsBackOutsideSmartHarmony)
{
    draft.collaboration = {Mode::alwaysHarmony, {}, {}};
    StudioCollaborationPanel panel(draft.host(), {creator}, {}, SkinPalette::classic());
    EXPECT_EQ(panel.partner(), creator);
    // No refresh() follows, so partner() has to read the mode from the host at the time of the
    // call.
    draft.collaboration.mode = Mode::smartHarmony;
    EXPECT_FALSE(panel.partner());
}

TEST_F(Panel, HoverFillsOnlyRowsNotSelected)
{
    StudioCollaborationPanel panel(draft.host(), {creator, other}, {}, SkinPalette::classic());
    panel.setHovered(Mode::smartHarmony);
    EXPECT_EQ(panel.rowFill(Mode::smartHarmony), QColor(0xEE, 0xEC, 0xE7));
    // A row neither selected nor hovered is fully transparent.
    EXPECT_EQ(panel.rowFill(Mode::alwaysHarmony).alpha(), 0);
    // single is the selected mode, so its row keeps the panel colour even under the pointer.
    panel.setHovered(Mode::single);
    EXPECT_EQ(panel.rowFill(Mode::single), SkinPalette::classic().panel);
    StudioCollaborationPanel sage(draft.host(), {creator, other}, {}, SkinPalette::sage());
    sage.setHovered(Mode::dualDraftOnce);
    // On sage the hover fill comes from the palette, its selected colour at 0.65 opacity, and not
    // from the fixed colour expected on classic.
    EXPECT_EQ(sage.rowFill(Mode::dualDraftOnce), SkinPalette::withAlpha(SkinPalette::sage().selected, 0.65));
}

// The card sits 6 above the anchor, so a top of 600 and a height of 300 give y = 594 - 300 = 294.
// It is 310 wide unless the overlay is too narrow for that plus 8 on both sides.
TEST(StudioCollaborationPlacement, WidthAndEdges)
{
    struct Row {
        QRect anchor;
        int overlay;
        QRect expected;
    };
    // In the third row the anchor's left edge, 1100, would push the card out, so x becomes 1200 -
    // 310 - 8 = 882. In the last, the width is 300 - 16 = 284, which leaves x = 8 as the one
    // position that keeps both margins.
    const Row rows[] = {
        {QRect(100, 600, 80, 27), 1200, QRect(100, 594 - 300, 310, 300)},   // wide: at the trigger's left edge
        {QRect(2, 600, 80, 27), 1200, QRect(8, 294, 310, 300)},             // kept 8 from the left
        {QRect(1100, 600, 80, 27), 1200, QRect(1200 - 310 - 8, 294, 310, 300)},  // kept 8 from the right
        {QRect(40, 600, 80, 27), 300, QRect(8, 294, 284, 300)},             // narrow: overlay minus 16
    };
    for (const Row& row : rows)
        EXPECT_EQ(StudioCollaborationPanel::placement(row.anchor, row.overlay, 300), row.expected);
}

// Runs the ways of closing against one layer. The layer reports through its callback and stays
// usable, so the counter shows which actions count as closing.
TEST(StudioCollaborationLayerView, EscapeCloseButtonAndOutsideClickClose)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    FakeDraft draft{{Mode::smartHarmony, {}, {}}, std::nullopt, {}};
    int closed = 0;
    auto open = [&] {
        auto* layer = new StudioCollaborationLayer(&window, draft.host(), {}, [&closed] { ++closed; }, SkinPalette::classic());
        layer->setAnchor(QRect(120, 640, 90, 27));
        uitest::settle();
        return layer;
    };
    StudioCollaborationLayer* layer = open();
    const QRect card = layer->panel()->geometry();
    EXPECT_EQ(card.width(), 310);
    // QRect::bottom() is top + height - 1, so 1 is added to get the true lower edge, 6 above the
    // anchor's top at 640.
    EXPECT_EQ(card.bottom() + 1, 640 - 6);
    EXPECT_EQ(card.left(), 120);
    studiotest::grab(window, QStringLiteral("studio-panel-layer"), SkinPalette::classic());
    QTest::keyClick(layer->panel(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(layer->panel()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);
    // A click on the card's own surface must not pass through to the layer behind it and close it.
    QTest::mouseClick(layer->panel(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(closed, 2);
    // The point lies inside the anchor rectangle, x 120 to 209 and y 640 to 666, and below the
    // card. The layer covers the trigger, so the click closes and does not reach the trigger.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(150, 650));  // on the trigger, under the layer
    EXPECT_EQ(closed, 3);
    // The layer's callbacks refer to draft and closed, which are destroyed before window, so the
    // layer is ended here while they still exist.
    delete layer;
}

}  // namespace
