/*
 * Switches the skin of an open, long chat and checks that its rows are recoloured in place and the
 * view does not jump. SkinWindow builds a workspace on a written history, a local fake model
 * server and a DesktopView, with the starting skin stored in the defaults. The one test body runs
 * twice, once with the skin command typed into the composer and once with the skin set in the
 * settings. It notes a user bubble's position first, then switches, waits, and compares position
 * and pixels. A second SkinWindow, opened directly in the new skin, supplies the picture to
 * compare with.
 */
#include "base/Async.h"
#include "../TestTurnStack.h"
#include "../UiTestSupport.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "skins/ThemedSkin.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"
#include "skins/SkinChoice.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A window over a long chat, in the given skin, on the app's turn stack.
struct SkinWindow {
    explicit SkinWindow(const QString& skin, const Conversation& chat)
    {
        History history = History::fallback();
        history.conversations = {chat};
        history.selected = chat.id;
        home.writeHistory(history);
        // The skin must be in the defaults before InterfaceSettings and the view are made from
        // them further down, so that the window opens in it instead of switching to it.
        home.home.defaults().setValue(skinchoice::key, skin);
        workspace = std::make_unique<Workspace>(home.environment(&keychain));
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        async::runBlocking(workspace->load());
        APIConnection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("test-model")};
        // Saving is waited for before the model choice below names this connection, so the
        // workspace already knows it when a turn is sent.
        async::runBlocking(workspace->connections().save(connection, QStringLiteral("sk-test")));
        workspace->models().use(ModelChoice{connection, QStringLiteral("test-model")});
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings, stack->services());
        view->resize(1100, 760);
        view->show();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
        column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    }
    ~SkinWindow()
    {
        // The view holds references to the workspace, the settings and the stack's services, so it
        // goes first. The settle then runs events it left queued while those are still alive.
        view.reset();
        uitest::settle();
    }

    ChatTranscript* transcript() const { return column ? column->transcript() : nullptr; }
    UserMessageBubble* bubble(const QUuid& message) const
    {
        // The transcript must exist here, so tests assert on it first. The result is null when the
        // message's row is not built or holds no user bubble.
        QWidget* row = transcript()->rowWidget(message);
        return row ? row->findChild<UserMessageBubble*>() : nullptr;
    }

    // Members are destroyed from the last to the first, so the home, keychain and server declared
    // here outlive the workspace, and the workspace outlives the stack that refers to it.
    uitest::WorkspaceHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    // Owned by the view and found by its object name. It stays null when there is no such child,
    // which transcript() passes on as null.
    ChatColumn* column = nullptr;
};

Conversation longChat()
{
    QList<Message> messages;
    // Sixteen rounds give 32 messages, with the questions at even indexes and the answers at odd
    // ones. The 120 added characters make the answers tall enough for the chat to scroll.
    for (int i = 0; i < 16; ++i) {
        messages.append(uitest::message(true, QStringLiteral("第 %1 个问题").arg(i)));
        messages.append(uitest::message(false, QStringLiteral("第 %1 个回答：").arg(i) + QString(120, u'答')));
    }
    return uitest::conversation(QStringLiteral("长对话"), messages);
}

// A skin switch recolours every row of the open chat at once, as a window
// opened in the new skin draws them, and leaves the view where it was: at the
// bottom after the skin command typed into the composer, on the same rows
// when the skin is chosen elsewhere while the chat is scrolled up.
struct SwitchRow {
    const char* name;
    bool command;  // typed into the composer, else chosen in the skins page
};

void PrintTo(const SwitchRow& row, std::ostream* out)
{
    *out << row.name;
}

class SkinSwitchInChat : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(SkinSwitchInChat, RecoloursEveryRowAndKeepsTheScrollPosition)
{
    const SwitchRow& row = GetParam();
    TamselApp::applyAppFont();
    const Conversation chat = longChat();
    SkinWindow window(QStringLiteral("classic"), chat);
    ChatTranscript* transcript = window.transcript();
    ASSERT_TRUE(transcript);
    QScrollBar* bar = transcript->verticalScrollBar();
    // Without a scroll range the chat would be at its top and its bottom at once, and the position
    // checks could not fail.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(transcript->atBottom()) << "an opened chat shows its end";
    // The message watched must be a user's, so the offset is even. Of 32 messages, 32 - 2 = 30 is
    // the last question, and 32 - 8 = 24 is an earlier one that is in view after scrolling up.
    const QUuid watched = chat.messages[chat.messages.size() - (row.command ? 2 : 8)].id;
    // Scrolling goes up by one and a half viewport heights; a viewport 600 pixels high moves by
    // 900.
    if (!row.command) {
        // Up into the chat, away from the bottom the transcript follows.
        bar->setValue(bar->value() - transcript->viewport()->height() * 3 / 2);
        uitest::settle();
        ASSERT_FALSE(transcript->atBottom());
    }
    ASSERT_TRUE(window.bubble(watched));
    // Measured from the viewport's top, so the number changes if the rows move on screen, whatever
    // the scroll bar's value becomes.
    const int before = window.bubble(watched)->mapTo(transcript->viewport(), QPoint(0, 0)).y();

    if (row.command) {
        ComposerEditor* editor = window.column->composer()->editor();
        editor->setFocus();
        // An input method commits the whole Chinese sentence in one event, which key presses could
        // not spell. The Return sent after it submits the text.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("切换到「") + themedskin::title + QStringLiteral("」皮肤"));
        QApplication::sendEvent(editor, &committed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        // The command itself adds one message, so with 32 to begin with the count must pass 33,
        // which means that something has followed the command.
        ASSERT_TRUE(pumpUntil([&] {
            const Conversation* shown = window.workspace->history().conversation(chat.id);
            return shown && shown->messages.size() > chat.messages.size() + 1;
        })) << "the command is answered";
    } else {
        window.settings->setSkinID(themedskin::id);
    }
    ASSERT_TRUE(pumpUntil([&] { return window.settings->skinID() == themedskin::id; })) << "the skin is taken";
    uitest::settle();
    uitest::settle();
    // The same pointer means the transcript was not rebuilt, so the scroll bar and the transcript
    // held since before the switch still belong to what is shown.
    ASSERT_EQ(window.transcript(), transcript) << "the open chat is kept";
    UserMessageBubble* switched = window.bubble(watched);
    ASSERT_TRUE(switched);
    if (row.command) {
        // The answer's row arrives with the skin; the transcript's follow
        // scroll to it is animated, so its end is reached in a few frames.
        EXPECT_TRUE(pumpUntil([&] { return transcript->atBottom(); })) << "the chat stays at its end";
        EXPECT_GT(bar->value(), 0);
    } else {
        // One pixel of difference is allowed, for rounding when the rows are laid out again.
        EXPECT_NEAR(switched->mapTo(transcript->viewport(), QPoint(0, 0)).y(), before, 1) << "the rows in view stay";
    }
    window.view->grab().save(uitest::grabFolder() + QStringLiteral("/skin-switch-") + QString::fromLatin1(row.name)
                             + QStringLiteral(".png"));

    SkinWindow opened(themedskin::id, chat);
    ASSERT_TRUE(opened.transcript());
    UserMessageBubble* fresh = opened.bubble(watched);
    ASSERT_TRUE(fresh);
    // The bubbles must match pixel for pixel, so a colour left over from the classic skin fails
    // here even if the setting itself has changed.
    EXPECT_EQ(switched->grab().toImage(), fresh->grab().toImage()) << "the user's bubble takes the new skin";
}

INSTANTIATE_TEST_SUITE_P(SkinCommand, SkinSwitchInChat,
                         ::testing::Values(SwitchRow{"command_at_the_bottom", true}, SwitchRow{"skins_page_scrolled_up", false}),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

}  // namespace
