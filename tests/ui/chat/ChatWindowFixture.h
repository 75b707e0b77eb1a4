/*
 * Gives each test a shown window over its own seeded history, with the handles needed to change
 * state and inspect the result. SetUp builds the conversations, lets a subclass adjust them,
 * writes the history, and then opens the workspace and the window on it. Tests afterwards change
 * the workspace and call refresh() before looking at widgets.
 */
#pragma once

#include "../TestTurnStack.h"
#include "../UiTestSupport.h"

#include "store/WorkspaceSessions.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/ComposerState.h"
#include "ui/window/ChatColumn.h"
#include "ui/app/TamselApp.h"

#include <gtest/gtest.h>

namespace chattest {

// A main window over a seeded history whose selected conversation holds a
// question and an answer, over the app's turn stack; the send, queue and
// pause operations count their calls.
class ChatWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        chat = uitest::conversation(QStringLiteral("旅行计划"), {});
        QList<Message> messages;
        for (int i = 0; i < seededPairs(); ++i) {
            Message ask = uitest::message(true, QStringLiteral("第 %1 个问题：三天的行程怎么排？").arg(i + 1));
            Message answer = uitest::message(false, QStringLiteral("第 %1 个回答：第一天去西湖，第二天去博物馆，第三天爬山。").arg(i + 1));
            messages << ask << answer;
        }
        chat.messages = messages;
        empty = uitest::conversation(QStringLiteral("新对话"));
        History history = History::fallback();
        history.conversations = {chat, empty};
        history.selected = chat.id;
        // Last chance to change the history: it is written next, and the workspace is opened from
        // what was written.
        seed(history);
        home.writeHistory(history);
        workspace = home.open();
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.home.defaults());
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings, stack->services());
        view->resize(1100, 760);
        view->show();
        refresh();
        column = view->findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
        ASSERT_TRUE(column);
        // Must be a reference, since the handlers have to replace those the column itself uses.
        ChatActions& actions = column->actions();
        actions.send = [this] { ++sends; };
        actions.queue = [this] { ++queues; };
        actions.pauseGeneration = [this] { ++pauses; };
    }

    void TearDown() override
    {
        // The window goes first, and settling runs its leftover events while the workspace,
        // settings and stack it refers to still exist.
        view.reset();
        uitest::settle();
    }

    // Both hooks are called from SetUp, not a constructor, so overrides in derived fixtures take
    // effect.
    virtual int seededPairs() const { return 1; }
    virtual void seed(History&) {}

    void refresh()
    {
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }

    // A live, steerable run of the selected conversation.
    RunContext startRun()
    {
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
        // The run enters the history before a session is opened under its id.
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        RunContext context = workspace->sessions().open(chat.id, run.id, false, true);
        refresh();
        return context;
    }

    ComposerCard& composer() const { return *column->composer(); }
    // Null while the welcome screen is shown, so tests check it after changing the selection.
    ChatTranscript* transcript() const { return column->transcript(); }

    uitest::WorkspaceHome home;
    Conversation chat;
    Conversation empty;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<uitest::TestTurnStack> stack;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    // Owned by the window's widget tree. A test that replaces view must look the column up again
    // before using composer() or transcript().
    ChatColumn* column = nullptr;
    int sends = 0;
    int queues = 0;
    int pauses = 0;
};

}  // namespace chattest
