#include "WorkspaceTestSupport.h"
#include "store/HistoryPreload.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

History historyTitled(const QString& title)
{
    History history = History::fallback();
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = title;
    conversation.messages = {Message::make(true, QStringLiteral("你好"))};
    history.conversations = {conversation};
    return history;
}

// A read started early is handed out once, and only for the file it read.
TEST(HistoryPreload, IsHandedOutOnceAndOnlyForItsFile)
{
    WorkspaceHome home;
    home.writeHistory(historyTitled(QStringLiteral("早读")));
    historypreload::start(home.historyPath());
    historypreload::start(home.historyPath() + QStringLiteral(".other"));  // one read at a time

    EXPECT_EQ(historypreload::take(home.historyPath() + QStringLiteral(".other")), nullptr);
    const std::shared_ptr<HistoryLoad> early = historypreload::take(home.historyPath());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->outcome, HistoryLoad::Outcome::loaded);
    ASSERT_EQ(early->history.conversations.size(), 1);
    EXPECT_EQ(early->history.conversations.first().title, QStringLiteral("早读"));
    EXPECT_EQ(historypreload::take(home.historyPath()), nullptr);
}

// The workspace takes the early read of its own file and repairs it as it would a fresh one.
TEST(HistoryPreload, TheWorkspaceLoadsTheEarlyRead)
{
    WorkspaceHome home;
    home.writeHistory(historyTitled(QStringLiteral("早读")));
    historypreload::start(home.historyPath());
    const auto workspace = home.open();
    EXPECT_EQ(historypreload::take(home.historyPath()), nullptr);  // taken by the load
    ASSERT_EQ(workspace->history().conversations.size(), 1);
    EXPECT_EQ(workspace->history().conversations.first().title, QStringLiteral("早读"));
    EXPECT_EQ(workspace->access(), Access::ask);
    EXPECT_EQ(home.storedHistory().conversations.size(), 1);

    // Another workspace of another file reads its own.
    WorkspaceHome other;
    other.writeHistory(historyTitled(QStringLiteral("另一个")));
    historypreload::start(home.historyPath());
    const auto second = other.open();
    EXPECT_EQ(second->history().conversations.first().title, QStringLiteral("另一个"));
    EXPECT_NE(historypreload::take(home.historyPath()), nullptr);  // still waiting for its own workspace
}

}  // namespace
