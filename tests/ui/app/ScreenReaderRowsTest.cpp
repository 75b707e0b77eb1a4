/*
 * Turns Qt's accessibility flag on and off around widgets that already exist and checks that their
 * hover actions follow. The test starts the app on a history holding one question and one answer,
 * saves a connection with two models, and opens the settings on their page, so both kinds of row
 * are built while no reader is active. It then looks at the same widgets before, inside and after
 * the scope of a ScreenReaderStarted. The widget pointers are gathered once, so the rows must not
 * be rebuilt between those looks.
 */
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/reply/ReplyActions.h"
#include "ui/settings/IslandModelRow.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/SettingsSheet.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

double opacity(const QWidget* widget)
{
    // A widget without an effect, or with one of another kind, gives null here and counts as fully
    // opaque, 1.0.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Leaves the toolkit's screen reader state as it found it.
struct ScreenReaderStarted {
    ScreenReaderStarted() { QAccessible::setActive(true); }
    // Sets a plain false, not a saved value; that equals the state before only because the test
    // asserts an inactive reader at its start.
    ~ScreenReaderStarted() { QAccessible::setActive(false); }
};

}  // namespace

// Rows built before a screen reader starts reveal their hover actions once it
// does, and hide them again when it stops: the reply bars of the chat and the
// model rows of the settings.
TEST(ScreenReaderRows, ARowBuiltBeforeTheScreenReaderStartsShowsItsActions)
{
    ASSERT_FALSE(QAccessible::isActive());
    History history = History::fallback();
    Conversation chat = uitest::conversation(QStringLiteral("问答"), {uitest::message(true, QStringLiteral("你好")),
                                                                     uitest::message(false, QStringLiteral("你好！"))});
    history.conversations = {chat};
    history.selected = chat.id;
    // Declared before the AppHome that is handed its address, so it is destroyed after the app.
    InMemoryKeychain keychain;
    AppHome started;
    started.writeHistory(history);
    TamselApp& app = started.start(&keychain);
    app.window()->resize(1100, 760);
    APIConnection relay;
    relay.id = QUuid::createUuid();
    relay.name = QStringLiteral("Relay");
    relay.baseURL = QStringLiteral("https://relay.invalid/v1");
    relay.models = {QStringLiteral("a-model"), QStringLiteral("b-model")};
    async::runBlocking(app.workspace().connections().save(relay, std::nullopt));
    // With a-model in use, b-model is the row expected to offer a use button.
    app.workspace().models().use(ModelChoice{relay, QStringLiteral("a-model")});
    app.view()->refreshNow();
    uitest::settle();
    app.settingsSheet().open(SettingsPage::connections);
    uitest::settle();

    const QList<HoverReply*> replies = app.view()->findChildren<HoverReply*>();
    ASSERT_FALSE(replies.isEmpty());
    ModelsIslandView* island = app.settingsSheet().view()->modelsIsland();
    ASSERT_TRUE(island);
    QList<QPushButton*> uses;
    for (IslandModelRow* row : island->findChildren<IslandModelRow*>())
        if (row->useButton())
            uses.append(row->useButton());
    ASSERT_FALSE(uses.isEmpty()) << "the model that is not the default offers 设为默认";
    for (const HoverReply* reply : replies)
        EXPECT_FALSE(reply->barVisible());
    for (const QPushButton* use : uses)
        EXPECT_EQ(opacity(use), 0.0);

    {
        // No events are processed between this and the checks, so the rows must react within
        // setActive itself.
        ScreenReaderStarted reader;
        for (const HoverReply* reply : replies)
            EXPECT_TRUE(reply->barVisible());
        for (const QPushButton* use : uses)
            EXPECT_EQ(opacity(use), 1.0);
    }
    for (const HoverReply* reply : replies)
        EXPECT_FALSE(reply->barVisible());
    for (const QPushButton* use : uses)
        EXPECT_EQ(opacity(use), 0.0);
    app.settingsSheet().close();
}
