// The repeat-read guard, the interface-loop guard and the tool-name sets they use.
#include "agent/calls/InterfaceTools.h"
#include "agent/calls/RepeatReadGuard.h"
#include "agent/calls/UILoopGuard.h"
#include "base/Errors.h"
#include "files/LocalFileOperation.h"
#include "projects/ProjectAction.h"
#include "trace/ExecutionReceipts.h"
#include "trace/ToolTraits.h"

#include <gtest/gtest.h>

namespace {

struct Read {
    QString name;
    QJsonObject arguments;
    QString answer;
};

const Read readA{QStringLiteral("read_text_file"), {{QStringLiteral("path"), QStringLiteral("/a")}}, QStringLiteral("A")};
const Read readB{QStringLiteral("list_directory"), {{QStringLiteral("path"), QStringLiteral("/")}}, QStringLiteral("a b")};

// Feeds one reply; returns "none", "nudge" or the stop text.
QString reply(RepeatReadGuard& guard, const QList<Read>& reads, int callCount, const ExecutionReceipts& receipts = {})
{
    guard.beginReply();
    for (const Read& read : reads)
        guard.recordCall(read.name, read.arguments, read.answer);
    try {
        return guard.closeReply(callCount, receipts) == RepeatReadGuard::Verdict::nudge ? QStringLiteral("nudge")
                                                                                         : QStringLiteral("none");
    } catch (const WorkspaceError& error) {
        return error.message();
    }
}

}  // namespace

TEST(InterfaceToolsTest, TheLockCoversTwentySevenNamesWithTheInAppBrowser)
{
    EXPECT_EQ(tooltraits::names(tooltraits::Kind::interface).size(), 27);
    for (const char* name : {"open_page", "read_page", "wait_for_browser_login", "inspect_page_controls",
                             "click_page_control", "fill_page_control", "chrome_read", "read_window_text",
                             "press_button"})
        EXPECT_TRUE(interfacetools::isInterfaceTool(QString::fromLatin1(name))) << name;
    for (const char* name : {"read_text_file", "run_command", "web_search", "mcp_x_0123", "save_text"})
        EXPECT_FALSE(interfacetools::isInterfaceTool(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(interfacetools::isChromeTool(QStringLiteral("open_page")));
}

TEST(InterfaceToolsTest, ReadToolsAreTheFourListingAndReadingOnes)
{
    for (const char* name : {"list_directory", "read_text_file", "read_multiple_files", "search_project_text"})
        EXPECT_TRUE(interfacetools::isReadTool(QString::fromLatin1(name))) << name;
    for (const char* name : {"search_project", "read_page", "inspect_project", "chrome_read"})
        EXPECT_FALSE(interfacetools::isReadTool(QString::fromLatin1(name))) << name;
}

// The engineering tools raise the round limit: every local file tool and
// project action counts, the browser, web and saved-document tools do not.
TEST(InterfaceToolsTest, EngineeringToolsAreTheFileAndProjectTools)
{
    const auto engineering = [](const QString& name) { return tooltraits::is(name, tooltraits::Kind::engineering); };
    for (LocalFiles::Operation operation : LocalFiles::allOperations())
        EXPECT_TRUE(engineering(LocalFiles::rawValue(operation)));
    for (ProjectAction action : projectaction::allActions())
        EXPECT_TRUE(engineering(projectaction::rawValue(action)));
    for (const char* name : {"search_project_text", "inspect_project", "run_command", "manage_background_command",
                             "bind_project_directory", "read_terminal_output", "run_saved_project_command",
                             "save_text"})
        EXPECT_TRUE(engineering(QString::fromLatin1(name))) << name;
    for (const char* name : {"", "save_workbook", "save_document", "open_page", "chrome_read", "web_search",
                             "search_project", "read_window_text", "mcp__fs__read"})
        EXPECT_FALSE(engineering(QString::fromLatin1(name))) << name;
}

TEST(RepeatReadGuardTest, NudgeOnceThenStopOnTheNextIdenticalReply)
{
    struct Row {
        const char* name;
        QList<QList<Read>> replies;
        QList<int> extraCalls;  // calls of each reply that were refused or not reads
        QStringList expected;
    };
    Read readAOtherResult = readA;
    readAOtherResult.answer = QStringLiteral("A2");
    Read readAKeysReordered{readA.name, {{QStringLiteral("path"), QStringLiteral("/a")}, {QStringLiteral("base"), QStringLiteral("home")}}, readA.answer};
    Read readAKeysReordered2{readA.name, {{QStringLiteral("base"), QStringLiteral("home")}, {QStringLiteral("path"), QStringLiteral("/a")}}, readA.answer};
    const Row rows[] = {
        {"same read three times", {{readA}, {readA}, {readA}}, {0, 0, 0},
         {"none", "nudge", RepeatReadGuard::stop}},
        {"order of the reads does not matter", {{readA, readB}, {readB, readA}}, {0, 0}, {"none", "nudge"}},
        {"argument key order does not matter", {{readAKeysReordered}, {readAKeysReordered2}}, {0, 0}, {"none", "nudge"}},
        {"another result is no repeat", {{readA}, {readAOtherResult}}, {0, 0}, {"none", "none"}},
        {"a read twice matches only a read twice", {{readA, readA}, {readA}, {readA}}, {0, 0, 0}, {"none", "none", "nudge"}},
        {"a mixed reply is never a repeat but is compared against", {{readA}, {readA}, {readA}}, {0, 1, 0},
         {"none", "none", "nudge"}},
        {"R R D R R nudges twice and never stops", {{readA}, {readA}, {readB}, {readA}, {readA}}, {0, 0, 0, 0, 0},
         {"none", "nudge", "none", "none", "nudge"}},
    };
    for (const Row& row : rows) {
        RepeatReadGuard guard;
        QStringList got;
        for (int i = 0; i < row.replies.size(); ++i)
            got.append(reply(guard, row.replies[i], row.replies[i].size() + row.extraCalls[i]));
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(RepeatReadGuardTest, TheStopTextCarriesTheFailureReportWhenReceiptsFailed)
{
    ExecutionReceipts receipts;
    ExecutionReceipts::Action write;
    write.kind = ExecutionReceipts::Action::Case::write;
    write.path = QStringLiteral("/p/a.txt");
    receipts.recordFailure(write, QStringLiteral("磁盘已满"));
    RepeatReadGuard guard;
    reply(guard, {readA}, 1, receipts);
    reply(guard, {readA}, 1, receipts);
    EXPECT_EQ(reply(guard, {readA}, 1, receipts), RepeatReadGuard::stop + QStringLiteral("\n") + receipts.failureReport());

    // After a steering reset the first repeat is no repeat.
    guard.reset();
    EXPECT_EQ(reply(guard, {readA}, 1), QStringLiteral("none"));
}

TEST(UILoopGuardTest, RemindsAtTheSeventhStepAndTheSecondFailureInARow)
{
    struct Call {
        QString name;
        std::optional<QString> desktopID;
        bool failed = false;
        QJsonObject arguments = {};
    };
    const Call app{QStringLiteral("inspect_window"), QStringLiteral("org.gnome.Calculator")};
    const Call appPress{QStringLiteral("press_button"), std::nullopt};
    const Call file{QStringLiteral("read_text_file"), std::nullopt};
    const Call click{QStringLiteral("chrome_click"), std::nullopt, true, {{QStringLiteral("url"), QStringLiteral("https://Example.com/x")}}};
    const Call clickOther{QStringLiteral("chrome_click"), std::nullopt, true, {{QStringLiteral("url"), QStringLiteral("https://other.org/")}}};
    struct Row {
        const char* name;
        QList<Call> calls;
        QList<int> reminders;  // 1-based call numbers that remind
    };
    QList<Call> thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.append(i % 2 ? appPress : app);
    QList<Call> broken{app, app, app, file, app, app, app, app, app, app, app};
    const Row rows[] = {
        {"seven calls on one application, then six more", thirteen, {7, 13}},
        {"a call on no interface restarts the count", broken, {11}},
        {"two failed clicks on one site", {click, click}, {2}},
        {"failed clicks on two sites", {click, clickOther}, {}},
    };
    for (const Row& row : rows) {
        UILoopGuard guard;
        QList<int> got;
        for (int i = 0; i < row.calls.size(); ++i) {
            const Call& c = row.calls[i];
            const auto target = guard.targetFor(c.name, c.arguments, QString(), c.desktopID, std::nullopt);
            if (guard.record(target, c.failed))
                got.append(i + 1);
        }
        EXPECT_EQ(got, row.reminders) << row.name;
    }
}

TEST(UILoopGuardTest, TargetsOfChromeBrowserAndDesktopCalls)
{
    UILoopGuard guard;
    const QJsonObject none;
    EXPECT_EQ(guard.targetFor(QStringLiteral("chrome_read"), none, QStringLiteral("标题\nURL: https://News.Example.com/a\n…"), std::nullopt, std::nullopt),
              QStringLiteral("chrome:news.example.com"));
    // Without a host the last one stays, and chrome_tabs acts on none.
    EXPECT_EQ(guard.targetFor(QStringLiteral("chrome_scroll"), none, QString(), std::nullopt, std::nullopt),
              QStringLiteral("chrome:news.example.com"));
    EXPECT_EQ(guard.targetFor(QStringLiteral("chrome_tabs"), none, QString(), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(guard.targetFor(QStringLiteral("chrome_switch_tab"), none, QString(), std::nullopt, std::nullopt),
              QStringLiteral("chrome:当前标签页"));
    EXPECT_EQ(guard.targetFor(QStringLiteral("chrome_fill"), {{QStringLiteral("site"), QStringLiteral("https://b.cn")}}, QString(), std::nullopt, std::nullopt),
              QStringLiteral("chrome:b.cn"));
    EXPECT_EQ(guard.targetFor(QStringLiteral("read_page"), none, QString(), std::nullopt, QStringLiteral("https://Docs.Qt.io/x")),
              QStringLiteral("browser:docs.qt.io"));
    EXPECT_EQ(guard.targetFor(QStringLiteral("read_page"), none, QString(), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(guard.targetFor(QStringLiteral("run_command"), none, QString(), QStringLiteral("org.app"), std::nullopt),
              QStringLiteral("app:org.app"));
}
