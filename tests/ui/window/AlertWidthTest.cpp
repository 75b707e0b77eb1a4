// The app's alerts over its window are wide enough for the window manager's
// title bar to show their title whole beside its buttons, however short
// their text: a notice, the question before a deletion, the update check.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "ui/app/TamselApp.h"
#include "ui/kit/AlertWidth.h"
#include "ui/window/ConversationRow.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each case opens its alert, waits until the box shows, measures it and closes it again, so one
// box is up at a time. A single seeded chat, whose title is one character, serves as the
// deletion's target.
TEST(AlertWidth, EachAlertLeavesItsTitleRoom)
{
    AppHome started;
    History history = History::fallback();
    const Conversation chat = uitest::conversation(QStringLiteral("短"));
    history.conversations = {chat};
    history.selected = chat.id;
    started.writeHistory(history);
    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    struct Row {
        const char* name;
        const char* objectName;
        std::function<void()> open;
    };
    const Row rows[] = {
        {"notice", "NoticeAlert", [&] { app.workspace().setNotice(QStringLiteral("已复制。")); }},
        {"deletion", "DeleteConfirmation",
         [&] {
             // Row names carry the chat's id in upper case and without braces, while toString
             // gives lower case.
             auto* row = window->findChild<ConversationRow*>(QStringLiteral("ConversationRow-")
                                                             + chat.id.toString(QUuid::WithoutBraces).toUpper());
             // A fatal assertion in a lambda leaves just the lambda. If the row is missing, the
             // loop goes on and fails when no box comes within the wait.
             ASSERT_TRUE(row);
             ASSERT_TRUE(row->trigger(QStringLiteral("删除对话")));
         }},
        {"update_check", "UpdateAlert", [&] { app.checkUpdatesAction()->trigger(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.open();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            box = window->findChild<QMessageBox*>(QLatin1String(row.objectName));
            return box && box->isVisible();
        }, 10000));
        uitest::settle();
        // A box without a title of its own is measured against the application's display name.
        const QString title = box->windowTitle().isEmpty() ? QApplication::applicationDisplayName() : box->windowTitle();
        EXPECT_FALSE(title.isEmpty());
        EXPECT_GE(box->width(), alertwidth::minimum);
        EXPECT_GE(box->width(), QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title)
                                    + alertwidth::titleRoom);
        box->grab().save(uitest::grabFolder() + QStringLiteral("/alert-width-") + QLatin1String(row.name)
                         + QStringLiteral(".png"));
        // Rejecting answers the deletion with no, which the check after the loop relies on: the
        // chat must still be in the history.
        box->reject();
        // Waits until the box is gone from the window, not just hidden, before the next case opens
        // its own.
        ASSERT_TRUE(pumpUntil([&] { return !window->findChild<QMessageBox*>(QLatin1String(row.objectName)); }, 5000));
    }
    EXPECT_TRUE(app.workspace().history().conversation(chat.id)) << "the deletion was not confirmed";
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
