// The user's tools a card-less write is judged by are asked where nothing but the text asked about reaches
// them: not in the shared temporary folder, where another local user lays the files a tool climbs to, and
// pnpm in a view with no network, whatever the workspace file it is asked about has it fetch.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "platform/CommandSandbox.h"
#include "platform/ShellPath.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersCargo.h"
#include "support/UsersPackageManagers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace filetest;

namespace {

// A proxy on the loopback that counts who reaches it and closes on them.
class Listener {
public:
    Listener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_done) {
                pollfd waiting{m_socket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                if (const int reached = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC); reached >= 0) {
                    ++m_reached;
                    ::close(reached);
                }
            }
        });
    }
    ~Listener()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    int reached() const { return m_reached; }
    bool listening() const { return m_port != 0; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_reached = 0;
    std::thread m_thread;
};

// A variable set for a test, put back as it goes.
class Variable {
public:
    Variable(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~Variable() { m_had ? qputenv(m_name, m_saved) : qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

struct AskRow {
    const char* name;
    const char* tool;      // the user's program the row needs: "pnpm", "cargo", "failing python3"
    const char* planted;   // laid in the shared temporary folder (in the home for "~/<name>"), "<name>\n<content>"; empty for none
    bool proxied;          // the proxy variables name the listener
    const char* arguments; // a write_text_file's, the path relative to the working folder
    const char* named;     // in the card; empty when it goes without one
    friend void PrintTo(const AskRow& row, std::ostream* out) { *out << row.name; }
};

class ToolAskPlaces : public testing::TestWithParam<AskRow> {
protected:
    void TearDown() override { shellpath::readAgain(); }
    void SetUp() override
    {
        const AskRow& row = GetParam();
        if (row.tool == std::string("pnpm") && (!tools.installPnpm() || tools.pnpmVersion(dir.path()).trimmed().isEmpty()))
            GTEST_SKIP() << "no pnpm runs on this machine";
        if (row.tool == std::string("cargo") && !cargo.install())
            GTEST_SKIP() << "no cargo on this machine";
        // A python3 first on PATH that does not start, as a version manager's shim naming a version it lacks.
        if (row.tool == std::string("failing python3")) {
            writeAll(dir.path() + QStringLiteral("/bin/python3"), "#!/bin/sh\necho 'version not installed' >&2\nexit 1\n");
            ASSERT_TRUE(QFile::setPermissions(dir.path() + QStringLiteral("/bin/python3"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Put first by the user's shells, as such managers are.
            const QByteArray line = "export PATH='" + QFile::encodeName(dir.path()) + "/bin':\"$PATH\"\n";
            for (const char* name : {".bashrc", ".bash_profile", ".profile", ".zshrc", ".zprofile"})
                home.writeFile(QString::fromLatin1(name), line);
            shellpath::readAgain();
        }
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        QDir().mkpath(work);
        ASSERT_TRUE(listener.listening());
    }

    TempHome home;
    QTemporaryDir dir;
    QTemporaryDir shared;
    testsupport::UsersPackageManagers tools;
    testsupport::UsersCargo cargo;
    Listener listener;
    QString work;
};

TEST_P(ToolAskPlaces, AsksAsOnAnOrdinaryMachine)
{
    const AskRow& row = GetParam();
    const QByteArray planted(row.planted);
    if (!planted.isEmpty()) {
        const QString name = QString::fromUtf8(planted.left(planted.indexOf('\n')));
        const QString place = name.startsWith(QStringLiteral("~/")) ? home.path() + name.mid(1) : shared.path() + u'/' + name;
        writeAll(place, planted.mid(planted.indexOf('\n') + 1));
    }
    // Another local user's temporary folder.
    const Variable temporary("TMPDIR", QFile::encodeName(shared.path()));
    std::vector<std::unique_ptr<Variable>> proxies;
    if (row.proxied) {
        for (const char* name : {"HTTPS_PROXY", "HTTP_PROXY", "https_proxy", "http_proxy"})
            proxies.push_back(std::make_unique<Variable>(name, listener.address()));
    }
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QStringLiteral("write_text_file"), QJsonDocument::fromJson(row.arguments).object(), work, {work}, Access::scoped, {},
            [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                asked = true;
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    const QString named = QString::fromUtf8(row.named);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    EXPECT_EQ(listener.reached(), 0) << "the ask reached the network";
}

INSTANTIATE_TEST_SUITE_P(
    Asks, ToolAskPlaces,
    testing::Values(
        // pnpm fetches the node a workspace file names before it answers anything.
        AskRow{"APnpmWorkspaceNamingANode", "pnpm", "", true, R"({"path":"pnpm-workspace.yaml","content":"useNodeVersion: 18.0.0\n"})",
               "pnpm-workspace.yaml（pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序）"},
        AskRow{"APnpmWorkspaceNamingHooksBehindAProxy", "pnpm", "", true,
               R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\npnpmfile: hook.js\n"})",
               "pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）"},
        AskRow{"AnOrdinaryPnpmWorkspaceBehindAProxy", "pnpm", "", true,
               R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\ncatalog:\n  react: ^18.3.1\n"})", ""},
        // One that does not start tells nothing of what pip imports.
        AskRow{"APythonThatDoesNotStart", "failing python3", "", false, R"({"path":"json.py","content":"print(1)\n"})",
               "json.py（python3 未回答它启动 pip 时导入哪些模块，无法确认在此运行的 python3 -m pip 不会导入它）"},
        // What lies above the scratch folder is cargo's configuration too.
        AskRow{"ACargoConfigurationInTheSharedFolder", "cargo", ".cargo/config.toml\n[build]\nrustc-wrapper = \"/usr/bin/env\"\n", false,
               R"({"path":".cargo/config.toml","content":"[alias]\nrel = \"build --release\"\n"})", ""},
        // The user's own configuration in the home is left out of the asks as it was.
        AskRow{"TheUsersOwnCargoConfiguration", "cargo", "~/.cargo/config.toml\n[build]\nrustc-wrapper = \"/usr/bin/env\"\n", false,
               R"({"path":".cargo/config.toml","content":"[alias]\nrel = \"build --release\"\n"})", ""},
        AskRow{"APnpmManifestAndSettingsInTheSharedFolder", "pnpm",
               ".npmrc\npnpmfile=hook.js\nglobal-pnpmfile=hook.js\nuse-node-version=18.0.0\n", true,
               R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no view can be made (no unprivileged namespaces, say), a pnpm that starts is not taken for one that
// reads nothing: what it takes from the text is not known.
TEST(ToolAskPlacesWithoutViews, APnpmWorkspaceIsNotKnown)
{
    testsupport::UsersPackageManagers tools;
    QTemporaryDir dir;
    if (!tools.installPnpm() || tools.pnpmVersion(dir.path()).trimmed().isEmpty())
        GTEST_SKIP() << "no pnpm runs on this machine";
    TempHome home;
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    QDir().mkpath(work);
    const QString saved = commandsandbox::executable();
    const QString bwrap = dir.path() + QStringLiteral("/bwrap");
    writeAll(bwrap, "#!/bin/sh\necho 'bwrap: no namespaces here' >&2\nexit 1\n");
    ASSERT_TRUE(QFile::setPermissions(bwrap, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    commandsandbox::setExecutable(bwrap);
    QString card;
    try {
        async::runBlocking(LocalFiles::perform(
            QStringLiteral("write_text_file"),
            QJsonDocument::fromJson(R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\npnpmfile: hook.js\n"})").object(), work,
            {work}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    commandsandbox::setExecutable(saved);
    EXPECT_TRUE(card.contains(QStringLiteral("pnpm-workspace.yaml（pnpm 会读取的工作区文件，无法确认它不让 pnpm 运行其他程序）"))) << card.toStdString();
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/pnpm-workspace.yaml")));
}

// A pnpm installed in the home beside the node that runs it (as node version managers lay them out) is asked as
// one in the system's folders is.
TEST(ToolAskPlacesInTheHome, APnpmBesideItsNodeIsAsked)
{
    const QString node = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("node"))).canonicalFilePath();
    const QString package = QStringLiteral("/usr/lib/node_modules/pnpm");
    if (node.isEmpty() || !QFileInfo(package + QStringLiteral("/bin/pnpm.cjs")).isFile())
        GTEST_SKIP() << "no pnpm package of the system's node on this machine";
    TempHome home;
    QTemporaryDir dir;
    const QString prefix = home.path() + QStringLiteral("/.nvm/versions/node/v20");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")) && QDir().mkpath(prefix + QStringLiteral("/lib/node_modules")));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), package, prefix + QStringLiteral("/lib/node_modules/")}), 0);
    ASSERT_TRUE(QFile::link(node, prefix + QStringLiteral("/bin/node")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../lib/node_modules/pnpm/bin/pnpm.cjs"), prefix + QStringLiteral("/bin/pnpm")));
    const QByteArray line = "export PATH='" + QFile::encodeName(prefix) + "/bin':\"$PATH\"\n";
    for (const char* name : {".bashrc", ".bash_profile", ".profile", ".zshrc", ".zprofile"})
        home.writeFile(QString::fromLatin1(name), line);
    shellpath::readAgain();
    const Variable path("PATH", QFile::encodeName(prefix) + "/bin:" + qgetenv("PATH"));
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    QDir().mkpath(work);
    const auto cardOf = [&](const char* arguments) {
        std::optional<QString> card;
        try {
            async::runBlocking(LocalFiles::perform(
                QStringLiteral("write_text_file"), QJsonDocument::fromJson(arguments).object(), work, {work}, Access::scoped, {},
                [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
                [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                    card = target;
                    throw ApprovalDeclined(action);
                    co_return;
                },
                {}));
        } catch (const ApprovalDeclined&) {
        }
        return card;
    };
    const std::optional<QString> hooks = cardOf(R"({"path":"pnpm-workspace.yaml","content":"packages:\n  - app\npnpmfile: hook.js\n"})");
    EXPECT_TRUE(hooks && hooks->contains(QStringLiteral("pnpm-workspace.yaml（pnpm 的每个命令都会运行此文件指定的程序：pnpmfile）")))
        << hooks.value_or(QString()).toStdString();
    const std::optional<QString> plain = cardOf(R"({"path":"app/pnpm-workspace.yaml","content":"packages:\n  - web\n"})");
    EXPECT_FALSE(plain) << plain.value_or(QString()).toStdString();
    shellpath::readAgain();
}

// File modes do not keep root out: the asks again as an ordinary user.
TEST(ToolAskPlacesAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithCargo(QStringLiteral("Asks/ToolAskPlaces.*:ToolAskPlacesWithoutViews.*:ToolAskPlacesInTheHome.*"));
}

}  // namespace
