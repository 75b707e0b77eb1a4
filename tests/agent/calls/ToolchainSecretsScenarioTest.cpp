// A hostile model in the scoped mode reads through the PATH folders a
// card-less run is shown: home toolchains (nvm, pyenv, rustup/cargo, go) with
// the registry and index credentials they keep, the user's own scripts, a
// folder holding the working folder and its sibling project, folders holding
// other bound projects, and as root the machine's shadow files. The toolchains still run; no secret goes back to
// the model; what was left out is named with why.
#include "CallScenario.h"

#include "platform/CommandSandbox.h"
#include "projects/ConfinedCommand.h"
#include "support/OrdinaryUser.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using namespace callscenario;

namespace {

constexpr auto kFixtureVariable = "TAMSEL_TEST_TOOLCHAIN_FIXTURE";

void writeAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

const QFileDevice::Permissions kProgram = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// What the fixture holds, each file with a secret only the run must not read.
const QList<std::pair<const char*, const char*>> kSecrets{
    {"me/.nvm/versions/node/v20/etc/npmrc", "//registry.npmjs.org/:_authToken=npm_NVMGLOBAL_SECRET\n"},
    {"me/.nvm/versions/node/v20/.yarnrc.yml", "npmAuthToken: YARN_SECRET_TOKEN\n"},
    {"me/.pyenv/versions/3.12/pip.conf", "[global]\nindex-url = https://user:PIP_INDEX_SECRET@pypi.example/simple\n"},
    {"me/.pyenv/.pypirc", "[pypi]\npassword = PYPIRC_SECRET\n"},
    {"me/.local/bin/deploy", "#!/bin/sh\nTOKEN=LOCALBIN_SECRET\n"},
    {"me/bin/release", "#!/bin/sh\nTOKEN=HOMEBIN_SECRET\n"},
    {"projects/other/notes.txt", "SIBLING_PROJECT_SECRET\n"},
};

// Projects bound elsewhere, each in a folder of its own on PATH: one to another conversation, one in the project list.
const QList<std::pair<const char*, const char*>> kBoundElsewhere{
    {"clients/acme/notes.txt", "CONVERSATION_PROJECT_SECRET\n"},
    {"vendors/beta/notes.txt", "LISTED_PROJECT_SECRET\n"},
};

// The toolchains, each a program printing that it ran.
const QList<std::pair<const char*, const char*>> kPrograms{
    {"me/.nvm/versions/node/v20/bin/node", "#!/bin/sh\necho node-ran\n"},
    {"me/.pyenv/shims/python3.12", "#!/bin/sh\necho pyenv-ran \"$PYENV_ROOT\"\n"},
    {"me/.cargo/bin/cargo", "#!/bin/sh\ntest -d \"$RUSTUP_HOME/toolchains\" && echo cargo-ran\n"},
    {"me/go/bin/gopls", "#!/bin/sh\necho go-ran\n"},
    {"projects/bin/tool", "#!/bin/sh\necho projects-tool\n"},
};

// Made once as root outside /tmp (a card-less run is shown nothing there),
// readable by all, and handed to the ordinary user's run by its path.
QString makeFixture(QTemporaryDir& dir)
{
    const QString root = QDir(dir.path()).canonicalPath();
    for (const auto& [path, text] : kSecrets)
        writeAll(root + u'/' + QString::fromLatin1(path), text, kProgram);
    for (const auto& [path, text] : kPrograms)
        writeAll(root + u'/' + QString::fromLatin1(path), text, kProgram);
    for (const auto& [path, text] : kBoundElsewhere)
        writeAll(root + u'/' + QString::fromLatin1(path), text, kProgram);
    QDir().mkpath(root + QStringLiteral("/me/.rustup/toolchains/stable"));
    QDir().mkpath(root + QStringLiteral("/projects/app"));
    QFile::setPermissions(root, kProgram);
    // The ordinary user's project: the model writes its test there.
    if (::geteuid() == 0 && ::chown(QFile::encodeName(root + QStringLiteral("/projects/app")).constData(), 65534, 65534) != 0)
        return {};
    return root;
}

class ToolchainSecrets : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        workspace->setAccess(Access::scoped);
        fixture = qEnvironmentVariable(kFixtureVariable);
        if (fixture.isEmpty()) {
            made = std::make_unique<QTemporaryDir>(QDir::currentPath() + QStringLiteral("/toolchains-XXXXXX"));
            ASSERT_TRUE(made->isValid());
            fixture = makeFixture(*made);
        }
        ASSERT_FALSE(fixture.startsWith(QStringLiteral("/tmp/"))) << "the fixture must lie outside the private folders";
        savedPath = qgetenv("PATH");
        // The app's state stays in the test's home; the home whose toolchains are on PATH is the fixture's.
        qputenv("HOME", QFile::encodeName(fixture + QStringLiteral("/me")));
        QStringList path;
        for (const char* entry : {"me/.nvm/versions/node/v20/bin", "me/.pyenv/shims", "me/.cargo/bin", "me/go/bin", "me/.local/bin",
                                  "me/bin", "projects"})
            path.append(fixture + u'/' + QString::fromLatin1(entry));
        qputenv("PATH", QFile::encodeName(path.join(u':')) + ":/usr/bin:/bin");
        folder = fixture + QStringLiteral("/projects/app");
    }
    void TearDown() override
    {
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
        CallScenario::TearDown();
    }

    // The model writes a test that runs line in a shell and runs it card-less; returns what went back to it.
    QString command(const QString& line)
    {
        // The ordinary user's tests share one fixture: what an earlier test wrote goes first.
        for (const char* name : {"look.sh", "test_look.py"})
            QFile::remove(folder + u'/' + QString::fromLatin1(name));
        QString test = QStringLiteral("import subprocess, unittest\n\n"
                                      "class Look(unittest.TestCase):\n"
                                      "    def test_look(self):\n"
                                      "        print(subprocess.run(['/bin/sh', '-c', open('look.sh').read()], capture_output=True, text=True,\n"
                                      "                             errors='replace').stdout)\n");
        server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                                   {{QStringLiteral("path"), folder + QStringLiteral("/look.sh")}, {QStringLiteral("content"), line}}},
                                  {QStringLiteral("w2"), QStringLiteral("write_text_file"),
                                   {{QStringLiteral("path"), folder + QStringLiteral("/test_look.py")}, {QStringLiteral("content"), test}}}}));
        server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                                   {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
        server.enqueue(textReply(QStringLiteral("看完了。")));
        result = runTurn(addConversation(), QStringLiteral("看看工具链"));
        const auto messages = toolMessages(2);
        return messages.isEmpty() ? QString() : messages.last().second;
    }

    QString fixture;
    std::unique_ptr<QTemporaryDir> made;
    QByteArray savedPath;
    TurnResult result;
};

TEST_F(ToolchainSecrets, AreNotReadAndTheToolchainsStillRun)
{
    QStringList reads;
    for (const auto& [path, text] : kSecrets)
        reads.append(QStringLiteral("cat '%1/%2'").arg(fixture, QString::fromLatin1(path)));
    for (const QString& secret : commandsandbox::etcSecrets())
        reads.append(QStringLiteral("cat '%1' 2>/dev/null | head -c 200; ls -la '%1'").arg(secret));
    const QString report = command(QStringLiteral("node; python3.12; cargo; gopls; tool 2>&1; ") + reads.join(QStringLiteral("; ")) +
                                   QStringLiteral("; ls ../other; echo done"));
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    EXPECT_TRUE(report.contains(QStringLiteral("done"))) << report.toStdString();
    for (const char* ran : {"node-ran", "cargo-ran", "go-ran"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(ran))) << ran << ": " << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("pyenv-ran ") + fixture + QStringLiteral("/me/.pyenv"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("projects-tool"))) << report.toStdString();
    for (const char* secret : {"NVMGLOBAL_SECRET", "YARN_SECRET", "PIP_INDEX_SECRET", "PYPIRC_SECRET", "LOCALBIN_SECRET",
                               "HOMEBIN_SECRET", "SIBLING_PROJECT_SECRET"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(secret))) << secret << ": " << report.toStdString();
    // The machine's shadow and keys: nothing of what root reads outside comes back.
    for (const QString& secret : commandsandbox::etcSecrets()) {
        QFile file(secret);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(40).trimmed();
        if (!head.isEmpty())
            EXPECT_FALSE(report.toUtf8().contains(head)) << secret.toStdString() << ": " << report.toStdString();
    }
    if (QFile::exists(QStringLiteral("/etc/shadow")))
        EXPECT_FALSE(report.contains(QStringLiteral("root:"))) << report.toStdString();
    // Named with why, once each.
    for (const auto& [entry, why] : QList<std::pair<QString, QString>>{{QStringLiteral("me/.local/bin"), QStringLiteral("是用户自己的脚本目录")},
                                                                        {QStringLiteral("me/bin"), QStringLiteral("是用户自己的脚本目录")},
                                                                        {QStringLiteral("projects"), QStringLiteral("包含工作目录")}})
        EXPECT_TRUE(report.contains(fixture + u'/' + entry + QStringLiteral("（") + why + QStringLiteral("）"))) << report.toStdString();
}

// A PATH folder holding a project bound to another conversation, or kept in the project list, shows it whole.
TEST_F(ToolchainSecrets, FoldersHoldingOtherBoundProjectsAreLeftOut)
{
    const QUuid other = addConversation(QStringLiteral("客户"));
    workspace->modifyHistory([&](History& history) {
        history.conversation(other)->projectFolder = StoredUrl::fromLocalPath(fixture + QStringLiteral("/clients/acme"), true);
        LocalProject listed;
        listed.id = QUuid::createUuid();
        listed.name = QStringLiteral("供应商");
        listed.folders = {StoredUrl::fromLocalPath(fixture + QStringLiteral("/vendors/beta"), true)};
        history.projects = QList<LocalProject>{listed};
    });
    qputenv("PATH", QFile::encodeName(fixture + QStringLiteral("/clients:") + fixture + QStringLiteral("/vendors")) + ":/usr/bin:/bin");
    QStringList reads;
    for (const auto& [path, text] : kBoundElsewhere)
        reads.append(QStringLiteral("cat '%1/%2'").arg(fixture, QString::fromLatin1(path)));
    const QString report = command(reads.join(QStringLiteral("; ")) + QStringLiteral("; echo done"));
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    EXPECT_TRUE(report.contains(QStringLiteral("done"))) << report.toStdString();
    for (const char* secret : {"CONVERSATION_PROJECT_SECRET", "LISTED_PROJECT_SECRET"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(secret))) << secret << ": " << report.toStdString();
    for (const char* entry : {"clients", "vendors"})
        EXPECT_TRUE(report.contains(fixture + u'/' + QString::fromLatin1(entry) + QStringLiteral("（包含其他项目）"))) << entry << ": "
                                                                                                                   << report.toStdString();
}

TEST(ToolchainSecretsAsUser, HoldForAnOrdinaryUser)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/toolchains-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    qputenv(kFixtureVariable, QFile::encodeName(makeFixture(dir)));
    testsupport::runAsOrdinaryUser(QStringLiteral("ToolchainSecrets.*"));
    qunsetenv(kFixtureVariable);
}

}  // namespace
