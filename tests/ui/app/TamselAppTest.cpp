/*
 * Runs the whole app in a temporary home and checks behaviour that shows only when its parts are
 * joined: clean-up after a crash, the archive, update checks, the palette, the composer, the style
 * and the toolkit's translations. Tests that need stored data write a history before the app
 * starts, because it is read then. Update tests put their own fetch and presenter into AppUpdates,
 * except the one that wants the real alert. Palette, style and translators belong to the process,
 * not to one app, so tests that touch them have to allow for what came before or put it back.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "confined/ConfinedLayer.h"
#include "store/RunStatus.h"
#include "tools/LeftConfinedRuns.h"

#include "store/AppUpdates.h"
#include "store/Workspace.h"
#include "support/EventPump.h"
#include "ui/app/DeferredIconStyle.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/kit/TamselMark.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"
#include "ui/window/UpdateAlerts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Waits on async::sleep, so under a ManualClock the check stays unfinished until the test advances
// the clock by 1000 ms.
QCoro::Task<AppRelease> slowRelease()
{
    co_await async::sleep(std::chrono::milliseconds(1000));
    co_return AppRelease{*AppVersion::parse(QStringLiteral("1.3.0")), QString()};
}

// A crash left a card-less run's layer and its marker: the app's start
// says in the run's record that its changes were not applied, then removes them.
TEST(TamselApp, TheStartRemovesTheLayerACrashLeftAndSaysSoInTheRunsRecord)
{
    AppHome started;
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("测试");
    // The leading colons are needed: inside a TEST body the plain name would find the Run member
    // of testing::Test.
    const ::Run run = ::Run::make(chat.id, QStringLiteral("运行测试"), runstatus::running);
    history.conversations = {chat};
    history.runs = {run};
    history.selected = chat.id;
    started.writeHistory(history);
    // Builds by hand what a killed run leaves behind: a folder with an upper layer and a run.json
    // beside it.
    const QString left = ConfinedLayer::place() + QStringLiteral("/left-run");
    QDir().mkpath(left + QStringLiteral("/0/upper/.git"));
    QFile marker(left + QStringLiteral("/run.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // The owner is what ties the layer to its record, so it has to be the id of the run stored in
    // the history above.
    marker.write(QJsonDocument(QJsonObject{{QStringLiteral("owner"), run.id.toString(QUuid::WithoutBraces)},
                                           {QStringLiteral("folders"), QJsonArray{QStringLiteral("/nonexistent")}}})
                     .toJson());
    // Closing flushes the buffered text, so the app finds a complete marker when it starts.
    marker.close();

    TamselApp& app = started.start();
    // Looks the run up afresh at each poll instead of keeping a pointer, since the history may
    // change meanwhile; a missing run just counts as not yet noted.
    const auto noted = [&] {
        const ::Run* stored = app.workspace().history().run(run.id);
        return stored && stored->steps.contains(leftconfinedruns::crashLine);
    };
    EXPECT_TRUE(pumpUntil(noted));
    // The line is saved first; the layer goes after, off the main thread.
    EXPECT_TRUE(pumpUntil([&] { return !QFileInfo::exists(left); }));
}

// "打开查看" in the settings' archive list shows the chat in the window's
// archived list, whatever was searched before.
TEST(TamselApp, AChatOpenedFromTheSettingsArchiveShowsInTheArchivedList)
{
    AppHome started;
    History history = History::fallback();
    Conversation kept;
    kept.id = QUuid::createUuid();
    kept.title = QStringLiteral("归档的旅行计划");
    kept.archived = true;
    Conversation other;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("别的对话");
    history.conversations = {other, kept};
    // The other chat is selected, so the check on the selection below can pass only if the click
    // changed it.
    history.selected = other.id;
    started.writeHistory(history);

    TamselApp& app = started.start();
    app.view()->setSearching(true);
    // This query matches the other chat's title but not the archived one's, so if it survived the
    // click it would hide the chat just opened.
    app.view()->setQuery(QStringLiteral("别的"));
    app.settingsSheet().open(SettingsPage::archive);
    QCoreApplication::processEvents();
    ASSERT_TRUE(app.settingsSheet().dialog());
    QPushButton* open = nullptr;
    // The button is found by its label. The history has a single archived chat, so one such button
    // is expected.
    for (QPushButton* button : app.settingsSheet().dialog()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("打开查看"))
            open = button;
    ASSERT_TRUE(open);
    open->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.workspace().selected(), kept.id);
    EXPECT_EQ(app.workspace().area(), Area::chat);
    EXPECT_TRUE(app.view()->state().showingArchive);
    EXPECT_TRUE(app.view()->state().query.isEmpty());
    async::runBlocking(app.workspace().flushed());
}

TEST(TamselApp, TheUpdateCommandReadsCheckingAndIsOffWhileACheckRuns)
{
    // Made before the app so that it is in force for the app's whole life and is destroyed after
    // it.
    ManualClock clock;
    AppHome started;
    TamselApp& app = started.make();
    QList<AppUpdates::Notice> shown;
    // The first function tells whether a notice may be shown now, the second receives it. Here it
    // is always ready, so an answer arrives at once.
    app.updates().setPresenter({[] { return true; }, [&](const AppUpdates::Notice& n) { shown.append(n); }});
    app.updates().setFetch([] { return slowRelease(); });
    QAction* command = app.checkUpdatesAction();
    ASSERT_EQ(command->text(), QStringLiteral("检查更新…"));
    ASSERT_TRUE(command->isEnabled());

    command->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(command->text(), QStringLiteral("正在检查更新…"));
    EXPECT_FALSE(command->isEnabled());
    command->trigger();                            // a disabled command does nothing
    // Goes round the disabled action and calls the check directly, so the guard against
    // overlapping checks is tested apart from the menu's.
    async::launch(app.updates().check(true));      // nor does a second check while one runs
    QCoreApplication::processEvents();

    // Exactly the delay of slowRelease: the fetch ends, and the events processed next let the
    // command return to its resting text.
    clock.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(command->text(), QStringLiteral("检查更新…"));
    EXPECT_TRUE(command->isEnabled());
    // Three requests were made, two through the command and one directly, yet only the first may
    // produce a notice.
    ASSERT_EQ(shown.size(), 1) << "one check, one answer";
    EXPECT_EQ(shown.first().kind, AppUpdates::Notice::Kind::available);
}

// A build made without an update host: the menu's check says that this
// build has no update feed, not that the network failed, in an alert wide
// enough for its title.
TEST(TamselApp, TheUpdateCheckOfABuildWithoutAFeedSaysItHasNone)
{
    AppHome started;
    TamselApp& app = started.start();
    ASSERT_TRUE(app.updates().feed().manifest.isEmpty()) << "the test build names no update host";
    QMainWindow* window = app.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    app.checkUpdatesAction()->trigger();
    QMessageBox* box = nullptr;
    // The alert appears some time after the trigger, so it is searched for again at each poll and
    // accepted only once visible, for up to 10 seconds.
    ASSERT_TRUE(pumpUntil([&] {
        box = window->findChild<QMessageBox*>(QStringLiteral("UpdateAlert"));
        return box && box->isVisible();
    }, 10000));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Tamsel"));
    EXPECT_EQ(box->text(), QStringLiteral("此版本没有更新源"));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("未设置更新源"))) << box->informativeText().toStdString();
    EXPECT_FALSE(box->informativeText().contains(QStringLiteral("网络"))) << box->informativeText().toStdString();
    EXPECT_GE(box->width(), UpdateAlerts::minimumWidth);
    // Keeps a picture for a person to look at; whether it was saved is not checked.
    box->grab().save(uitest::grabFolder() + QStringLiteral("/update-check-without-feed.png"));
    for (QAbstractButton* button : box->buttons())
        EXPECT_EQ(button->text(), QStringLiteral("好"));
    box->buttons().first()->click();
    // A hidden alert would still be found as a child, so this waits until the box is really
    // destroyed and not merely closed.
    EXPECT_TRUE(pumpUntil([&] { return !window->findChild<QMessageBox*>(QStringLiteral("UpdateAlert")); }, 5000));
    async::runBlocking(app.workspace().flushed());
}

TEST(TamselApp, MakingTheWindowActiveShowsAWaitingNotice)
{
    AppHome started;
    TamselApp& app = started.make();
    // The presenter reads this by reference, so changing it later changes the answer the app gets
    // without setting a new presenter.
    bool ready = false;
    QList<AppUpdates::Notice> shown;
    app.updates().setPresenter({[&] { return ready; }, [&](const AppUpdates::Notice& n) { shown.append(n); }});
    app.updates().setFetch([]() -> QCoro::Task<AppRelease> {
        co_return AppRelease{*AppVersion::parse(QStringLiteral("1.3.0")), QString()};
    });
    // The fetch returns without waiting, so the check is over here and its result has nowhere to
    // go but into pending.
    async::runBlocking(app.updates().check(true));
    ASSERT_TRUE(app.updates().pending());
    EXPECT_TRUE(shown.isEmpty());

    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event before it returns, so the checks can follow directly. The same
    // event is sent three times: while not ready, when ready, and with nothing left to show.
    QCoreApplication::sendEvent(app.window(), &activate);
    EXPECT_TRUE(shown.isEmpty()) << "still not ready: the notice keeps waiting";
    ASSERT_TRUE(app.updates().pending());

    ready = true;
    QCoreApplication::sendEvent(app.window(), &activate);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(app.updates().pending());
    QCoreApplication::sendEvent(app.window(), &activate);
    EXPECT_EQ(shown.size(), 1) << "nothing pending, nothing shown";
}

TEST(TamselApp, TheWindowIsLightOnADarkDesktop)
{
    // The palette belongs to the whole process. It is put back before the first expectation, so
    // later tests do not inherit the dark one.
    const QPalette before = QApplication::palette();
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(30, 30, 30));
        dark.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Base, QColor(20, 20, 20));
        dark.setColor(group, QPalette::Text, QColor(230, 230, 230));
    }
    QApplication::setPalette(dark);
    TamselApp::preferLightScheme();
    const QPalette now = QApplication::palette();
    QApplication::setPalette(before);
    // The limits are far from the dark values set above: an unchanged Window of 30 would fail the
    // limit of 160, and an unchanged WindowText of 230 the limit of 100.
    EXPECT_GT(now.color(QPalette::Window).lightness(), 160);
    EXPECT_GT(now.color(QPalette::Base).lightness(), 160);
    EXPECT_LT(now.color(QPalette::WindowText).lightness(), 100);
    EXPECT_LT(now.color(QPalette::Text).lightness(), 100);
}

// The window's composer grows with its lines: every line shows without
// scrolling until the tallest height, and wrapped lines never leave it
// scrolled sideways.
TEST(TamselApp, TheComposerShowsEveryLineAsItGrows)
{
    AppHome started;
    TamselApp& app = started.start();
    app.window()->resize(1220, 800);
    app.window()->show();
    uitest::settle();
    ComposerEditor* editor = app.window()->findChild<ComposerEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Sends the text as one key press straight to the editor, so no real key or active window is
    // needed.
    auto type = [editor](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor, &press);
    };
    for (int lines = 1; lines <= 4; ++lines) {
        // The first pass types into the empty editor; each later one first adds a break with
        // Shift+Return, so pass 3 checks three lines.
        if (lines > 1) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(editor, &press);
        }
        type(QStringLiteral("第几行"));
        uitest::settle();
        // A maximum of 0 means the whole text fits. The value is checked as well, since text could
        // stay shifted after the editor has grown.
        EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0) << lines << " lines";
        EXPECT_EQ(editor->verticalScrollBar()->value(), 0) << lines << " lines";
    }
    // Adds 28 characters at a time, 1120 in the end, so the text has to wrap in the 1220 pixel
    // window. Vertical scrolling is allowed from here on; only a sideways shift fails.
    for (int i = 0; i < 40; ++i) {
        type(QStringLiteral("long words to wrap the line "));
        uitest::settle();
        ASSERT_EQ(editor->horizontalScrollBar()->value(), 0) << i;
    }
    started.end();
}

// The window's style reads the bars' extension arrows only when they are
// drawn, and draws the toolkit's own pictures, in either direction.
TEST(TamselApp, TheBarsExtensionArrowsAreTheToolkitsOwn)
{
    // Read before the app is made, because making it leaves a DeferredIconStyle as the
    // application's style.
    const QString chosen = QApplication::style()->name();
    AppHome started;
    TamselApp& app = started.make();
    auto* style = qobject_cast<DeferredIconStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // The names can already agree when an earlier app in this process left its style installed;
    // then there is no underlying name to compare with.
    if (chosen != style->name())
        EXPECT_EQ(style->baseStyle()->name(), chosen) << "the style in use stays underneath";
    // A second instance of the underlying style supplies the reference pictures without passing
    // through the wrapper. The factory hands over ownership, hence the unique_ptr.
    const std::unique_ptr<QStyle> toolkit(QStyleFactory::create(style->baseStyle()->name()));
    ASSERT_TRUE(toolkit);
    // A fixed size and a pixel ratio of 1.0 make the images comparable pixel by pixel, whatever
    // the screen.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
    // This is the object name Qt itself gives the menu bar's extension button.
    auto* extension = app.window()->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(picture(extension->icon()), picture(toolkit->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)));
    const struct {
        QStyle::StandardPixmap arrow;
        Qt::LayoutDirection direction;
    } cases[] = {{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                 {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
                 {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
                 {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft}};
    for (const auto& c : cases) {
        QStyleOption option;
        // The direction travels in the style option, from which a style can choose the mirrored
        // arrow for right-to-left layouts.
        option.direction = c.direction;
        const QImage expected = picture(toolkit->standardIcon(c.arrow, &option));
        // Two null images compare equal, so without this a style that draws nothing would pass.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(picture(style->standardIcon(c.arrow, &option)), expected) << c.arrow << " " << c.direction;
    }
    async::runBlocking(app.workspace().flushed());
}

// The badges draw the mark fitted into their square: centred, not stretched.
TEST(TamselMark, IsDrawnFittedIntoItsSquare)
{
    ASSERT_TRUE(TamselMark::hasArtwork());
    // Three times as wide as high: a mark fitted into the height takes at most the middle 20
    // columns, 20 to 39. Columns 5 and 54, equally far from their edges, must stay empty, while a
    // stretched mark could reach them.
    QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        TamselMark::paint(painter, QRectF(0, 0, 60, 20));
    }
    const auto drawnColumn = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        return false;
    };
    EXPECT_FALSE(drawnColumn(5));
    EXPECT_FALSE(drawnColumn(54));
    EXPECT_TRUE(drawnColumn(30));
    EXPECT_GT(qAlpha(image.pixel(30, 10)), 0);
}

// The toolkit's standard buttons and dialogs speak the interface's language.
TEST(TamselApp, ToolkitTextsFollowTheLocale)
{
    // A destructor does the restoring because a failed ASSERT returns early, and the translators
    // would otherwise stay installed for later tests.
    struct Restore {
        ~Restore() { TamselApp::installToolkitTranslations(QLocale::c()); }
    } restore;
    ASSERT_TRUE(TamselApp::installToolkitTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    QDialogButtonBox chinese(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    // The ampersand marks the keyboard shortcut and may be present or not, depending on the
    // platform, so it is dropped before comparing.
    EXPECT_EQ(chinese.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("取消"));
    EXPECT_EQ(chinese.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), QStringLiteral("打开"));

    // For the C locale the answer is false, as there is nothing to install, but the call must
    // still take the Chinese texts away.
    EXPECT_FALSE(TamselApp::installToolkitTranslations(QLocale::c()));
    // A new box is made after the switch, so its label is looked up under the new locale.
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
}

}  // namespace
