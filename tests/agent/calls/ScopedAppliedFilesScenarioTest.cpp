// What a card-less run's layer writes into the working folder, whole turns
// against the fake model server with real bubblewrap: each file it made,
// changed or removed is among the turn's changed files (what the inspector
// and the review read), with its line counts, as a file tool's write is,
// whether run_command or a project action ran it; the folders it made or
// removed are steps of their own; past the first ones one step counts the
// rest; and a quit during the apply keeps them.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "store/AppliedFileSteps.h"
#include "support/LoadedWorkspace.h"
#include "support/OrdinaryUser.h"
#include "tools/LeftConfinedRuns.h"
#include "trace/TurnChangedFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <QScopeGuard>
#include <QTimer>

#include <unistd.h>

using namespace callscenario;

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file of the turn's changed files as expected.
struct Listed {
    const char* path;
    bool isNew;
    qint64 added;
    qint64 removed;
};

// The entries the run's steps name: a step per file or folder, and what the step counting the rest counts.
struct Entries {
    qsizetype listed = 0;
    qsizetype unlisted = 0;
    qsizetype counting = 0;  // steps counting the rest
};

Entries entriesOf(const QList<ChatOperation>& steps)
{
    static const QStringList titles{QStringLiteral("命令写入了文件"), QStringLiteral("命令删除了文件"), QStringLiteral("命令创建了文件夹"),
                                    QStringLiteral("命令删除了文件夹")};
    static const QRegularExpression rest(QStringLiteral("^命令另写入了 (\\d+) 项改动，未逐一列出$"));
    Entries entries;
    for (const ChatOperation& step : steps) {
        if (step.isShell == true)
            continue;
        if (titles.contains(step.title)) {
            ++entries.listed;
        } else if (const QRegularExpressionMatch match = rest.match(step.title); match.hasMatch()) {
            entries.unlisted += match.captured(1).toLongLong();
            ++entries.counting;
            EXPECT_FALSE(step.codePreview) << step.title.toStdString();
        }
    }
    return entries;
}

// The test file the model writes: one test method with body as its lines.
QString testFile(const QString& body)
{
    return QStringLiteral("import os, shutil, unittest\n\nclass T(unittest.TestCase):\n    def test_run(self):\n") + body;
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

    // Each of rows among files, with its counts; none of the paths of absent.
    void expectListed(const QList<TurnChangedFile>& files, const QList<Listed>& rows, const QStringList& absent = {})
    {
        QStringList listed;
        for (const TurnChangedFile& file : files)
            listed.append(file.item.url ? file.item.url->toLocalFile() : file.item.filePath);
        for (const Listed& row : rows) {
            const QString path = folder + u'/' + QLatin1String(row.path);
            const auto found = std::find_if(files.begin(), files.end(), [&](const TurnChangedFile& file) {
                return file.item.url && file.item.url->toLocalFile() == path;
            });
            ASSERT_NE(found, files.end()) << row.path << " not in " << listed.join(u' ').toStdString();
            EXPECT_EQ(found->isNew, row.isNew) << row.path;
            EXPECT_EQ(found->added, row.added) << row.path;
            EXPECT_EQ(found->removed, row.removed) << row.path;
        }
        for (const QString& path : absent)
            EXPECT_FALSE(listed.contains(folder + u'/' + path)) << path.toStdString();
    }

    // The titles of the run's steps that name path (relative), in order.
    QStringList stepsNaming(const QList<ChatOperation>& steps, const QString& relative) const
    {
        QStringList titles;
        for (const ChatOperation& step : steps) {
            if (step.detail == folder + u'/' + relative)
                titles.append(step.title);
        }
        return titles;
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
    // A file's step or the step of a folder it made.
    EXPECT_TRUE((QStringList{QStringLiteral("命令写入了文件"), QStringLiteral("命令删除了文件"), QStringLiteral("命令创建了文件夹")}.contains(
        (command + 1)->title)))
        << (command + 1)->title.toStdString();
    QStringList outputs;
    for (const OutputFile& file : workspace->history().files) {
        if (file.runID == runID)
            outputs.append(file.url.localPath());
    }
    for (const char* made : {"a.txt", "gen/b.txt"})
        EXPECT_TRUE(outputs.contains(folder + u'/' + QLatin1String(made))) << made << ": " << outputs.join(u' ').toStdString();
}

// The project's test action runs card-less through the layer too: what it wrote is listed as run_command's is.
TEST_F(ScopedAppliedFiles, AProjectActionsWritesAreAmongTheTurnsChangedFiles)
{
    writeAll(folder + QStringLiteral("/a.txt"), "one\ntwo\n");
    writeAll(folder + QStringLiteral("/c.txt"), "gone\n");
    writeAll(folder + QStringLiteral("/test_run.py"),
             testFile(QStringLiteral("        open('a.txt', 'w').write('one\\nTWO\\nthree\\n')\n"
                                     "        os.remove('c.txt')\n"
                                     "        os.makedirs('gen')\n"
                                     "        open('gen/b.txt', 'w').write('b1\\nb2\\n')\n")).toUtf8());
    server.enqueue(toolReply({{QStringLiteral("t1"), QStringLiteral("test_project"), {}}}));
    server.enqueue(textReply(QStringLiteral("测试通过。")));
    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("运行测试"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    ASSERT_EQ(QFile(folder + QStringLiteral("/gen/b.txt")).size(), 6);

    const ::Run* done = run(runID);
    ASSERT_TRUE(done && done->operations);
    expectListed(turnchangedfiles::from(*done->operations, QUrl::fromLocalFile(folder)),
                 {{"a.txt", false, 2, 1}, {"c.txt", false, 0, 1}, {"gen/b.txt", true, 2, 0}}, {QStringLiteral("test_run.py")});
    // After the action's step.
    const QList<ChatOperation>& steps = *done->operations;
    const auto action = std::find_if(steps.begin(), steps.end(), [](const ChatOperation& step) { return step.isShell == true; });
    ASSERT_NE(action, steps.end());
    ASSERT_GT(steps.end() - action, 1);
    EXPECT_EQ(stepsNaming(steps, QStringLiteral("gen")), QStringList{QStringLiteral("命令创建了文件夹")});
    EXPECT_LT(action - steps.begin(), std::find_if(steps.begin(), steps.end(), [&](const ChatOperation& step) {
                                          return step.detail == folder + QStringLiteral("/a.txt");
                                      }) - steps.begin());
}

// Folders the run made or removed: a removed folder's files are listed as
// removed, with their lines; each folder is a step of its own, after the files
// it held, and no changed file. old is removed whole, keep is removed and made
// again, f is a file that becomes a folder, empty/inner a new empty tree.
TEST_F(ScopedAppliedFiles, FoldersTheRunMadeOrRemovedAreNamedAndTheirFilesListed)
{
    writeAll(folder + QStringLiteral("/old/x.txt"), "x1\nx2\n");
    writeAll(folder + QStringLiteral("/old/sub/y.txt"), "y\n");
    writeAll(folder + QStringLiteral("/keep/gone.txt"), "g1\ng2\ng3\n");
    writeAll(folder + QStringLiteral("/f"), "f\n");
    writeAll(folder + QStringLiteral("/test_run.py"),
             testFile(QStringLiteral("        shutil.rmtree('old')\n"
                                     "        shutil.rmtree('keep')\n"
                                     "        os.makedirs('keep')\n"
                                     "        open('keep/new.txt', 'w').write('n\\n')\n"
                                     "        os.remove('f')\n"
                                     "        os.makedirs('f')\n"
                                     "        open('f/in.txt', 'w').write('i\\n')\n"
                                     "        os.makedirs('empty/inner')\n")).toUtf8());
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("整理目录"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old")));
    ASSERT_TRUE(QFileInfo(folder + QStringLiteral("/empty/inner")).isDir());

    const ::Run* done = run(runID);
    ASSERT_TRUE(done && done->operations);
    const QList<ChatOperation>& steps = *done->operations;
    expectListed(turnchangedfiles::from(steps, QUrl::fromLocalFile(folder)),
                 {{"old/x.txt", false, 0, 2}, {"old/sub/y.txt", false, 0, 1}, {"keep/gone.txt", false, 0, 3},
                  {"keep/new.txt", true, 1, 0}, {"f", false, 0, 1}, {"f/in.txt", true, 1, 0}},
                 {QStringLiteral("old"), QStringLiteral("old/sub"), QStringLiteral("keep"), QStringLiteral("empty"),
                  QStringLiteral("empty/inner")});
    struct Folder {
        const char* path;
        QStringList titles;
    };
    const QString made = QStringLiteral("命令创建了文件夹");
    const QString removed = QStringLiteral("命令删除了文件夹");
    const Folder folders[] = {
        {"old", {removed}}, {"old/sub", {removed}}, {"empty", {made}}, {"empty/inner", {made}},
        {"f", {QStringLiteral("命令删除了文件"), made}},
    };
    for (const Folder& one : folders)
        EXPECT_EQ(stepsNaming(steps, QLatin1String(one.path)), one.titles) << one.path;
    // A folder's step comes after the files it held.
    const auto at = [&](const QString& relative) {
        return std::find_if(steps.begin(), steps.end(), [&](const ChatOperation& step) { return step.detail == folder + u'/' + relative; }) -
               steps.begin();
    };
    EXPECT_LT(at(QStringLiteral("old/sub/y.txt")), at(QStringLiteral("old/sub")));
    EXPECT_LT(at(QStringLiteral("old/x.txt")), at(QStringLiteral("old")));
    EXPECT_LT(at(QStringLiteral("old/sub")), at(QStringLiteral("old")));
}

// The app quits while the run's files are applied: the quit's last save holds
// the command's step and, after it, a step for each file already written, and
// the run going on afterwards adds none twice.
TEST_F(ScopedAppliedFiles, AQuitDuringTheApplyKeepsTheFilesAlreadyWritten)
{
    constexpr int kFiles = 4000;
    writeAll(folder + QStringLiteral("/test_run.py"),
             testFile(QStringLiteral("        os.makedirs('many')\n"
                                     "        for i in range(%1):\n"
                                     "            open('many/%d.txt' % i, 'w').write('x\\n')\n")
                          .arg(kFiles))
                 .toUtf8());
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    // Some files in: the application's journal beside the run's first layer has grown.
    const auto applying = [] {
        const QDir place(ConfinedLayer::place());
        for (const QString& one : place.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QFileInfo journal(place.filePath(one) + QStringLiteral("/0/applied"));
            if (journal.isFile() && journal.size() > 1000)
                return true;
        }
        return false;
    };
    std::optional<QList<ChatOperation>> saved;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (saved || !applying())
            return;
        leftconfinedruns::dropAtQuit(*workspace);
        workspace->flushNow();
        const std::unique_ptr<Workspace> after = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        for (const ::Run& stored : after->history().runs) {
            if (stored.operations && !stored.operations->isEmpty())
                saved = *stored.operations;
        }
        if (!saved)
            saved = QList<ChatOperation>{};
    });
    poll.start();
    QUuid runID;
    runTurn(addConversation(), QStringLiteral("生成文件"), &runID);
    poll.stop();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(saved) << "the apply ended before the quit";

    const qsizetype written = QDir(folder + QStringLiteral("/many")).entryList(QDir::Files).size();
    ASSERT_GT(written, 0);
    ASSERT_LT(written, kFiles);
    const auto command = std::find_if(saved->begin(), saved->end(), [](const ChatOperation& step) { return step.isShell == true; });
    ASSERT_NE(command, saved->end());
    const QList<TurnChangedFile> files = turnchangedfiles::from(*saved, QUrl::fromLocalFile(folder));
    qsizetype many = 0;
    for (const TurnChangedFile& file : files) {
        if (file.item.url && file.item.url->toLocalFile().startsWith(folder + QStringLiteral("/many/")))
            ++many;
    }
    // Each entry written is listed or counted: the files, the folder and the interpreter's cache.
    const QDir cache(folder + QStringLiteral("/__pycache__"));
    const qsizetype others = 1 + (cache.exists() ? 1 + cache.entryList(QDir::Files).size() : 0);
    const Entries savedEntries = entriesOf(*saved);
    EXPECT_EQ(savedEntries.listed + savedEntries.unlisted, written + others);
    EXPECT_LE(many, written);
    EXPECT_LE(savedEntries.listed, appliedfilesteps::kListed);
    EXPECT_LE(savedEntries.counting, 1);
    EXPECT_EQ(stepsNaming(*saved, QStringLiteral("many")), QStringList{QStringLiteral("命令创建了文件夹")});
    // All after the command's step.
    EXPECT_EQ(std::count_if(saved->begin(), command, [](const ChatOperation& step) { return step.codePreview.has_value(); }), 0);

    // The run that went on here (a quit ends the app instead) records each file once.
    ASSERT_TRUE(run(runID) && run(runID)->operations);
    const Entries recorded = entriesOf(*run(runID)->operations);
    EXPECT_EQ(recorded.listed + recorded.unlisted, written + others);
    EXPECT_LE(recorded.counting, 1);
}

// A run writing a thousand files (a build's output, say): the first entries
// are listed, files and folder alike, and one step without preview counts the
// rest; only the listed files are the run's output records.
TEST_F(ScopedAppliedFiles, ARunWritingManyFilesListsTheFirstAndCountsTheRest)
{
    constexpr int kFiles = 1000;
    // Five files of the user's among them, which the run changes.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/out")));
    QStringList edited;
    for (int i = 0; i < 5; ++i) {
        edited << folder + QStringLiteral("/out/mine-%1.txt").arg(i);
        writeAll(edited.last(), "mine\n");
    }
    writeAll(folder + QStringLiteral("/test_run.py"),
             testFile(QStringLiteral("        for i in range(%1):\n"
                                     "            with open('out/%d.txt' % i, 'w') as f:\n"
                                     "                f.write('x\\n')\n"
                                     "        for i in range(5):\n"
                                     "            with open('out/mine-%d.txt' % i, 'a') as f:\n"
                                     "                f.write('more\\n')\n")
                          .arg(kFiles))
                 .toUtf8());
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("生成文件"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    const ::Run* done = run(runID);
    ASSERT_TRUE(done && done->operations);
    ASSERT_EQ(QDir(folder + QStringLiteral("/out")).entryList(QDir::Files).size(), kFiles + 5);

    const QList<ChatOperation>& steps = *done->operations;
    // The folder, its files and the interpreter's cache.
    const QDir cache(folder + QStringLiteral("/__pycache__"));
    const qsizetype total = kFiles + 5 + (cache.exists() ? 1 + cache.entryList(QDir::Files).size() : 0);
    const Entries entries = entriesOf(steps);
    EXPECT_EQ(entries.listed, appliedfilesteps::kListed);
    EXPECT_EQ(entries.counting, 1);
    EXPECT_EQ(entries.unlisted, total - appliedfilesteps::kListed);
    // The counting step is the last of them, after the command's step.
    const auto command = std::find_if(steps.begin(), steps.end(), [](const ChatOperation& step) { return step.isShell == true; });
    ASSERT_NE(command, steps.end());
    ASSERT_GT(steps.end() - command, appliedfilesteps::kListed + 1);
    EXPECT_EQ((command + appliedfilesteps::kListed + 1)->title,
              QStringLiteral("命令另写入了 %1 项改动，未逐一列出").arg(total - appliedfilesteps::kListed));
    // The command's result still says how many were applied.
    ASSERT_EQ(server.requests().size(), 2);
    const QList<QPair<QString, QString>> results = toolMessages(1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().second.contains(QStringLiteral("隔离运行的 %1 项改动已写入工作目录").arg(total)))
        << results.first().second.toStdString();

    // The user's files the run changed are listed whatever the order of the new ones.
    for (const QString& path : edited)
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const ChatOperation& step) { return step.detail == path; }))
            << path.toStdString();

    // The listed steps read as a listing: the user's files first, then the new
    // ones from the first by name, numbers by their value.
    const QString out = folder + QStringLiteral("/out/");
    QStringList order;
    for (auto step = command + 1; step != command + 1 + appliedfilesteps::kListed; ++step)
        if (step->detail.startsWith(out))
            order << step->detail.mid(out.size());
    QStringList expected{QStringLiteral("mine-0.txt"), QStringLiteral("mine-1.txt"), QStringLiteral("mine-2.txt"),
                         QStringLiteral("mine-3.txt"), QStringLiteral("mine-4.txt")};
    for (qsizetype i = 0; expected.size() < order.size(); ++i)
        expected << QStringLiteral("%1.txt").arg(i);
    EXPECT_EQ(order, expected);

    // Only the listed files are changed files and output records.
    const qsizetype listedFiles = std::count_if(steps.begin(), steps.end(), [&](const ChatOperation& step) { return step.detail.startsWith(out); });
    EXPECT_GE(listedFiles, appliedfilesteps::kListed - (total - kFiles));
    qsizetype changed = 0;
    for (const TurnChangedFile& file : turnchangedfiles::from(steps, QUrl::fromLocalFile(folder)))
        changed += file.item.url && file.item.url->toLocalFile().startsWith(out) ? 1 : 0;
    EXPECT_EQ(changed, listedFiles);
    qsizetype outputs = 0;
    for (const OutputFile& file : workspace->history().files)
        outputs += file.runID == runID && file.url.localPath().startsWith(out) ? 1 : 0;
    EXPECT_EQ(outputs, listedFiles);
}

// A run that writes names that are not UTF-8: each is its own changed file, named escaped, and none is an
// output the user opens by a name that is not its own.
TEST_F(ScopedAppliedFiles, NamesThatAreNotUtf8AreEachTheirOwnChangedFile)
{
    const QString test = testFile(QStringLiteral(
        "        for name, text in ((b'a\\xff.txt', b'ff\\n'), (b'a\\xfe.txt', b'fe\\n'), (b'caf\\xe9.txt', b'latin\\n'),\n"
        "                           ('caf\\u00e9.txt'.encode(), b'utf\\n')):\n"
        "            open(name, 'wb').write(text)\n"));
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/test_run.py")}, {QStringLiteral("content"), test}}}}));
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("写几个文件"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    const QByteArray top = QFile::encodeName(folder);
    const char* const raw[] = {"/a\xff.txt", "/a\xfe.txt", "/caf\xe9.txt"};
    // The toolkit's removal of the test's folder goes by decoded names, which these have none of.
    const auto removeRaw = qScopeGuard([&] {
        for (const char* name : raw)
            ::unlink((top + name).constData());
    });
    for (const char* name : raw)
        ASSERT_EQ(::access((top + name).constData(), F_OK), 0) << "applied as the run named it";

    const ::Run* done = run(runID);
    ASSERT_TRUE(done && done->operations);
    QStringList names;
    for (const TurnChangedFile& file : turnchangedfiles::from(*done->operations, QUrl::fromLocalFile(folder))) {
        if (!file.item.filePath.contains(QStringLiteral("__pycache__")))
            names.append(file.item.preview.fileName);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a\\xfe.txt"), QStringLiteral("a\\xff.txt"), QStringLiteral("caf\\xe9.txt"),
                                  QStringLiteral("café.txt"), QStringLiteral("test_run.py")}));
    QStringList outputs;
    for (const OutputFile& file : workspace->history().files) {
        if (file.runID == runID && !file.url.localPath().contains(QStringLiteral("__pycache__")))
            outputs.append(file.url.localPath().mid(folder.size() + 1));
    }
    outputs.sort();
    EXPECT_EQ(outputs, (QStringList{QStringLiteral("café.txt"), QStringLiteral("test_run.py")}));
}

TEST(ScopedAppliedFilesAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedAppliedFiles.*"));
}

}  // namespace
