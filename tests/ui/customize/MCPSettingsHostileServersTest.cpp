// The MCP settings as hostile local servers (hostile-mcp-server.pl) answer
// the view's "刷新工具": what its status line, listing note and tool rows show.
#include "ui/customize/MCPSettings.h"

#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "CustomizeTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using customizetest::waitUntil;

QString hostileServer()
{
    return QDir::cleanPath(QStringLiteral(TAMSEL_TEST_DATA "/../../mcp/data/hostile-mcp-server.pl"));
}

// One kind of answer from the server and what the view has to show for it.
struct Row {
    const char* name;
    // Passed on as the program's arguments; they choose how the server answers.
    QStringList mode;
    // Only the beginning is compared, so the status may go on after it.
    QString status;
    // The number of tool rows, which is the number of tools that were taken.
    int rows;
    QString noteEnd;  // how the listing note ends; empty for none
};

TEST(MCPSettingsHostileServers, TheViewTellsWhatWasLeftOutWithinItsWidth)
{
    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools(home.defaults(), keychain);
    const QString updated = QStringLiteral("已更新工具列表。");
    // Leaving entries out does not make a refresh fail: the first three cases report an updated
    // list, two of them with no tool at all. Only the line that is too long ends in an error, and
    // then there is no note.
    const Row table[] = {
        {"three pages of a million entries that are no tools", {"junk-pages", "3", "2000000"}, updated, 0,
         QStringLiteral("、第 10 个工具 等 3000000 个。")},
        {"names and descriptions of 1 MB", {"tools", "3", "1000000", "1000000", "100", "1"}, updated, 0,
         QStringLiteral("n…」。")},
        {"names with half a surrogate pair", {"bad-text"}, updated, 1, QStringLiteral("first」。")},
        {"a line of 100 MB without its end", {"huge-line", "100"}, QStringLiteral("本地 MCP 消息过大。"), 0, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const MCPServer server = async::runBlocking(
            tools.saveLocal(std::nullopt, QStringLiteral("Hostile"), QUrl::fromLocalFile(hostileServer()), row.mode));
        MCPSettings view(tools, server.id, false, {});
        view.resize(634, 472);
        view.show();
        // The condition never holds, so this is a fixed pause: 5 rounds of events with 5 ms of
        // sleep each, at least 25 ms.
        waitUntil([] { return false; }, 5);
        view.findChild<QPushButton*>(QStringLiteral("MCPSettingsRefresh"))->click();
        EXPECT_TRUE(view.working());
        // 4000 rounds in place of the usual 500 allow at least 20 seconds, as these answers are
        // large. The wait ends as soon as the view is done.
        waitUntil([&] { return !view.working(); }, 4000);
        waitUntil([] { return false; }, 10);
        EXPECT_FALSE(view.working());
        EXPECT_TRUE(view.status().startsWith(row.status)) << view.status().left(200).toStdString();
        // Keeps the status short even if it should quote something from the server.
        EXPECT_LT(view.status().size(), 900);
        EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("MCPSettingsTool")).size(), row.rows);

        auto* note = view.findChild<QLabel*>(QStringLiteral("MCPSettingsListingNote"));
        // Checks both directions: a note where one is expected, and none where the ending is
        // empty.
        ASSERT_EQ(note != nullptr, !row.noteEnd.isEmpty());
        if (note) {
            EXPECT_TRUE(note->text().endsWith(row.noteEnd)) << note->text().right(100).toStdString();
            // Ten names of at most 60 characters each, whatever the server sent.
            EXPECT_LT(note->text().size(), 800);
        }
        // A maximum of 0 means there is nothing to scroll sideways, so the content fits the width.
        for (QScrollArea* area : view.findChildren<QScrollArea*>())
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->objectName().toStdString();
        // Each case saves its own server, so this one is removed before the next begins.
        async::runBlocking(tools.remove(*tools.server(server.id)));
    }
}

}  // namespace
