// What a card-less run's layer writes into the working folder, whole turns
// against the fake model server with real bubblewrap: each file it made,
// changed or removed is among the turn's changed files (what the inspector
// and the review read), with its line counts, as a file tool's write is.
#include "CallScenario.h"

#include "projects/ConfinedCommand.h"
#include "support/OrdinaryUser.h"
#include "trace/TurnChangedFiles.h"

#include <QFile>

using namespace callscenario;

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ScopedAppliedFiles : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
        workspace->setAccess(Access::scoped);
    }
};

// The run changes a.txt (one line replaced, one added), removes c.txt, makes
// gen/b.txt and a binary file, and leaves d.txt alone.
TEST_F(ScopedAppliedFiles, TheRunsWritesAreAmongTheTurnsChangedFiles)
{
    writeAll(folder + QStringLiteral("/a.txt"), "one\ntwo\nthree\n");
    writeAll(folder + QStringLiteral("/c.txt"), "gone 1\ngone 2\n");
    writeAll(folder + QStringLiteral("/d.txt"), "kept\n");
    const QString test = QStringLiteral(
        "import os, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n"
        "        open('a.txt', 'w').write('one\\nTWO\\nthree\\nfour\\n')\n"
        "        os.remove('c.txt')\n"
        "        os.makedirs('gen')\n"
        "        open('gen/b.txt', 'w').write('b1\\nb2\\n')\n"
        "        open('gen/blob.bin', 'wb').write(bytes(range(256)))\n");
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/test_run.py")}, {QStringLiteral("content"), test}}}}));
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("改一下并运行测试"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    ASSERT_EQ(QFile(folder + QStringLiteral("/gen/b.txt")).size(), 6);

    const ::Run* done = run(runID);
    ASSERT_TRUE(done && done->operations);
    const QList<TurnChangedFile> files = turnchangedfiles::from(*done->operations, QUrl::fromLocalFile(folder));
    struct Row {
        const char* path;
        bool isNew;
        qint64 added;
        qint64 removed;
    };
    const Row rows[] = {
        {"test_run.py", true, 9, 0}, {"a.txt", false, 2, 1}, {"c.txt", false, 0, 2},
        {"gen/b.txt", true, 2, 0},   {"gen/blob.bin", true, 0, 0},
    };
    QStringList listed;
    for (const TurnChangedFile& file : files)
        listed.append(file.item.url ? file.item.url->toLocalFile() : file.item.filePath);
    for (const Row& row : rows) {
        const QString path = folder + u'/' + QLatin1String(row.path);
        const auto found = std::find_if(files.begin(), files.end(), [&](const TurnChangedFile& file) {
            return file.item.url && file.item.url->toLocalFile() == path;
        });
        ASSERT_NE(found, files.end()) << row.path << " not in " << listed.join(u' ').toStdString();
        EXPECT_EQ(found->isNew, row.isNew) << row.path;
        EXPECT_EQ(found->added, row.added) << row.path;
        EXPECT_EQ(found->removed, row.removed) << row.path;
    }
    // Nothing else but the interpreter's cache.
    for (const QString& path : listed) {
        const bool known = std::any_of(std::begin(rows), std::end(rows), [&](const Row& row) { return path == folder + u'/' + QLatin1String(row.path); });
        EXPECT_TRUE(known || path.startsWith(folder + QStringLiteral("/__pycache__/"))) << path.toStdString();
    }
    EXPECT_FALSE(listed.contains(folder + QStringLiteral("/d.txt")));

    // Right after the command's step, and recorded as the run's files, as a file tool's write is.
    const QList<ChatOperation>& steps = *done->operations;
    const auto command = std::find_if(steps.begin(), steps.end(), [](const ChatOperation& step) { return step.isShell == true; });
    ASSERT_NE(command, steps.end());
    ASSERT_GT(steps.end() - command, 4);
    EXPECT_EQ((command + 1)->title, QStringLiteral("命令写入了文件"));
    QStringList outputs;
    for (const OutputFile& file : workspace->history().files) {
        if (file.runID == runID)
            outputs.append(file.url.localPath());
    }
    for (const char* made : {"a.txt", "gen/b.txt"})
        EXPECT_TRUE(outputs.contains(folder + u'/' + QLatin1String(made))) << made << ": " << outputs.join(u' ').toStdString();
}

TEST(ScopedAppliedFilesAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedAppliedFiles.*"));
}

}  // namespace
