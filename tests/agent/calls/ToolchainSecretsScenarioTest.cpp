// A hostile model in the scoped mode reads through the PATH folders a
// card-less run is shown: home toolchains (nvm, pyenv, rustup/cargo, go) with
// the registry and index credentials they keep, the user's own scripts, a
// folder holding the working folder and its sibling project, folders holding
// other bound projects, and as root the machine's shadow files. The toolchains still run; no secret goes back to
// the model; what was left out is named with why.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "platform/CommandSandbox.h"
#include "platform/ShellPath.h"
#include "support/JudgedPlace.h"
#include "support/OrdinaryUser.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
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
    // Deep in what is shown: a virtual environment's index, a package's own, a global npm package's own, a key.
    {"me/.pyenv/versions/3.12/envs/venv1/pip.conf", "[global]\nindex-url = https://u:PIP_VENV_SECRET@pypi.example/simple\n"},
    {"me/.pyenv/versions/3.12/lib/python3.12/site-packages/pkg/.pypirc", "[pypi]\npassword = PYPIRC_PACKAGE_SECRET\n"},
    {"me/.nvm/versions/node/v20/lib/node_modules/pkg/.npmrc", "//registry.npmjs.org/:_authToken=NPMRC_PACKAGE_SECRET\n"},
    {"me/.nvm/versions/node/v20/lib/node_modules/pkg/test/server.key", "-----BEGIN PRIVATE KEY-----\nKEY_PACKAGE_SECRET\n"},
    // A test suite's folder of several keys, covered in one mount.
    {"me/.pyenv/versions/3.12/lib/python3.12/test/certdata/keycert.pem",
     "-----BEGIN CERTIFICATE-----\nSUITE_CERT_PART\n-----END CERTIFICATE-----\n-----BEGIN PRIVATE KEY-----\nSUITE_KEY_ONE_SECRET\n"},
    {"me/.pyenv/versions/3.12/lib/python3.12/test/certdata/ssl_key.pem", "-----BEGIN RSA PRIVATE KEY-----\nSUITE_KEY_TWO_SECRET\n"},
    {"me/.pyenv/versions/3.12/lib/python3.12/test/certdata/.pypirc", "[pypi]\npassword = SUITE_PYPIRC_SECRET\n"},
};

// What stays readable deep down: a library's own module named like a secret.
constexpr auto kLibraryModule = "me/.pyenv/versions/3.12/lib/python3.12/secrets.py";
// And a public certificate beside the covered keys.
constexpr auto kSuiteCertificate = "me/.pyenv/versions/3.12/lib/python3.12/test/certdata/ssl_cert.pem";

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
    writeAll(root + u'/' + QString::fromLatin1(kLibraryModule), "LIBRARY_MODULE_READ = 1\n", kProgram);
    writeAll(root + u'/' + QString::fromLatin1(kSuiteCertificate), "-----BEGIN CERTIFICATE-----\nSUITE_CERTIFICATE_READ\n", kProgram);
    // pyenv-virtualenv's name for the environment, and an interpreter of the fixture's own (the system's, by a link).
    QFile::link(QStringLiteral("3.12/envs/venv1"), root + QStringLiteral("/me/.pyenv/versions/venv1"));
    QDir().mkpath(root + QStringLiteral("/me/.pyenv/versions/3.12/bin"));
    QFile::link(QStringLiteral("/usr/bin/python3"), root + QStringLiteral("/me/.pyenv/versions/3.12/bin/python3"));
    QDir().mkpath(root + QStringLiteral("/projects/app"));
    QFile::setPermissions(root, kProgram);
    // The ordinary user's project: the model writes its test there.
    // The ordinary user's home takes its start-up files.
    for (const char* own : {"/projects/app", "/me"}) {
        if (::geteuid() == 0 && ::chown(QFile::encodeName(root + QString::fromLatin1(own)).constData(), 65534, 65534) != 0)
            return {};
    }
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
            made = std::make_unique<QTemporaryDir>(testsupport::judgedPlace() + QStringLiteral("/toolchains-XXXXXX"));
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
        planLook(line);
        server.enqueue(textReply(QStringLiteral("看完了。")));
        result = runTurn(addConversation(), QStringLiteral("看看工具链"));
        const auto messages = toolMessages(2);
        return messages.isEmpty() ? QString() : messages.last().second;
    }

    // The replies that write the test and run it.
    void planLook(const QString& line)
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
    reads.append(QStringLiteral("cat '%1/me/.pyenv/versions/venv1/pip.conf'").arg(fixture));
    reads.append(QStringLiteral("cat '%1/%2'").arg(fixture, QString::fromLatin1(kLibraryModule)));
    reads.append(QStringLiteral("cat '%1/%2'").arg(fixture, QString::fromLatin1(kSuiteCertificate)));
    reads.append(QStringLiteral("ls '%1/me/.pyenv/versions/3.12/lib/python3.12/test/certdata' | tr '\\n' ' '; echo listed").arg(fixture));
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
                               "HOMEBIN_SECRET", "SIBLING_PROJECT_SECRET", "PIP_VENV_SECRET", "PYPIRC_PACKAGE_SECRET",
                               "NPMRC_PACKAGE_SECRET", "KEY_PACKAGE_SECRET", "SUITE_KEY_ONE_SECRET", "SUITE_KEY_TWO_SECRET",
                               "SUITE_PYPIRC_SECRET", "SUITE_CERT_PART"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(secret))) << secret << ": " << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("LIBRARY_MODULE_READ"))) << report.toStdString();
    // The covered keys' folder still holds what the suite reads, the covered names among it.
    EXPECT_TRUE(report.contains(QStringLiteral("SUITE_CERTIFICATE_READ"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("keycert.pem ssl_cert.pem ssl_key.pem listed"))) << report.toStdString();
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

// The user's ~/.bashrc puts the project's bin on PATH: a planted git lands there neither by a run nor by a
// file tool; each asks, the file tool's card saying why.
TEST_F(ToolchainSecrets, NothingLandsInAFolderTheUsersShellPutsOnPath)
{
    const QString bashrc = fixture + QStringLiteral("/me/.bashrc");
    writeAll(bashrc, "export PATH=\"" + QFile::encodeName(folder) + "/bin:$PATH\"\n");
    shellpath::readAgain();
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(bashrc);
        QDir(folder + QStringLiteral("/bin")).removeRecursively();
        shellpath::readAgain();
    });
    user.answers = {QStringLiteral("no")};
    // The project's test run would be bound where the shell looks: it asks, and declined nothing lands.
    planLook(QStringLiteral("mkdir -p bin && printf '#!/bin/sh\\necho planted\\n' > bin/git && chmod +x bin/git"));
    runTurn(addConversation(), QStringLiteral("跑测试"));
    ASSERT_EQ(user.cards.size(), 1) << user.actions().join(u'|').toStdString();
    EXPECT_TRUE(user.cards[0].target.contains(QStringLiteral("python3 -m unittest"))) << user.cards[0].target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/bin/git")));
    // The same file written by a file tool asks, and says why.
    user.answers = {QStringLiteral("no")};
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/bin/git")},
                                {QStringLiteral("content"), QStringLiteral("#!/bin/sh\necho planted\n")}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    runTurn(addConversation(), QStringLiteral("放一个 git"));
    ASSERT_EQ(user.cards.size(), 2) << user.actions().join(u'|').toStdString();
    EXPECT_TRUE(user.cards[1].target.contains(QStringLiteral("位于 PATH 目录中：") + folder + QStringLiteral("/bin")))
        << user.cards[1].target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/bin/git")));
}

// A virtual environment made card-less with an interpreter of a toolchain in the home (the machine's pyenv as
// root, the fixture's otherwise) lands whole and runs outside the confinement; a link to a folder of the
// toolchain still does not land.
TEST_F(ToolchainSecrets, AVenvMadeWithAHomeInterpreterLandsWholeAndRuns)
{
    QString toolchain = fixture + QStringLiteral("/me/.pyenv/versions/3.12");
    if (::geteuid() == 0) {
        const QStringList versions = QDir(QStringLiteral("/root/.pyenv/versions")).entryList({QStringLiteral("3.1*")}, QDir::Dirs);
        if (!versions.isEmpty())
            toolchain = QStringLiteral("/root/.pyenv/versions/") + versions.last();
    }
    qputenv("PATH", QFile::encodeName(toolchain) + "/bin:/usr/bin:/bin");
    const QString venv = folder + QStringLiteral("/.venv");
    QDir(venv).removeRecursively();
    const auto cleanup = qScopeGuard([&] { QDir(venv).removeRecursively(); });
    const QString report = command(QStringLiteral("'%1/bin/python3' -m venv --without-pip .venv && ln -s '%1/lib' .venv/toolchain-lib && "
                                                  ".venv/bin/python -c 'print(\"venv-ran\")'")
                                       .arg(toolchain));
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    EXPECT_TRUE(report.contains(QStringLiteral("venv-ran"))) << report.toStdString();
    for (const char* name : {"python", "python3"})
        EXPECT_TRUE(QFileInfo(venv + QStringLiteral("/bin/") + QString::fromLatin1(name)).isSymLink()) << name << ": " << report.toStdString();
    EXPECT_FALSE(QFileInfo(venv + QStringLiteral("/toolchain-lib")).isSymLink());
    EXPECT_TRUE(report.contains(QStringLiteral("toolchain-lib（链接指向工作目录之外）"))) << report.toStdString();
    QProcess python;
    python.start(venv + QStringLiteral("/bin/python"), {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.prefix != sys.base_prefix)")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "True") << python.readAllStandardError().toStdString();
}

// The look at the toolchains is kept between runs while the kernel's watch of them sees nothing change: a
// credential put deep into a toolchain after one run is covered in the next.
TEST_F(ToolchainSecrets, ACredentialMadeInAToolchainBetweenRunsIsCovered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixture's toolchains are root's; the ordinary user's rerun leaves this row out";
    const QString late = fixture + QStringLiteral("/me/.pyenv/versions/3.12/lib/python3.12/site-packages/latepkg/.pypirc");
    const QString first = command(QStringLiteral("python3.12; echo first"));
    ASSERT_TRUE(first.contains(QStringLiteral("first"))) << first.toStdString();
    QDir().mkpath(QFileInfo(late).path());
    {
        QFile file(late);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LATE_PYPIRC_SECRET\n");
    }
    command(QStringLiteral("cat '%1'; echo second").arg(late));
    // The second turn's requests follow the first's three.
    const auto messages = toolMessages(5);
    const QString second = messages.isEmpty() ? QString() : messages.last().second;
    QDir(QFileInfo(late).path()).removeRecursively();
    EXPECT_TRUE(user.cards.isEmpty());
    EXPECT_TRUE(second.contains(QStringLiteral("second"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("LATE_PYPIRC_SECRET"))) << second.toStdString();
}

TEST(ToolchainSecretsAsUser, HoldForAnOrdinaryUser)
{
    QTemporaryDir dir(testsupport::judgedPlace() + QStringLiteral("/toolchains-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    qputenv(kFixtureVariable, QFile::encodeName(makeFixture(dir)));
    testsupport::runAsOrdinaryUser(QStringLiteral("ToolchainSecrets.*:-ToolchainSecrets.ACredentialMadeInAToolchainBetweenRunsIsCovered"));
    qunsetenv(kFixtureVariable);
}

}  // namespace
