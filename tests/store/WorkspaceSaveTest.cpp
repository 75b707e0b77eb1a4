/*
 * Exercises the history file's failure paths through a real Workspace: a file that doesn't decode,
 * a path that isn't a regular file, a write stopped by the system and a background write that
 * throws. Each test opens a workspace over a WorkspaceHome, changes or saves the history, then
 * compares three things: the bytes on disk, the history in memory and the notice. Notices are
 * sometimes cleared between steps so that a later check can't pass on an earlier message.
 */
#include "GeneratedHistory.h"
#include "WorkspaceTestSupport.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "store/HistoryDiskWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace storetest;

namespace {

// Hidden entries count too, so a leftover temporary file shows up even under a dot name. Sorting
// by name keeps comparisons with a fixed list stable.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct CorruptCase {
    const char* name;
    const char* bytes;
    // gtest finds this by argument lookup and prints the case's name in failure messages instead
    // of the struct's contents.
    friend void PrintTo(const CorruptCase& row, std::ostream* out) { *out << row.name; }
};

class CorruptHistoryFile : public testing::TestWithParam<CorruptCase> {};

// An undecodable file is kept under a name of its own before the first save,
// never over an earlier kept copy, and the notice names it.
TEST_P(CorruptHistoryFile, IsKeptAsideAndNamed)
{
    WorkspaceHome home;
    // The suffix makes the two bad files differ, so the checks below can tell which copy holds
    // which bytes.
    const QByteArray first = QByteArray(GetParam().bytes) + " #1";
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), first);
    // The stamp comes from the home's fixed clock: 2026-03-04 05:06:07 UTC becomes
    // 20260304-050607.
    const QString kept = home.historyPath() + QStringLiteral(".unreadable-20260304-050607");

    const auto workspace = home.open();
    EXPECT_EQ(readFile(kept), first);
    ASSERT_TRUE(workspace->notice().has_value());
    EXPECT_TRUE(workspace->notice()->contains(kept)) << workspace->notice()->toStdString();
    EXPECT_TRUE(workspace->history().conversations.isEmpty());
    EXPECT_EQ(home.storedHistory().preferredAccess, Access::ask);  // a fresh file beside the copy

    // A second bad file in the same second gets the next free name.
    const QByteArray second = QByteArray(GetParam().bytes) + " #2";
    // The manual clock hasn't moved, so this copy wants the same stamp as the first and has to
    // take "-2".
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), second);
    const auto again = home.open();
    EXPECT_EQ(readFile(kept), first);
    EXPECT_EQ(readFile(kept + QStringLiteral("-2")), second);
    EXPECT_TRUE(again->notice()->contains(kept + QStringLiteral("-2")));
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptHistoryFile,
                         testing::Values(CorruptCase{"cutShort", R"({"conversations":[{"id":"6F1C)"},
                                         CorruptCase{"missingRequiredList", R"({"conversations":[],"runs":[]})"},
                                         CorruptCase{"badAccessValue",
                                                     R"({"conversations":[],"runs":[],"files":[],"preferredAccess":"ask"})"},
                                         CorruptCase{"notJsonAtAll", "\x00\xff binary"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read at all (here a folder) is left alone: nothing is written over it.
TEST(UnreadableHistoryFile, IsNeverWrittenOver)
{
    WorkspaceHome home;
    ASSERT_TRUE(QDir().mkpath(home.historyPath()));  // not a regular file: never opened
    // The inner file gives the folder content of its own, which shows at the end whether anything
    // replaced or emptied it.
    home.home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json/inside"), "keep");

    const auto workspace = home.open();
    EXPECT_TRUE(workspace->refusesSaves());
    ASSERT_TRUE(workspace->notice().has_value());
    // What the start found is named, then the refused save beside it.
    EXPECT_TRUE(workspace->notice()->startsWith(QStringLiteral("无法读取本地会话：「") + home.historyPath() + QStringLiteral("」不是普通文件")))
        << workspace->notice()->toStdString();
    // The load tries to save as well, and that refusal is added as a second paragraph instead of
    // replacing the first message.
    EXPECT_TRUE(workspace->notice()->contains(QStringLiteral("\n\n") + Workspace::saveFailurePrefix)) << workspace->notice()->toStdString();

    // Cleared so that the notice checked after persist() can only come from that call.
    workspace->setNotice(std::nullopt);
    workspace->modifyHistory([](History& h) { h.conversations.append(Conversation{}); });
    EXPECT_FALSE(async::runBlocking(workspace->persist()));
    EXPECT_TRUE(workspace->notice()->startsWith(Workspace::saveFailurePrefix));
    workspace->setNotice(std::nullopt);
    // The test takes no result from this call, so the notice is what shows the refusal.
    workspace->saveCoalescing();
    EXPECT_TRUE(workspace->notice().has_value());
    EXPECT_EQ(readFile(home.historyPath() + QStringLiteral("/inside")), QByteArray("keep"));
    // A single entry means that neither a copy set aside nor a temporary file was made next to the
    // folder.
    EXPECT_EQ(entriesOf(home.appFolder()), QStringList{QStringLiteral("workspace.json")});
}

// A write that fails (here: the file-size limit) keeps the previous file
// whole, shows the notice, and leaves no temporary file; memory keeps the change.
TEST(WorkspaceSave, FailedWriteKeepsThePreviousFile)
{
    WorkspaceHome home;
    const auto workspace = home.open();
    const QByteArray before = readFile(home.historyPath());
    ASSERT_FALSE(before.isEmpty());
    // This has to encode to more than the 64 KiB allowed below, or the write would succeed and the
    // test would prove nothing.
    workspace->modifyHistory([](History& h) { h = generatedHistory(4, 10, 4000); });

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write past the
    // limit fails with EFBIG instead, and the save can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, to 65536 bytes. The hard limit stays as it was, so the old
    // value can be set again without privileges.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only after the limit and the handler are restored. Both apply
    // to the whole process, and a failing assertion in between would leave them in force for later
    // tests.
    const bool saved1 = async::runBlocking(workspace->persist());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    ASSERT_TRUE(workspace->notice().has_value());
    EXPECT_TRUE(workspace->notice()->startsWith(QStringLiteral("无法保存本地会话：")));
    EXPECT_TRUE(workspace->notice()->contains(QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_EQ(readFile(home.historyPath()), before);
    EXPECT_EQ(entriesOf(home.appFolder()), QStringList{QStringLiteral("workspace.json")});

    // Nothing is modified again before this save: the four conversations come from memory, which
    // the failed write left alone.
    EXPECT_TRUE(async::runBlocking(workspace->persist()));
    EXPECT_EQ(home.storedHistory().conversations.size(), 4);
}

// No caller waits for a coalescing save's result, so its failure has to reach the window through
// the notice alone.
TEST(WorkspaceSave, FailedBackgroundSaveShowsTheNotice)
{
    WorkspaceHome home;
    bool failing = false;
    // The workspace holds a plain pointer to this writer, and the writer's callback refers to the
    // flag above. Declared in this order, the workspace goes first and the flag last.
    HistoryDiskWriter writer([&](const QString& path, const QByteArray& bytes) {
        if (failing)
            throw FileError(QStringLiteral("write"), path, ENOSPC);
        atomicfile::write(path, bytes);
    });
    WorkspaceEnvironment environment = home.environment();
    environment.writer = &writer;
    const auto workspace = home.open(environment);
    ASSERT_FALSE(workspace->notice().has_value());

    // Raised only after open(), whose own save must succeed for the notice to start out empty, and
    // before the next write is queued.
    failing = true;
    workspace->saveCoalescing();
    // flush() waits for the queued write; processEvents() then delivers what the failure posted to
    // this thread, before the notice is read.
    writer.flush(home.historyPath());
    QCoreApplication::processEvents();
    ASSERT_TRUE(workspace->notice().has_value());
    // An exact match, so the operation, the path and the system's error text must each come
    // through from the FileError.
    EXPECT_EQ(*workspace->notice(),
              QStringLiteral("无法保存本地会话：write ") + home.historyPath() + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// The selection is set through setSelected(), not in modifyHistory(), and after persist() it must
// stand both in the file and in the history in memory.
TEST(WorkspaceSave, SavesTheSelectionIntoTheFile)
{
    WorkspaceHome home;
    const auto workspace = home.open();
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = QStringLiteral("新对话");
    workspace->modifyHistory([&](History& h) { h.conversations.prepend(conversation); });
    workspace->setSelected(conversation.id);
    EXPECT_TRUE(async::runBlocking(workspace->persist()));
    EXPECT_EQ(home.storedHistory().selected, conversation.id);
    EXPECT_EQ(workspace->history().selected, conversation.id);
}

}  // namespace
