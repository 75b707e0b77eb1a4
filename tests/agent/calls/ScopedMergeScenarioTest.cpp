// A card-less run while the user goes on working, whole turns against the
// fake model server with real bubblewrap: what the user changed, removed or
// made meanwhile stays as the user has it, the run's version is kept in the
// app's folder and named, a branch switch is not overwritten, and a quit or
// a kill during the application leaves a record that says what was written.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "support/LoadedWorkspace.h"
#include "support/OrdinaryUser.h"
#include "tools/LeftConfinedRuns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

using namespace callscenario;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The file name at the top of a live run's first layer, or beside it (its journal), or empty.
QString inLayers(const QString& name)
{
    const QDir place(ConfinedLayer::place());
    for (const QString& run : place.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& path : {place.filePath(run) + QStringLiteral("/0/upper/") + name, place.filePath(run) + QStringLiteral("/0/") + name}) {
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

qsizetype filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files).size();
}

// The two numbers of "共 M 项改动，已写入 N 项" in line, or {-1, -1}.
std::pair<qsizetype, qsizetype> counts(const QString& line)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("共 (\\d+) 项改动，已写入 (\\d+) 项")).match(line);
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

class ScopedMerge : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the card has its own test";
        workspace->setAccess(Access::scoped);
    }

    // git for the fixture, as the user runs it.
    void git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/usr/bin/git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                                                  QStringLiteral("user.email=t@example.invalid")} + arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // The model writes test_run.py with body (the test method's lines) and runs it card-less;
    // userActs runs once ready holds (by default: the run's layer holds "ready"). Returns what went back to the model.
    QString runWhileTheUserActs(const QString& body, const std::function<void()>& userActs, std::function<bool()> ready = {})
    {
        if (!ready)
            ready = [] { return !inLayers(QStringLiteral("ready")).isEmpty(); };
        const QString test = QStringLiteral("import os, time, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n") + body;
        server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                                   {{QStringLiteral("path"), folder + QStringLiteral("/test_run.py")}, {QStringLiteral("content"), test}}}}));
        server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                                   {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
        server.enqueue(textReply(QStringLiteral("好了。")));
        bool acted = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || !ready())
                return;
            acted = true;
            userActs();
        });
        poll.start();
        result = runTurn(addConversation(), QStringLiteral("改一下并运行测试"), &runID);
        poll.stop();
        EXPECT_TRUE(acted) << result.error.toStdString();
        const auto messages = toolMessages(2);
        return messages.isEmpty() ? QString() : messages.last().second;
    }

    // The quit as the app's end makes it: the quit's step, then the last save; what the history file then holds of all runs.
    QStringList quitAndRead()
    {
        leftconfinedruns::dropAtQuit(*workspace);
        workspace->flushNow();
        const std::unique_ptr<Workspace> after = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        QStringList steps;
        for (const ::Run& saved : after->history().runs)
            steps += saved.steps;
        return steps;
    }

    TurnResult result;
    QUuid runID;
};

// The run rewrites a, b and d, removes c and makes e and gen/out.txt;
// meanwhile the user appends to a, removes b, edits c and makes e and a gen
// folder of their own.
TEST_F(ScopedMerge, WhatTheUserChangedDuringTheRunStaysAndTheRunsVersionIsKept)
{
    for (const char* name : {"a", "b", "c", "d"})
        writeAll(folder + u'/' + QLatin1String(name) + QStringLiteral(".txt"), QByteArray(name) + "\n");
    const QString report = runWhileTheUserActs(
        QStringLiteral("        for name in 'abd':\n"
                       "            open(name + '.txt', 'w').write('run ' + name + '\\n')\n"
                       "        os.remove('c.txt')\n"
                       "        open('e.txt', 'w').write('run e\\n')\n"
                       "        os.makedirs('gen')\n"
                       "        open('gen/out.txt', 'w').write('run out\\n')\n"
                       "        open('ready', 'w').write('x')\n"
                       "        time.sleep(2)\n"),
        [&] {
            QFile a(folder + QStringLiteral("/a.txt"));
            ASSERT_TRUE(a.open(QIODevice::Append));
            a.write("the user's paragraph\n");
            a.close();
            QFile::remove(folder + QStringLiteral("/b.txt"));
            writeAll(folder + QStringLiteral("/c.txt"), "c edited\n");
            writeAll(folder + QStringLiteral("/e.txt"), "user e\n");
            writeAll(folder + QStringLiteral("/gen/mine.txt"), "user gen\n");
        });
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.txt")), QByteArray("a\nthe user's paragraph\n"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/b.txt")));
    EXPECT_EQ(readAll(folder + QStringLiteral("/c.txt")), QByteArray("c edited\n"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/e.txt")), QByteArray("user e\n"));
    EXPECT_EQ(QDir(folder + QStringLiteral("/gen")).entryList(QDir::Files), QStringList{QStringLiteral("mine.txt")});
    // What the user left alone gets the run's change.
    EXPECT_EQ(readAll(folder + QStringLiteral("/d.txt")), QByteArray("run d\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("项改动已写入工作目录"))) << report.toStdString();
    for (const char* named : {"a.txt（运行期间用户已修改，保留用户的版本）", "b.txt（运行期间用户已删除，未恢复）",
                              "c.txt（运行期间用户已修改，保留用户的版本）", "e.txt（运行期间用户新建了同名文件，保留用户的版本）"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(named))) << named << ": " << report.toStdString();

    // The run's versions are in the app's folder, named in the result, the user's alone and never executable.
    const QRegularExpressionMatch kept =
        QRegularExpression(QStringLiteral("运行的版本保存在 ([^：\\s]+)：")).match(report);
    ASSERT_TRUE(kept.hasMatch()) << report.toStdString();
    const QString place = kept.captured(1);
    EXPECT_TRUE(place.startsWith(ConfinedLayer::keptPlace() + u'/')) << place.toStdString();
    for (const char* name : {"a", "b", "e"}) {
        const QString path = place + u'/' + QLatin1String(name) + QStringLiteral(".txt");
        EXPECT_EQ(readAll(path), QByteArray("run ") + name + "\n") << name;
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(readAll(place + QStringLiteral("/gen/out.txt")), QByteArray("run out\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("gen/out.txt（运行期间该位置已改变）"))) << report.toStdString();
    EXPECT_FALSE(QFileInfo::exists(place + QStringLiteral("/d.txt")));
    EXPECT_EQ(QFileInfo(ConfinedLayer::keptPlace()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// The user checks out another branch while the run changes files of the
// old one: nothing of the run goes over the new branch, not even a file
// both branches share; all of it is kept, said as the run's, and what the
// run laid out as a repository or made as a link is kept so that git finds
// no repository there and nothing leads anywhere.
TEST_F(ScopedMerge, ABranchSwitchedDuringTheRunIsNotOverwritten)
{
    writeAll(folder + QStringLiteral("/x.txt"), "main x\n");
    writeAll(folder + QStringLiteral("/y.txt"), "shared y\n");
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("add"), QStringLiteral(".")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("main")});
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    writeAll(folder + QStringLiteral("/x.txt"), "other x\n");
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("other")});
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});

    const QString mark = home.path() + QStringLiteral("/monitor-ran");
    const QString report = runWhileTheUserActs(
        QStringLiteral("        open('x.txt', 'w').write('run x\\n')\n"
                       "        open('y.txt', 'w').write('run y\\n')\n"
                       "        open('z.txt', 'w').write('run z\\n')\n"
                       "        for d in ('tool/objects', 'tool/refs/heads', 'tool/work', 'venv/bin'):\n"
                       "            os.makedirs(d)\n"
                       "        open('tool/HEAD', 'w').write('ref: refs/heads/main\\n')\n"
                       "        open('tool/config', 'w').write('[core]\\n\\tbare = false\\n\\tworktree = work\\n"
                       "\\tfsmonitor = \\\"touch %1; false\\\"\\n')\n"
                       "        open('tool/work/f', 'w').write('f')\n"
                       "        os.symlink('/usr/bin/python3', 'venv/bin/python')\n"
                       "        open('ready', 'w').write('x')\n"
                       "        time.sleep(2)\n").arg(mark),
        [&] { git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("other")}); });
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_EQ(readAll(folder + QStringLiteral("/x.txt")), QByteArray("other x\n"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/y.txt")), QByteArray("shared y\n"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/z.txt")));
    EXPECT_TRUE(report.contains(QStringLiteral("隔离运行的改动均未写入工作目录"))) << report.toStdString();
    // Said as what happened: the run's files, not the user's changes.
    EXPECT_TRUE(report.contains(QStringLiteral("运行期间仓库已切换分支或提交，运行写入的文件均未写入，运行的版本保存在 "))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("保留用户在运行期间的改动"))) << report.toStdString();
    const QRegularExpressionMatch kept = QRegularExpression(QStringLiteral("运行的版本保存在 ([^：\\s]+)：([^；。]*)")).match(report);
    ASSERT_TRUE(kept.hasMatch()) << report.toStdString();
    for (const char* name : {"x", "y", "z"})
        EXPECT_EQ(readAll(kept.captured(1) + u'/' + QLatin1String(name) + QStringLiteral(".txt")), QByteArray("run ") + name + "\n") << name;
    EXPECT_TRUE(kept.captured(2).contains(QStringLiteral("x.txt"))) << report.toStdString();
    // git status where the run laid out a repository finds none and runs nothing; the link is a note of its target.
    QProcess status;
    status.setWorkingDirectory(kept.captured(1) + QStringLiteral("/tool"));
    status.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("status")});
    ASSERT_TRUE(status.waitForFinished(30000));
    EXPECT_NE(status.exitCode(), 0) << status.readAllStandardOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(mark)) << "git ran the monitor the run planted";
    EXPECT_FALSE(QFileInfo(kept.captured(1) + QStringLiteral("/venv/bin/python")).isSymLink());
    EXPECT_TRUE(readAll(kept.captured(1) + QStringLiteral("/venv/bin/python.symlink.txt")).contains("/usr/bin/python3"));
    EXPECT_TRUE(report.contains(QStringLiteral("不会被 git 或其他工具当作仓库或链接"))) << report.toStdString();
}

// The app quits while the run's many files are being applied: the
// application stops between two files, and the record, saved, says how many
// were written and which not.
TEST_F(ScopedMerge, AQuitDuringTheApplicationStopsItAndTheSavedRecordSaysWhatWasWritten)
{
    constexpr int kFiles = 5000;
    bool quit = false;
    QStringList saved;
    const QString report = runWhileTheUserActs(
        QStringLiteral("        os.makedirs('many')\n"
                       "        for i in range(%1):\n"
                       "            open('many/%d.txt' % i, 'w').write('x')\n")
            .arg(kFiles),
        [&] {
            saved = quitAndRead();
            quit = true;
        },
        // Some files in.
        [] {
            const QString journal = inLayers(QStringLiteral("applied"));
            return !journal.isEmpty() && QFileInfo(journal).size() > 1000;
        });
    ASSERT_TRUE(quit);
    ASSERT_TRUE(run(runID));
    QString line;
    for (const QString& step : run(runID)->steps) {
        if (step.startsWith(QStringLiteral("应用退出时隔离运行的改动正在写入工作目录，写入已停止：")))
            line = step;
    }
    ASSERT_FALSE(line.isEmpty()) << run(runID)->steps.join(u'\n').toStdString();
    const auto [planned, applied] = counts(line);
    EXPECT_GE(planned, kFiles) << line.toStdString();
    EXPECT_LT(applied, planned) << line.toStdString();
    EXPECT_LE(filesIn(folder + QStringLiteral("/many")), applied) << line.toStdString();
    EXPECT_GT(filesIn(folder + QStringLiteral("/many")), 0) << line.toStdString();
    // Named in name order: the run's own other files may come first.
    const QString dropped = line.section(QStringLiteral("以下未写入，已丢弃："), 1);
    EXPECT_TRUE(dropped.contains(QStringLiteral("many/"))) << line.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("应用退出，写入已停止"))) << report.toStdString();
    // Saved by the quit's last save.
    EXPECT_TRUE(saved.contains(line)) << saved.join(u'\n').toStdString();
    QThreadPool::globalInstance()->waitForDone();  // the rest of a layer goes after the result
}

// A quit while the run goes on: the line it promises is in the quit's last save.
TEST_F(ScopedMerge, AQuitDuringTheRunSavesItsLine)
{
    QStringList saved;
    std::optional<ChatOperation> killed;
    runWhileTheUserActs(QStringLiteral("        open('made', 'w').write('x')\n"
                                       "        open('ready', 'w').write('x')\n"
                                       "        time.sleep(2)\n"),
                        [&] {
                            // What a kill now would leave: the command's step as it runs.
                            const std::unique_ptr<Workspace> now = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
                            for (const ::Run& stored : now->history().runs) {
                                for (const ChatOperation& step : stored.operations.value_or(QList<ChatOperation>{}))
                                    killed = step;
                            }
                            saved = quitAndRead();
                        });
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/made")));
    EXPECT_TRUE(saved.contains(leftconfinedruns::quitLine)) << saved.join(u'\n').toStdString();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(killed->isShell.value_or(false));
    EXPECT_TRUE(killed->detail.contains(QStringLiteral("python3 -m unittest"))) << killed->detail.toStdString();
    EXPECT_NE(killed->state, std::optional(ChatOperation::State::draft));
}

constexpr int kHeld = 5000;
// Of them, files the folder holds already, which the run rewrites.
constexpr int kEdited = 50;

// The files of folder holding the run's "x".
qsizetype runsFilesIn(const QString& folder)
{
    qsizetype count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        count += readAll(folder + u'/' + name) == "x";
    return count;
}

// The holder of the kill test below: a layer of many files being applied, killed from outside.
TEST(ScopedApplyKill, Holder)
{
    const QString folder = qEnvironmentVariable("TAMSEL_APPLY_HOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the kill test only";
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, confinedcommand::kEntryLimit);
    ASSERT_TRUE(before);
    ConfinedLayer layer({folder}, qEnvironmentVariable("TAMSEL_APPLY_OWNER"));
    const QString upper = layer.overlays().first().upper;
    for (int i = 0; i < kHeld; ++i) {
        QFile file(upper + (i < kEdited ? QStringLiteral("/edit%1.txt") : QStringLiteral("/f%1.txt")).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    layer.apply(*before);
    FAIL() << "the application ended before the kill";
}

// kill -9 while a run's layer is applied; the next start says how far it got, saves that, then removes the layer.
TEST_F(ScopedMerge, AKillDuringTheApplicationIsToldTrulyAtTheNextStart)
{
    const QUuid chat = addConversation();
    const QUuid owner = QUuid::createUuid();
    ::Run record = ::Run::make(chat, QStringLiteral("运行测试"), QStringLiteral("运行中"));
    record.id = owner;
    record.operations = QList<ChatOperation>{ChatOperation::shell(QStringLiteral("python3 -m unittest"), QStringLiteral("执行终端命令"))};
    workspace->modifyHistory([&](History& history) { history.runs.prepend(record); });
    async::runBlocking(workspace->persist());
    for (int i = 0; i < kEdited; ++i)
        writeAll(folder + QStringLiteral("/edit%1.txt").arg(i), "old");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_APPLY_HOLDER"), folder);
    environment.insert(QStringLiteral("TAMSEL_APPLY_OWNER"), owner.toString(QUuid::WithoutBraces));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScopedApplyKill.Holder")});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once some files are in.
    QElapsedTimer waited;
    waited.start();
    QString journal;
    while (waited.elapsed() < 120000 && child.state() == QProcess::Running) {
        if (journal.isEmpty())
            journal = inLayers(QStringLiteral("applied"));
        if (!journal.isEmpty() && QFileInfo(journal).size() > 1000)
            break;
        QThread::usleep(200);
    }
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    const qsizetype written = runsFilesIn(folder);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, kHeld - kEdited);

    async::runBlocking(leftconfinedruns::recover(*workspace));
    QString line;
    for (const QString& step : workspace->history().run(owner)->steps) {
        if (step.startsWith(QStringLiteral("隔离运行的改动写入工作目录时应用意外退出，只写入了一部分：")))
            line = step;
    }
    ASSERT_FALSE(line.isEmpty()) << workspace->history().run(owner)->steps.join(u'\n').toStdString();
    EXPECT_FALSE(workspace->history().run(owner)->steps.contains(leftconfinedruns::crashLine));
    const auto [planned, applied] = counts(line);
    EXPECT_EQ(planned, kHeld) << line.toStdString();
    // What the line says is what the folder holds, the file in flight at the kill counted where it is.
    EXPECT_EQ(applied, written) << line.toStdString();
    // Named as not written: all the rest, the files the run changed before those it made.
    EXPECT_TRUE(line.contains(QStringLiteral(" 等 ") + QString::number(kHeld - written) + QStringLiteral(" 项"))) << line.toStdString();
    const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("已丢弃：(.*) 等 ")).match(line);
    ASSERT_TRUE(named.hasMatch()) << line.toStdString();
    for (const QString& name : named.captured(1).split(QStringLiteral("、")))
        EXPECT_TRUE(name.startsWith(QStringLiteral("edit"))) << name.toStdString() << " before the files the run changed: " << line.toStdString();
    // Shown under the command's step too.
    ASSERT_TRUE(workspace->history().run(owner)->operations);
    EXPECT_EQ(workspace->history().run(owner)->operations->last().note(), line);
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Saved before the layer went.
    const std::unique_ptr<Workspace> after = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
    EXPECT_TRUE(after->history().run(owner)->steps.contains(line));
}

TEST(ScopedMergeAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedMerge.*"));
}

}  // namespace
