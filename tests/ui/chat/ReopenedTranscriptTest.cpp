// A conversation of a large history opened, left for others until what it
// decoded was let go, and opened again, in the main window.
#include "../TestTurnStack.h"
#include "../UiTestSupport.h"
#include "../../store/SmallRecordsHistory.h"
#include "support/EventPump.h"

#include "store/HistoryPreload.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"
#include "ui/app/TamselApp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every text the transcript's built rows show, in their order.
QStringList shownTexts(const ChatTranscript& transcript)
{
    QStringList texts;
    for (const QUuid& message : transcript.shownMessages()) {
        QWidget* row = transcript.rowWidget(message);
        // A message whose row is not built has no widget and adds nothing, so the list covers the
        // built rows alone.
        if (!row)
            continue;
        // Each widget found adds the text it displays and then its accessible name. A row that
        // draws its own words still counts through that name, and a label that has one can appear
        // twice.
        for (QWidget* widget : row->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            else if (auto* edit = qobject_cast<QTextEdit*>(widget))
                texts << edit->toPlainText();
            texts << widget->accessibleName();
        }
    }
    // Widgets without a text or a name left empty strings behind. Dropping them makes isEmpty()
    // below mean that nothing was shown.
    texts.removeAll(QString());
    return texts;
}

TEST(ReopenedTranscript, ShowsWhatItShowedBeforeItsOperationsWereLetGo)
{
    TamselApp::applyAppFont();
    uitest::WorkspaceHome home;
    const History seeded = storetest::smallRecordsHistory(90, 50);
    home.writeHistory(seeded);
    // The file has to be written by now, since the preload is given its path, and it starts before
    // the workspace that loads the same history is made.
    historypreload::start(home.historyPath());
    auto workspace = std::make_unique<Workspace>(home.environment());
    async::runBlocking(workspace->load());
    async::runBlocking(workspace->flushed());
    uitest::TestTurnStack stack(*workspace, home.home.defaults());
    InterfaceSettings settings(home.home.defaults());
    DesktopView view(*workspace, settings, stack.services());
    view.resize(1100, 760);
    view.show();
    auto* column = view.findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    ASSERT_TRUE(column);

    QList<QUuid> chats;
    for (const Conversation& conversation : seeded.conversations) {
        if (!conversation.isArchived())
            chats.append(conversation.id);
    }
    // Selects the chat and lets the event loop settle five times so its rows can be built. True
    // means the column's transcript belongs to this chat, not to the one shown before.
    const auto open = [&](const QUuid& chat) {
        workspace->setSelected(chat);
        view.refreshNow();
        for (int i = 0; i < 5; ++i)
            uitest::settle();
        return column->transcript() && column->transcript()->conversation() == chat;
    };
    // Counts the runs of one chat whose operations are still undecoded. Zero means they have all
    // been decoded.
    const auto undecoded = [&](const QUuid& chat) {
        qsizetype count = 0;
        for (const ::Run& run : workspace->history().runs)
            count += run.conversation == chat && run.operations.isUndecoded() ? 1 : 0;
        return count;
    };
    const QUuid first = chats.first();
    ASSERT_TRUE(open(first));
    const QStringList before = shownTexts(*column->transcript());
    ASSERT_EQ(undecoded(first), 0) << "its rows read every run";
    ASSERT_FALSE(before.isEmpty());

    // Opens the chats at 1, 2 and 3, so the seeded history must hold at least four that are not
    // archived.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(open(chats.at(i)));
    // Without this wait the first chat could be reopened with its operations still decoded, and
    // the comparison below would prove nothing about decoding them again.
    ASSERT_TRUE(pumpUntil([&] { return undecoded(first) > 0; }, 10000)) << "let go a moment after";
    ASSERT_TRUE(open(first));
    EXPECT_EQ(shownTexts(*column->transcript()), before);
    EXPECT_EQ(undecoded(first), 0);
}

}  // namespace
