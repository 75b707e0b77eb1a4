/*
 * Opens the real window on a prepared home and checks what the skin adds to it: stickers, stamp,
 * sidebar card, chat ornament and welcome emblem. Each test writes its history and usually the
 * stored skin id first, then opens the app or the view, because both are read from that home. It
 * then lets the interface settle after each change and looks widgets up by type or object name.
 * Geometry is compared after mapping to one common widget, and colours are read from a grab of the
 * window. Most tests also save a picture, and those that start the full app wait for its pending
 * writes before they end.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "skins/AppSkin.h"
#include "skins/ThemedSkin.h"
#include "store/ConversationActions.h"
#include "ui/app/TamselApp.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopView.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/reply/ResponseText.h"
#include "ui/skins/ComposerSkinStamp.h"
#include "ui/skins/SkinStickers.h"
#include "ui/skins/ThemedSidebarChart.h"
#include "skins/SkinChoice.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>

#include <optional>
#include <ostream>

namespace {

// A missing widget counts as not shown, so the checks accept a decoration that was deleted as well
// as one that was hidden. A visible widget needs visible ancestors too, so one inside a hidden
// pane does not count.
bool shown(const QWidget* widget)
{
    return widget && widget->isVisible();
}

// The skin in use decorates the window and a change of the stored id takes it away again.
TEST(SkinWindowDecor, TheSkinInUseDecoratesTheWindow)
{
    uitest::WorkspaceHome home;
    History history;
    history.conversations = {uitest::conversation(QStringLiteral("航线"))};
    SkinChanges themed;
    themed.sidebar = themedskin::stickerID;
    // The changes are stored under the skin's id, so they apply to the themed skin and leave the
    // others alone.
    history.skinChanges = QMap<QString, SkinChanges>{{themedskin::id, themed}};
    home.writeHistory(history);
    home.home.defaults().setValue(skinchoice::key, themedskin::id);
    auto workspace = home.open();
    InterfaceSettings settings(home.home.defaults());
    DesktopView view(*workspace, settings);
    view.resize(1280, 800);
    view.show();
    uitest::settle();

    // The view is searched for the sticker instead of being asked for it, so the test depends on
    // the widget's type and not on where it sits.
    const auto* sticker = view.findChild<SidebarSkinSticker*>();
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->name(), themedskin::stickerID);
    EXPECT_TRUE(shown(sticker));
    EXPECT_TRUE(shown(view.findChild<ThemedSidebarChart*>()));
    const auto* stamp = view.findChild<ComposerSkinStamp*>();
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(shown(stamp)) << "no composer sticker: the stamp marks the composer";
    const QImage themedShot = view.grab().toImage();

    // A composer sticker takes the stamp's place.
    workspace->modifyHistory([](History& h) { (*h.skinChanges)[themedskin::id].composer = QStringLiteral("🌙"); });
    uitest::settle();
    // Looked up again, since the change may have rebuilt the composer and left the earlier pointer
    // dangling.
    EXPECT_FALSE(shown(view.findChild<ComposerSkinStamp*>()));

    // The history still holds the themed skin's stickers at this point. Choosing another skin must
    // be enough to take them off the window.
    settings.setSkinID(QStringLiteral("classic"));
    uitest::settle();
    EXPECT_FALSE(shown(view.findChild<SidebarSkinSticker*>()));
    EXPECT_FALSE(shown(view.findChild<ThemedSidebarChart*>()));
    EXPECT_FALSE(shown(view.findChild<ComposerSkinStamp*>()));
    // The earlier picture was taken before the composer sticker was added, with the window at the
    // same size.
    EXPECT_NE(view.grab().toImage(), themedShot) << "the window recolours";
}

// A skin taken while a long chat is open paints the panes as a window
// opened in that skin: where no view of the chat lies (the groove of the
// transcript's scroll bar, the margins around the composer) they show the
// skin's fill or its wallpaper.
struct SkinSwitch {
    const char* name;
    QString from;
    QString to;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SkinSwitch& row, std::ostream* out)
{
    *out << row.name;
}

// Has no state of its own; it ties the rows to the TEST_P bodies.
class SkinSwitchTest : public ::testing::TestWithParam<SkinSwitch> {};

// The window's colours at the points between the chat's views.
QList<QRgb> paneColours(const QString& firstSkin, const std::optional<QString>& thenSkin)
{
    // Each call builds its own home, workspace and window, so nothing painted for one skin can
    // leak into the next measurement.
    uitest::WorkspaceHome home;
    QList<Message> messages;
    // Twelve questions with answers of more than 160 characters make the chat taller than the
    // 800-point window, which is what brings up the scroll bar sampled below.
    for (int i = 0; i < 12; ++i) {
        messages.append(uitest::message(true, QStringLiteral("第 %1 个问题").arg(i)));
        messages.append(uitest::message(false, QStringLiteral("第 %1 个回答：").arg(i) + QString(160, u'答')));
    }
    History history;
    history.conversations = {uitest::conversation(QStringLiteral("长对话"), messages)};
    // The long chat has to be the selected one, or the window could open on something without a
    // scroll bar.
    history.selected = history.conversations.first().id;
    home.writeHistory(history);
    home.home.defaults().setValue(skinchoice::key, firstSkin);
    auto workspace = home.open();
    InterfaceSettings settings(home.home.defaults());
    DesktopView view(*workspace, settings);
    view.resize(1220, 800);
    view.show();
    uitest::settle();
    // Without a second skin the window just opens in the first, which gives the reference. With
    // one, the switch happens while the chat is already on screen.
    if (thenSkin) {
        settings.setSkinID(*thenSkin);
        uitest::settle();
    }
    const QImage shot = view.grab().toImage();
    auto* transcript = view.findChild<ChatTranscript*>();
    auto* composer = view.findChild<ComposerCard*>();
    // An empty list reports that the points could not be measured; the caller checks the size
    // before it compares.
    if (!transcript || !composer || !transcript->verticalScrollBar()->isVisible())
        return {};
    // The transcript follows the bottom, so the thumb is away from the groove's top.
    const QScrollBar* bar = transcript->verticalScrollBar();
    // This rectangle is in the coordinates of the composer's parent, so the points made from it
    // are mapped from the parent and not from the composer.
    const QRect card = composer->geometry();
    // One point lies in the groove a pixel below its top, one 6 points left of the composer card
    // and one 8 points below it. These places show the pane's own background, which a switch could
    // leave in the old colours.
    const QList<QPoint> points{bar->mapTo(&view, QPoint(bar->width() / 2, 1)),
                               composer->parentWidget()->mapTo(&view, QPoint(card.left() - 6, card.center().y())),
                               composer->parentWidget()->mapTo(&view, QPoint(card.center().x(), card.bottom() + 8))};
    QList<QRgb> colours;
    for (const QPoint& point : points)
        colours.append(shot.pixel(point));
    return colours;
}

TEST_P(SkinSwitchTest, PaintsThePanesAsAWindowOpenedInTheSkin)
{
    const SkinSwitch& row = GetParam();
    const QList<QRgb> opened = paneColours(row.to, std::nullopt);
    // Must come before the comparison: two empty lists would be equal and the test would pass
    // without having looked at a single pixel.
    ASSERT_EQ(opened.size(), 3) << "the chat shows its scroll bar and composer";
    EXPECT_EQ(paneColours(row.from, row.to), opened);
}

// The rows cover gaining a wallpaper, losing one, and changing between two plain fills. Their
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SkinWindowDecor, SkinSwitchTest,
    ::testing::Values(SkinSwitch{"plain_to_wallpaper", QStringLiteral("classic"), themedskin::id},
                      SkinSwitch{"wallpaper_to_plain", themedskin::id, QStringLiteral("classic")},
                      SkinSwitch{"plain_to_plain", QStringLiteral("classic"), QStringLiteral("sage")}),
    [](const ::testing::TestParamInfo<SkinSwitch>& info) { return std::string(info.param.name); });

// The sidebar card of a themed or generated skin stands 10 points above the
// account foot, also after the sidebar is rebuilt with a new foot, and the
// foot stays clickable.
struct SidebarCardRow {
    const char* name;
    // True stores the night skin in the history and selects it by its id; false selects the
    // built-in themed skin, which needs no record.
    bool generated;
};

void PrintTo(const SidebarCardRow& row, std::ostream* out)
{
    *out << row.name;
}

class SidebarCardTest : public ::testing::TestWithParam<SidebarCardRow> {};

// The id is fixed because this is called twice, once for the record in the history and once for
// the stored choice. With a random id the two would not match and the chosen skin would not be
// found.
GeneratedSkin nightSkin()
{
    GeneratedSkin skin;
    skin.id = QUuid::fromString(QStringLiteral("7A0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B"));
    skin.title = QStringLiteral("星空");
    skin.keywords = QStringLiteral("夜空 星星 紫色");
    skin.primary = 0x24385C;
    skin.secondary = 0x9583CD;
    skin.motif = SkinMotif::cosmos;
    skin.emblem = QStringLiteral("🌙");
    return skin;
}

TEST_P(SidebarCardTest, StandsAboveTheAccountFootAfterARebuild)
{
    const SidebarCardRow& row = GetParam();
    AppHome started;
    History history = History::fallback();
    // Two conversations are needed so that selecting the other one later makes the sidebar
    // rebuild.
    const Conversation first = uitest::conversation(QStringLiteral("航线"), {uitest::message(true, QStringLiteral("你好"))});
    const Conversation second = uitest::conversation(QStringLiteral("旅行"), {uitest::message(true, QStringLiteral("出发"))});
    history.conversations = {first, second};
    history.selected = first.id;
    if (row.generated)
        history.generatedSkins = QList<GeneratedSkin>{nightSkin()};
    started.writeHistory(history);
    started.home.defaults().setValue(skinchoice::key,
                                     row.generated ? AppSkin::generated(nightSkin()).id() : themedskin::id);

    TamselApp& app = started.start();
    DesktopView* view = app.view();
    ASSERT_TRUE(view);
    view->window()->resize(1220, 800);
    view->window()->show();
    uitest::settle();

    // Searches for the sidebar, foot and card afresh on each call, since a rebuild can replace
    // them. A failed ASSERT leaves just this lambda, so the rest of the test still runs.
    const auto check = [&](const char* when) {
        auto* sidebar = view->findChild<ChatSidebar*>();
        ASSERT_TRUE(sidebar) << when;
        auto* foot = sidebar->findChild<QWidget*>(QStringLiteral("SidebarAccountFoot"));
        auto* card = sidebar->findChild<QWidget*>(QStringLiteral("SidebarSkinCard"));
        ASSERT_TRUE(shown(foot)) << when;
        ASSERT_TRUE(shown(card)) << when;
        // QRect's bottom is the last row inside the rectangle, hence the + 1. A card with top 600
        // and height 90 has its bottom at 689, so the foot must start at 700.
        EXPECT_EQ(foot->geometry().top() - (card->geometry().bottom() + 1), 10) << when;
        // childAt returns the deepest visible child at the point, so a button inside the foot is
        // as good as the foot itself. A card lying over the foot would be returned instead and
        // fail the check.
        QWidget* hit = sidebar->childAt(foot->geometry().center());
        EXPECT_TRUE(hit == foot || foot->isAncestorOf(hit)) << when << ": the foot takes the click";
    };
    check("at start");
    ConversationActions::of(app.workspace()).select(second.id);
    uitest::settle();
    check("after selecting a conversation");
    view->window()->grab().save(uitest::grabFolder() + QStringLiteral("/skin-card-") + QString::fromLatin1(row.name)
                                + QStringLiteral(".png"));
    // Blocks until the workspace has flushed, so the test does not end while saving is still under
    // way.
    async::runBlocking(app.workspace().flushed());
}

INSTANTIATE_TEST_SUITE_P(SkinWindowDecor, SidebarCardTest,
                         ::testing::Values(SidebarCardRow{"themed", false}, SidebarCardRow{"generated", true}),
                         [](const ::testing::TestParamInfo<SidebarCardRow>& info) { return std::string(info.param.name); });

// The themed skin's chat ornament stands in room of its own above the first
// row: no reply text lies under it, at a wide and a narrow window, also in a
// conversation selected later, and it scrolls away with the rows.
class ChatOrnamentTest : public ::testing::TestWithParam<int> {};

// The parameter is the window's width, and the height stays at 800. A narrow window breaks the
// reply into more lines and leaves the ornament less room beside the text.
TEST_P(ChatOrnamentTest, CoversNoReplyText)
{
    AppHome started;
    History history = History::fallback();
    // Long enough to fill whole lines at the wider window too, so the text would run under the
    // ornament if no room were kept for it.
    const QString reply = QStringLiteral("第一行的回答从这里开始，") + QString(900, u'答');
    QList<Message> longer;
    for (int i = 0; i < 8; ++i) {
        longer.append(uitest::message(true, QStringLiteral("问题 %1").arg(i)));
        longer.append(uitest::message(false, reply));
    }
    const Conversation first =
        uitest::conversation(QStringLiteral("航线"), {uitest::message(true, QStringLiteral("讲讲")), uitest::message(false, reply)});
    // With eight pairs this one is much longer than the first, so it also tests the ornament in a
    // chat that really scrolls.
    const Conversation second = uitest::conversation(QStringLiteral("长谈"), longer);
    history.conversations = {first, second};
    history.selected = first.id;
    started.writeHistory(history);
    started.home.defaults().setValue(skinchoice::key, themedskin::id);

    TamselApp& app = started.start();
    DesktopView* view = app.view();
    ASSERT_TRUE(view);
    view->window()->resize(GetParam(), 800);
    view->window()->show();
    uitest::settle();

    const auto check = [&](const char* when) {
        auto* transcript = view->findChild<ChatTranscript*>();
        ASSERT_TRUE(transcript && transcript->isVisible()) << when;
        uitest::settle();
        // An opened chat may stand at its end, so it is moved to the top, where the ornament
        // belongs, before anything is measured.
        transcript->verticalScrollBar()->setValue(0);
        uitest::settle();
        QWidget* content = transcript->content();
        // Searched for inside the scrolled content on purpose: an ornament laid over the
        // transcript from outside would not be found here and would not move with the rows.
        auto* ornament = content->findChild<QWidget*>(QStringLiteral("ChatOrnament"));
        ASSERT_TRUE(shown(ornament)) << when;
        const QRect artwork(ornament->mapTo(content, QPoint(0, 0)), ornament->size());
        // The viewport's origin expressed in the content's coordinates, where the ornament and the
        // texts are measured as well. At scroll position 0 it is the content's own top.
        const QRect viewport(content->mapFromParent(QPoint(0, 0)), transcript->viewport()->size());
        EXPECT_TRUE(viewport.contains(artwork)) << when << ": on show at the top of the chat";
        const QList<ResponseText*> texts = content->findChildren<ResponseText*>();
        // Without any reply texts the loop below would check nothing and still pass.
        ASSERT_FALSE(texts.isEmpty()) << when;
        for (const ResponseText* text : texts) {
            if (!text->isVisible())
                continue;
            const QRect words(text->mapTo(content, QPoint(0, 0)), text->size());
            EXPECT_FALSE(words.intersects(artwork)) << when;
        }
        view->window()->grab().save(uitest::grabFolder() + QStringLiteral("/skin-ornament-%1-%2.png").arg(GetParam()).arg(QString::fromLatin1(when)));
        // Scrolled down, it has gone up with the rows.
        transcript->verticalScrollBar()->setValue(transcript->verticalScrollBar()->maximum());
        uitest::settle();
        // A chat that barely scrolls cannot move the ornament out of sight, so this needs more
        // than 300 points of range. The viewport was measured at position 0 and the ornament keeps
        // its place in the content; at position 1000 the visible part therefore starts 1000 points
        // lower.
        if (transcript->verticalScrollBar()->maximum() > 300)
            EXPECT_FALSE(viewport.translated(0, transcript->verticalScrollBar()->value()).intersects(artwork)) << when;
    };
    check("first");
    // The second pass runs on a chat opened while the app is running, where the ornament has to be
    // set up again without a restart.
    ConversationActions::of(app.workspace()).select(second.id);
    uitest::settle();
    check("selected-later");
    async::runBlocking(app.workspace().flushed());
}

INSTANTIATE_TEST_SUITE_P(SkinWindowDecor, ChatOrnamentTest, ::testing::Values(1280, 700),
                         [](const ::testing::TestParamInfo<int>& info) { return "width_" + std::to_string(info.param); });

}  // namespace

namespace {

// The themed skin's emblem over the welcome screen stands centred above its
// title (raised 59 points from the title's top) in a chat view of at least
// 370 points, and not at all in a lower one.
struct WelcomeEmblemRow {
    const char* name;
    // The size of the whole window. The chat view inside it is lower, so the test measures that
    // view instead of deriving its height from this value.
    QSize window;
};

void PrintTo(const WelcomeEmblemRow& row, std::ostream* out)
{
    *out << row.name;
}

class WelcomeEmblemTest : public ::testing::TestWithParam<WelcomeEmblemRow> {};

TEST_P(WelcomeEmblemTest, StandsCentredAboveTheTitle)
{
    AppHome started;
    History history = History::fallback();
    // A conversation without messages, so the chat shows the welcome screen instead of a
    // transcript.
    history.conversations = {uitest::conversation(QStringLiteral("新的航线"))};
    history.selected = history.conversations.first().id;
    started.writeHistory(history);
    started.home.defaults().setValue(skinchoice::key, themedskin::id);

    TamselApp& app = started.start();
    DesktopView* view = app.view();
    ASSERT_TRUE(view);
    view->window()->resize(GetParam().window);
    view->window()->show();
    uitest::settle();

    auto* welcome = view->findChild<QWidget*>(QStringLiteral("WelcomeView"));
    auto* title = view->findChild<QWidget*>(QStringLiteral("WelcomeTitle"));
    ASSERT_TRUE(shown(welcome) && shown(title));
    // The emblem is looked for in the welcome screen's parent, and the measurements below use that
    // widget's coordinates.
    QWidget* chat = welcome->parentWidget();
    auto* ornament = chat->findChild<QWidget*>(QStringLiteral("ChatOrnament"));
    view->window()->grab().save(uitest::grabFolder() + QStringLiteral("/welcome-emblem-") + QString::fromLatin1(GetParam().name)
                                + QStringLiteral(".png"));
    // The branch follows the measured height and not the row's name: at 369 points the emblem must
    // be absent, at 370 it must be there. This path also flushes before it returns.
    if (chat->height() < 370) {
        EXPECT_FALSE(shown(ornament)) << "a chat view " << chat->height() << " points tall has no room for it";
        async::runBlocking(app.workspace().flushed());
        return;
    }
    ASSERT_TRUE(shown(ornament));
    const QRect words(title->mapTo(chat, QPoint(0, 0)), title->size());
    const QRect emblem(ornament->mapTo(chat, QPoint(0, 0)), ornament->size());
    // With a height of 55 and a raise of 59, a gap of 4 points remains over the title. For a title
    // at 200 the emblem starts at 141 and its last row is 195.
    EXPECT_EQ(emblem.size(), QSize(76, 55));
    // QRect's centre is rounded to whole points, so an even and an odd width can differ by one
    // although both are centred.
    EXPECT_NEAR(emblem.center().x(), words.center().x(), 1) << "centred over the title";
    EXPECT_EQ(emblem.top(), words.top() - 59);
    EXPECT_FALSE(emblem.intersects(words)) << "above the title, not over it";
    EXPECT_TRUE(chat->rect().contains(emblem));
    async::runBlocking(app.workspace().flushed());
}

// Two rows share a height and differ in width, which tests the centring; the third keeps the wide
// width and lowers the window, which tests the height rule.
INSTANTIATE_TEST_SUITE_P(SkinWindowDecor, WelcomeEmblemTest,
                         ::testing::Values(WelcomeEmblemRow{"wide", QSize(1280, 800)},
                                           WelcomeEmblemRow{"narrow", QSize(700, 800)},
                                           WelcomeEmblemRow{"low", QSize(1280, 480)}),
                         [](const ::testing::TestParamInfo<WelcomeEmblemRow>& info) {
                             return std::string(info.param.name);
                         });

// The emblem comes with the welcome screen whichever way it appears: the
// themed skin chosen over a welcome screen, or 新聊天 from a chat whose
// workbench pane is open.
struct EmblemArrivalRow {
    const char* name;
    bool chooseSkin;  // else a new chat from a transcript with the pane open
    friend void PrintTo(const EmblemArrivalRow& row, std::ostream* out) { *out << row.name; }
};

class EmblemArrivalTest : public ::testing::TestWithParam<EmblemArrivalRow> {};

TEST_P(EmblemArrivalTest, StandsAboveTheTitleAtOnce)
{
    AppHome started;
    History history = History::fallback();
    // The first case needs an empty conversation so that the welcome screen is already there when
    // the skin is chosen. The second needs messages, so that the welcome screen appears later,
    // through the new chat.
    if (GetParam().chooseSkin)
        history.conversations = {uitest::conversation(QStringLiteral("新的航线"))};
    else
        history.conversations = {uitest::conversation(
            QStringLiteral("航海日志"), {uitest::message(true, QStringLiteral("你好")), uitest::message(false, QStringLiteral("你好！"))})};
    history.selected = history.conversations.first().id;
    started.writeHistory(history);
    if (!GetParam().chooseSkin)
        started.home.defaults().setValue(skinchoice::key, themedskin::id);

    TamselApp& app = started.start();
    DesktopView* view = app.view();
    ASSERT_TRUE(view);
    view->window()->resize(1280, 800);
    view->window()->show();
    uitest::settle();
    if (GetParam().chooseSkin) {
        // Chosen in the skins area, then back to the chat.
        view->openArea(Area::skins);
        uitest::settle();
        view->setSkin(AppSkin::themed());
        uitest::settle();
        view->openArea(Area::chat);
    } else {
        // The pane is opened and given time to settle first, so the welcome screen then arrives in
        // a chat view whose width has already changed.
        view->toggleRightPane();
        uitest::settle();
        view->findChild<QPushButton*>(QStringLiteral("NewChat"))->click();
    }
    // The window is not resized after the arrival, so a position that is corrected just on the
    // next resize would be caught below.
    uitest::settle();

    auto* welcome = view->findChild<QWidget*>(QStringLiteral("WelcomeView"));
    auto* title = view->findChild<QWidget*>(QStringLiteral("WelcomeTitle"));
    ASSERT_TRUE(shown(welcome) && shown(title));
    QWidget* chat = welcome->parentWidget();
    // Below 370 points the emblem stays away by rule, so this makes a window that is too low fail
    // with its own message instead of looking like a missing emblem.
    ASSERT_GE(chat->height(), 370);
    view->window()->grab().save(uitest::grabFolder() + QStringLiteral("/emblem-arrival-") + QString::fromLatin1(GetParam().name)
                                + QStringLiteral(".png"));
    auto* ornament = chat->findChild<QWidget*>(QStringLiteral("ChatOrnament"));
    ASSERT_TRUE(shown(ornament));
    const QRect words(title->mapTo(chat, QPoint(0, 0)), title->size());
    const QRect emblem(ornament->mapTo(chat, QPoint(0, 0)), ornament->size());
    EXPECT_NEAR(emblem.center().x(), words.center().x(), 1);
    EXPECT_EQ(emblem.top(), words.top() - 59);
    async::runBlocking(app.workspace().flushed());
}

INSTANTIATE_TEST_SUITE_P(SkinWindowDecor, EmblemArrivalTest,
                         ::testing::Values(EmblemArrivalRow{"skin_chosen", true},
                                           EmblemArrivalRow{"new_chat_with_the_workbench_open", false}),
                         [](const ::testing::TestParamInfo<EmblemArrivalRow>& info) { return std::string(info.param.name); });

// The themed sidebar card as the window shows it: the tilted emblem on the
// card's trailing side and the footnote led by its symbol.
TEST(SkinWindowDecor, TheThemedCardDrawsItsEmblemAndFootnoteSymbol)
{
    AppHome started;
    History history = History::fallback();
    history.conversations = {uitest::conversation(QStringLiteral("航线"), {uitest::message(true, QStringLiteral("你好"))})};
    history.selected = history.conversations.first().id;
    started.writeHistory(history);
    started.home.defaults().setValue(skinchoice::key, themedskin::id);
    TamselApp& app = started.start();
    DesktopView* view = app.view();
    ASSERT_TRUE(view);
    view->window()->resize(1220, 800);
    view->window()->show();
    uitest::settle();

    auto* chart = view->findChild<ThemedSidebarChart*>();
    ASSERT_TRUE(shown(chart));
    // Grabs the chart alone, so the sample points need no mapping from the window; cardRect is in
    // the chart's own coordinates.
    const QImage shot = chart->grab().toImage();
    shot.save(uitest::grabFolder() + QStringLiteral("/themed-card.png"));
    const QRectF card = chart->cardRect();
    const qreal ratio = shot.devicePixelRatio();
    // Takes logical points and scales them to the pixels of the grab. At a ratio of 2 the point
    // (10, 49) is read from pixel (20, 98).
    const auto at = [&](double x, double y) { return shot.pixelColor(QPointF(x * ratio, y * ratio).toPoint()); };
    // The emblem's dome is gold where the card's gradient is teal.
    const QColor dome = at(card.left() + 0.76 * card.width(), card.top() + 0.52 * card.height() - 0.25 * card.height());
    // Gold needs strong red and clearly less blue. The second check rules out a white or grey
    // pixel, which would pass on red alone.
    EXPECT_GT(dome.red(), 150) << dome.name().toStdString();
    EXPECT_GT(dome.red(), dome.blue() + 50) << dome.name().toStdString();
    // Left of the emblem and 4 points below the card's top edge, so it reads the background and
    // shows that the gold does not come from the gradient.
    const QColor beside = at(card.left() + 0.45 * card.width(), card.top() + 4);
    EXPECT_LT(beside.red(), 120) << "the gradient itself: " << beside.name().toStdString();
    // The footnote's symbol, a filled disc, leads the last caption line.
    int bright = 0;
    // Scans 17 rows by 10 columns at the start of the last caption line, 170 samples in all, and
    // counts the light ones.
    for (double y = card.top() + 49; y < card.top() + 66; y += 1)
        for (double x = card.left() + 10; x < card.left() + 20; x += 1)
            if (at(x, y).lightness() > 150)
                ++bright;
    // A full disc 9 points across covers about 64 points, so 26 leaves room for soft edges and
    // details cut out of it, while the thin strokes of an arrow would stay below.
    EXPECT_GE(bright, 26) << bright << " bright: a disc of about 9 points, not an arrow glyph";
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
