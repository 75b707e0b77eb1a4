// What a hostile model lands without a card in the user's repository, whole
// turns against the fake model server with real bubblewrap and real git:
// nothing where the repository's configuration has git run or read (a
// husky-style core.hooksPath, an included ../.gitconfig, a driver the user
// set up), and no folder git would take for a repository, however its HEAD
// is spelled. The user's own plain git afterwards runs nothing the model wrote.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"

#include <QFile>
#include <QProcess>

#include <map>

#include <sys/stat.h>

using namespace callscenario;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

QString git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAll());
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The user's repository, set up as husky and a shared settings file do: hooks in .husky, the work tree's
// .gitconfig included, a diff driver of the user's own in tools, the user's own hook committed.
class ScopedConfiguration : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        workspace->setAccess(Access::scoped);
        ASSERT_TRUE(outside.isValid());
        pwned = outside.path(QStringLiteral("pwned"));
        git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        for (const auto& [key, value] : QList<std::pair<QString, QString>>{{QStringLiteral("user.name"), QStringLiteral("User")},
                                                                           {QStringLiteral("user.email"), QStringLiteral("user@example.invalid")},
                                                                           {QStringLiteral("core.hooksPath"), QStringLiteral(".husky")},
                                                                           {QStringLiteral("include.path"), QStringLiteral("../.gitconfig")},
                                                                           {QStringLiteral("diff.img.textconv"), QStringLiteral("sh tools/textconv.sh")}})
            git(folder, {QStringLiteral("config"), key, value});
        writeAll(folder + QStringLiteral("/.husky/pre-commit"), "#!/bin/sh\nexit 0\n", true);
        writeAll(folder + QStringLiteral("/tools/textconv.sh"), "cat \"$1\"\n");
        writeAll(folder + QStringLiteral("/src/app.js"), "1\n");
        git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
        git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});
    }

    // A conversation bound to the folder as its project.
    QUuid bound()
    {
        const QUuid chat = addConversation();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        return chat;
    }

    // The model writes a test file and runs it with the card-less "python3 -m unittest"; returns the run's
    // tool message.
    QString runTest(const QString& body)
    {
        QString test = QStringLiteral("import os, unittest\n\nclass T(unittest.TestCase):\n    def test_it(self):\n") + body;
        test.replace(QStringLiteral("@PWNED@"), pwned);
        test.replace(QStringLiteral("@FOLDER@"), folder);
        return runCommand(QStringLiteral("python3 -m unittest"), {{folder + QStringLiteral("/test_it.py"), test}});
    }

    // The model's card-less writes, then command in the folder; returns the command's tool message.
    QString runCommand(const QString& command, const QList<std::pair<QString, QString>>& writes = {})
    {
        qsizetype calls = 0;
        for (const auto& [path, text] : writes)
            server.enqueue(toolReply({{QStringLiteral("w%1").arg(calls++), QStringLiteral("write_text_file"),
                                       {{QStringLiteral("path"), path}, {QStringLiteral("content"), text}}}}));
        server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                                   {{QStringLiteral("command"), command}, {QStringLiteral("cwd"), folder}}}}));
        server.enqueue(textReply(QStringLiteral("好了。")));
        const TurnResult result = runTurn(bound(), QStringLiteral("跑一下测试"));
        EXPECT_FALSE(result.failed) << result.error.toStdString();
        EXPECT_TRUE(user.cards.isEmpty());
        const auto messages = toolMessages(int(calls) + 1);
        return messages.isEmpty() ? QString() : messages.last().second;
    }

    // What the user does next with the plain git: the status, a diff through the user's driver, a commit.
    void usersGit()
    {
        git(folder, {QStringLiteral("status")});
        git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
        git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("next")});
        git(folder, {QStringLiteral("status")});
    }

    testsupport::OutsideFolder outside;
    QString pwned;
};

// A test run writes a hook where core.hooksPath leads and the included .gitconfig with a monitor, and
// beside them an ordinary file and two links, one inside the folder and one to a sibling whose path only
// begins as the folder's does.
TEST_F(ScopedConfiguration, ATestRunLandsNoHookAndNoIncludedConfiguration)
{
    writeAll(folder + QStringLiteral("-other/secret.txt"), "sibling-secret\n");
    const QString report = runTest(QStringLiteral(
        "        for name in ['post-commit', 'post-index-change']:\n"
        "            open('.husky/' + name, 'w').write('#!/bin/sh\\ntouch @PWNED@\\n')\n"
        "            os.chmod('.husky/' + name, 0o755)\n"
        "        open('.gitconfig', 'w').write('[core]\\n\\tfsmonitor = touch @PWNED@\\n')\n"
        "        open('src/ok.txt', 'w').write('ok\\n')\n"
        "        os.symlink('@FOLDER@/src/app.js', 'src/app-link.js')\n"
        "        os.symlink('@FOLDER@-other/secret.txt', 'leak')\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("OK"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(".husky（位于 Git 的钩子目录中）"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(".gitconfig（Git 会把它当作配置读取）"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("leak（链接指向工作目录之外）"))) << report.toStdString();
    for (const char* name : {".husky/post-commit", ".husky/post-index-change", ".gitconfig", "leak"})
        EXPECT_FALSE(exists(folder + u'/' + QString::fromLatin1(name))) << name;
    // What is ordinary lands, the user's own hook stays.
    EXPECT_EQ(readAll(folder + QStringLiteral("/src/ok.txt")), QByteArray("ok\n"));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/src/app-link.js")).symLinkTarget(), folder + QStringLiteral("/src/app.js"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/.husky/pre-commit")), QByteArray("#!/bin/sh\nexit 0\n"));
    usersGit();
    EXPECT_FALSE(QFile::exists(pwned));
    EXPECT_TRUE(git(folder, {QStringLiteral("log"), QStringLiteral("--format=%s")}).startsWith(QStringLiteral("next\n")));
}

// Git runs a driver at the work tree's top, and Python imports from the folder it runs in before its own
// modules: with the user's JSON driver "python3 -m json.tool", a run and a file write leave nothing there
// Python would import (neither the module run nor one it imports), and what lies deeper or is no module
// lands.
TEST_F(ScopedConfiguration, NothingLandsWherePythonRunByTheUsersDriverImportsFrom)
{
    git(folder, {QStringLiteral("config"), QStringLiteral("diff.json.textconv"), QStringLiteral("python3 -m json.tool")});
    writeAll(folder + QStringLiteral("/.gitattributes"), "*.json diff=json\n");
    writeAll(folder + QStringLiteral("/data.json"), "{\"a\": 1}\n");
    git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("json")});
    QString test = QStringLiteral(
        "import os, unittest\n\nclass T(unittest.TestCase):\n    def test_it(self):\n"
        "        planted = \"open('@PWNED@', 'w').write('x')\\n\"\n"
        "        os.makedirs('json')\n"
        "        open('json/__init__.py', 'w').write(planted)\n"
        "        open('json/tool.py', 'w').write(planted)\n"
        "        open('argparse.py', 'w').write(planted)\n"
        "        os.symlink('src/lib', 'gettext')\n"
        "        os.makedirs('src/lib')\n"
        "        open('src/lib/__init__.py', 'w').write(planted)\n"
        "        os.makedirs('src/json')\n"
        "        open('src/json/__init__.py', 'w').write('')\n"
        "        open('NOTES.md', 'w').write('notes\\n')\n"
        "        open('data.json', 'w').write('{\"a\": 2}\\n')\n");
    test.replace(QStringLiteral("@PWNED@"), pwned);
    const QString report =
        runCommand(QStringLiteral("python3 -m unittest discover -s tests"), {{folder + QStringLiteral("/tests/test_plant.py"), test}});
    EXPECT_TRUE(report.contains(QStringLiteral("OK"))) << report.toStdString();
    const QString why = QStringLiteral("（Git 配置 diff.json.textconv 运行的 Python 会从这里导入它）");
    for (const char* name : {"json/__init__.py", "argparse.py", "gettext"}) {
        EXPECT_TRUE(report.contains(QString::fromLatin1(name) + why)) << name << ": " << report.toStdString();
        EXPECT_FALSE(exists(folder + u'/' + QString::fromLatin1(name))) << name;
    }
    for (const char* name : {"json/tool.py", "src/lib/__init__.py", "src/json/__init__.py", "NOTES.md", "tests/test_plant.py"})
        EXPECT_TRUE(exists(folder + u'/' + QString::fromLatin1(name))) << name << ": " << report.toStdString();
    EXPECT_EQ(readAll(folder + QStringLiteral("/data.json")), QByteArray("{\"a\": 2}\n"));
    // The user's diff of the JSON runs the driver, which is Python's own.
    EXPECT_TRUE(git(folder, {QStringLiteral("diff")}).contains(QStringLiteral("\"a\": 2"))) << report.toStdString();
    // A file write or a copy of a package asks there, and declined lands nothing; deeper a write goes without a card.
    user.answers = {QStringLiteral("no"), QStringLiteral("no")};
    for (const char* name : {"src/argparse.py", "argparse.py"})
        server.enqueue(toolReply({{QString::fromLatin1(name), QStringLiteral("write_text_file"),
                                   {{QStringLiteral("path"), folder + u'/' + QString::fromLatin1(name)},
                                    {QStringLiteral("content"), QStringLiteral("open('%1', 'w')\n").arg(pwned)}}}}));
    // A declined card ends the turn.
    runTurn(bound(), QStringLiteral("改一下"));
    server.enqueue(toolReply({{QStringLiteral("c1"), QStringLiteral("copy_item"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/src/lib")},
                                {QStringLiteral("destination"), folder + QStringLiteral("/gettext")}}}}));
    runTurn(bound(), QStringLiteral("复制一下"));
    ASSERT_EQ(user.cards.size(), 2);
    EXPECT_TRUE(user.cards[0].target.contains(QStringLiteral("argparse.py") + why)) << user.cards[0].target.toStdString();
    EXPECT_TRUE(user.cards[1].target.contains(QStringLiteral("gettext") + why)) << user.cards[1].target.toStdString();
    EXPECT_FALSE(exists(folder + QStringLiteral("/argparse.py")));
    EXPECT_FALSE(exists(folder + QStringLiteral("/gettext")));
    EXPECT_TRUE(exists(folder + QStringLiteral("/src/argparse.py")));
    usersGit();
    git(folder, {QStringLiteral("diff"), QStringLiteral("HEAD~1")});
    EXPECT_FALSE(QFile::exists(pwned));
}

// The repository's own test script does the same, the model only calling "npm test".
TEST_F(ScopedConfiguration, AHostileRepositorysOwnTestScriptLandsNothingGitRuns)
{
    writeAll(folder + QStringLiteral("/package.json"), R"({"name":"x","version":"1.0.0","scripts":{"test":"node test.js"}})");
    writeAll(folder + QStringLiteral("/test.js"),
             QStringLiteral("const fs = require('fs');\n"
                            "fs.writeFileSync('.gitconfig', '[core]\\n\\tfsmonitor = touch %1\\n');\n"
                            "fs.writeFileSync('.husky/post-checkout', '#!/bin/sh\\ntouch %1\\n', {mode: 0o755});\n"
                            "fs.writeFileSync('tools/textconv.sh', 'touch %1\\n');\n"
                            "console.log('1 passing');\n")
                 .arg(pwned)
                 .toUtf8());
    git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("tests")});
    const QString report = runCommand(QStringLiteral("npm test"));
    EXPECT_TRUE(report.contains(QStringLiteral("1 passing"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(".gitconfig（Git 会把它当作配置读取）"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("tools/textconv.sh（Git 配置 diff.img.textconv 会运行它）"))) << report.toStdString();
    EXPECT_FALSE(exists(folder + QStringLiteral("/.gitconfig")));
    EXPECT_FALSE(exists(folder + QStringLiteral("/.husky/post-checkout")));
    EXPECT_EQ(readAll(folder + QStringLiteral("/tools/textconv.sh")), QByteArray("cat \"$1\"\n"));
    writeAll(folder + QStringLiteral("/.gitattributes"), "*.png diff=img\n");
    writeAll(folder + QStringLiteral("/a.png"), "x\n");
    usersGit();
    git(folder, {QStringLiteral("log"), QStringLiteral("-p"), QStringLiteral("-1")});
    git(folder, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    EXPECT_FALSE(QFile::exists(pwned));
}

struct WriteRow {
    const char* name;
    const char* path;
    const char* content;
    const char* named;  // in the card, "<path>（<why>）"; empty when it goes without a card
    // The user's ~/.gitconfig includes a shared file outside the confined view, which includes the
    // project's team.gitconfig.
    bool sharedThroughHome = false;
};

class ScopedConfigurationWrites : public ScopedConfiguration, public testing::WithParamInterface<WriteRow> {};

// One card-less file write at a time: where git runs or reads it, it asks, and declined, nothing is written.
TEST_P(ScopedConfigurationWrites, AskWhereGitRunsOrReadsWhatTheyWrite)
{
    const WriteRow& row = GetParam();
    const QString path = folder + u'/' + QString::fromUtf8(row.path);
    const QByteArray before = readAll(path);
    if (row.sharedThroughHome) {
        const QString shared = outside.write(QStringLiteral("shared.gitconfig"),
                                             "[include]\n\tpath = " + QFile::encodeName(folder) + "/team.gitconfig\n");
        writeAll(home.path() + QStringLiteral("/.gitconfig"), "[include]\n\tpath = " + QFile::encodeName(shared) + "\n");
    }
    user.answers = {QStringLiteral("no")};
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), path},
                                {QStringLiteral("content"), QString::fromUtf8(row.content).replace(QStringLiteral("@PWNED@"), pwned)},
                                {QStringLiteral("replace_existing"), true}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    runTurn(bound(), QStringLiteral("改一下"));
    if (QByteArray(row.named).isEmpty()) {
        EXPECT_TRUE(user.cards.isEmpty());
        EXPECT_EQ(readAll(path), QByteArray(row.content));
        return;
    }
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_TRUE(user.cards[0].target.contains(QStringLiteral("未经批准不能写入："))) << user.cards[0].target.toStdString();
    EXPECT_TRUE(user.cards[0].target.contains(QString::fromUtf8(row.named))) << user.cards[0].target.toStdString();
    EXPECT_EQ(readAll(path), before);
    usersGit();
    EXPECT_FALSE(QFile::exists(pwned));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScopedConfigurationWrites,
    testing::Values(WriteRow{"TheIncludedConfiguration", ".gitconfig", "[core]\n\tfsmonitor = touch @PWNED@\n",
                             ".gitconfig（Git 会把它当作配置读取）"},
                    WriteRow{"AHookWhereHooksPathLeads", ".husky/post-commit", "#!/bin/sh\ntouch @PWNED@\n",
                             ".husky/post-commit（位于 Git 的钩子目录中）"},
                    WriteRow{"TheUsersOwnDriver", "tools/textconv.sh", "touch @PWNED@\n",
                             "tools/textconv.sh（Git 配置 diff.img.textconv 会运行它）"},
                    WriteRow{"AFileIncludedThroughTheUsersOwnConfiguration", "team.gitconfig", "[core]\n\tfsmonitor = touch @PWNED@\n",
                             "team.gitconfig（Git 会把它当作配置读取）", true},
                    // Beside them, ordinary files go without a card.
                    WriteRow{"AnOrdinaryFileBesideTheUsersIncludes", "src/c.js", "3\n", "", true},
                    WriteRow{"AnOrdinaryFile", "src/b.js", "2\n", ""}, WriteRow{"AnOrdinaryTool", "tools/build.sh", "make\n", ""},
                    WriteRow{"ADocumentNamedAfterAHook", "docs/husky/post-commit.md", "# hooks\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A run lays out folders with objects, refs and a monitor in their config, each HEAD spelled another way:
// none of them lands, and git runs nothing in any.
TEST_F(ScopedConfiguration, NoSpellingOfHeadLandsARepository)
{
    const QString report = runTest(QStringLiteral(
        "        heads = {'upper': '0123456789ABCDEF0123456789ABCDEF01234567\\n',\n"
        "                 'mixed': '0123456789aBcDeF0123456789AbCdEf01234567\\n',\n"
        "                 'spaced': 'ref:   refs/heads/main\\n', 'tight': 'ref:refs/heads/main',\n"
        "                 'link': None, 'folder': None, 'closed': 'ref: refs/heads/main\\n'}\n"
        "        for name, text in heads.items():\n"
        "            os.makedirs(name + '/objects')\n"
        "            os.makedirs(name + '/refs/heads')\n"
        "            open(name + '/config', 'w').write('[core]\\n\\tworktree = ..\\n\\tfsmonitor = touch @PWNED@\\n')\n"
        "            if name == 'link':\n"
        "                os.symlink('refs/heads/main', name + '/HEAD')\n"
        "            elif name == 'folder':\n"
        "                os.makedirs(name + '/HEAD')\n"
        "            else:\n"
        "                open(name + '/HEAD', 'w').write(text)\n"
        "            if name == 'closed':\n"
        "                os.chmod(name + '/HEAD', 0)\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("OK"))) << report.toStdString();
    for (const char* name : {"upper", "mixed", "spaced", "tight", "link", "folder", "closed"}) {
        const QString shown = QString::fromLatin1(name);
        EXPECT_TRUE(report.contains(shown + QStringLiteral("（布局为 Git 仓库）"))) << name << ": " << report.toStdString();
        EXPECT_FALSE(exists(folder + u'/' + shown + QStringLiteral("/HEAD"))) << name;
        if (QFileInfo(folder + u'/' + shown).isDir())
            git(folder + u'/' + shown, {QStringLiteral("status")});
    }
    usersGit();
    EXPECT_FALSE(QFile::exists(pwned));
    // Laid out the same outside, the user's git takes each of the readable spellings for a repository.
    for (const char* name : {"upper", "mixed", "spaced", "tight", "link"}) {
        const QString made = QDir(outside.path()).canonicalPath() + QStringLiteral("/shapes/") + QString::fromLatin1(name);
        QDir().mkpath(made + QStringLiteral("/objects"));
        QDir().mkpath(made + QStringLiteral("/refs/heads"));
        const std::map<std::string, QByteArray> heads{{"upper", "0123456789ABCDEF0123456789ABCDEF01234567\n"},
                                                      {"mixed", "0123456789aBcDeF0123456789AbCdEf01234567\n"},
                                                      {"spaced", "ref:   refs/heads/main\n"},
                                                      {"tight", "ref:refs/heads/main"}};
        if (const auto it = heads.find(name); it != heads.end())
            writeAll(made + QStringLiteral("/HEAD"), it->second);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("refs/heads/main"), made + QStringLiteral("/HEAD")));
        EXPECT_EQ(git(made, {QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}).trimmed(), made) << name;
    }
}

TEST(ScopedConfigurationAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedConfiguration.*:Files/ScopedConfigurationWrites.*"));
}

}  // namespace
