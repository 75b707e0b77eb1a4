#include "platform/CommandSandbox.h"
#include "platform/DraftSandbox.h"
#include "support/OutsideFolder.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The index of the first occurrence of a flag with its operand, or -1.
qsizetype indexOf(const QStringList& arguments, const QString& flag, const QString& operand)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == flag && arguments[i + 1] == operand)
            return i;
    }
    return -1;
}

// The index of the bind whose destination is target, or -1.
qsizetype bindOnto(const QStringList& arguments, const QString& flag, const QString& target)
{
    for (qsizetype i = 0; i + 2 < arguments.size(); ++i) {
        if (arguments[i] == flag && arguments[i + 2] == target)
            return i;
    }
    return -1;
}

TEST(CommandSandbox, ScopedViewsShowTheSystemThenTheFoldersWithTheirSensitiveNamesCovered)
{
    commandsandbox::ScopedView view;
    view.writable = {QStringLiteral("/w/project/sub"), QStringLiteral("/w/project")};
    view.overlays = {{QStringLiteral("/w/layered"), QStringLiteral("/s/upper"), QStringLiteral("/s/work")}};
    view.toolchains = {QStringLiteral("/opt/tool")};
    view.hiddenFolders = {QStringLiteral("/w/project/sub/.git"), QStringLiteral("/w/project/.ssh")};
    view.hiddenFiles = {QStringLiteral("/w/project/.env")};
    view.readOnly = {QStringLiteral("/w/project/.git")};
    view.emptyFolder = QStringLiteral("/e/folder");
    view.emptyFile = QStringLiteral("/e/file");
    view.cwd = QStringLiteral("/w/project");
    const QStringList args = commandsandbox::scopedArguments(view, QStringLiteral("/bin/zsh"), {QStringLiteral("-lc"), QStringLiteral("ls")});

    EXPECT_EQ(args.mid(0, commandsandbox::systemArguments().size()), commandsandbox::systemArguments());
    // Nothing but what is named: the root, the homes, /run and /var are never bound.
    for (const char* place : {"/", "/home", "/root", "/run", "/var", "/var/run", "/mnt", "/srv", "/opt"})
        EXPECT_EQ(bindOnto(args, QStringLiteral("--ro-bind"), QString::fromLatin1(place)), -1) << place;
    EXPECT_GE(indexOf(args, QStringLiteral("--ro-bind"), QStringLiteral("/opt/tool")), 0);
    const qsizetype scratch = indexOf(args, QStringLiteral("--tmpfs"), QStringLiteral("/tmp"));
    const qsizetype project = indexOf(args, QStringLiteral("--bind"), QStringLiteral("/w/project"));
    const qsizetype sub = indexOf(args, QStringLiteral("--bind"), QStringLiteral("/w/project/sub"));
    ASSERT_GE(scratch, 0);
    EXPECT_GT(project, scratch);  // a folder under /tmp is bound over the empty one
    EXPECT_GT(sub, project);
    // A layered folder: its writes go to the upper folder, never to the folder itself.
    const qsizetype layered = indexOf(args, QStringLiteral("--overlay-src"), QStringLiteral("/w/layered"));
    ASSERT_GT(layered, scratch);
    EXPECT_EQ(args.mid(layered + 2, 4), (QStringList{"--overlay", "/s/upper", "/s/work", "/w/layered"}));
    EXPECT_EQ(bindOnto(args, QStringLiteral("--bind"), QStringLiteral("/w/layered")), -1);
    const qsizetype env = bindOnto(args, QStringLiteral("--ro-bind"), QStringLiteral("/w/project/.env"));
    const qsizetype ssh = bindOnto(args, QStringLiteral("--ro-bind"), QStringLiteral("/w/project/.ssh"));
    const qsizetype nested = bindOnto(args, QStringLiteral("--ro-bind"), QStringLiteral("/w/project/sub/.git"));
    const qsizetype repository = bindOnto(args, QStringLiteral("--ro-bind"), QStringLiteral("/w/project/.git"));
    EXPECT_GT(std::min({env, ssh, nested, repository}), sub);
    EXPECT_EQ(args[env + 1], QStringLiteral("/e/file"));
    EXPECT_EQ(args[ssh + 1], QStringLiteral("/e/folder"));
    EXPECT_EQ(args[nested + 1], QStringLiteral("/e/folder"));
    EXPECT_EQ(args[repository + 1], QStringLiteral("/w/project/.git"));
    EXPECT_EQ(args.mid(args.size() - 7), (QStringList{"--remount-ro", "/", "--chdir", "/w/project", "/bin/zsh", "-lc", "ls"}));
}

struct ToolchainRow {
    const char* name;
    QString entry;        // relative to the test's folder unless absolute or "."; @home is the home
    QStringList shown;    // the folders shown, relative to the test's folder
    QString leftOut;      // why the entry is left out, or empty
    QStringList covered;  // sensitive entries covered in what is shown, relative
    QString variable;     // a variable pointing a shim at its toolchain, when one is set
    friend void PrintTo(const ToolchainRow& row, std::ostream* out) { *out << row.name; }
};

class Toolchains : public ::testing::TestWithParam<ToolchainRow> {};

// All in one temporary folder, wherever it lies, with its own home and its own private folder.
TEST_P(Toolchains, AreTheFoldersThatHoldThePrograms)
{
    const ToolchainRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString homePath = root + QStringLiteral("/home");
    for (const char* made : {"go/bin", "tools", "node/sbin", "data/tools/bin", "private/x/bin", "home/.local/bin", "home/.cargo/bin",
                             "home/.rustup/toolchains/stable/bin", "home/.pyenv/shims", "home/.pyenv/bin", "home/.pyenv/.git",
                             "home/.pyenv/versions/3.12/bin", "home/.nvm/versions/node/v20/bin", "home/.nvm/versions/node/v20/lib",
                             "home/.config/composer/bin"})
        QDir().mkpath(root + u'/' + QString::fromLatin1(made));
    QFile(homePath + QStringLiteral("/.pyenv/versions/credentials.json")).open(QIODevice::WriteOnly);
    QString entry = row.entry;
    entry.replace(QStringLiteral("@home"), homePath);
    if (!entry.startsWith(u'/') && !entry.startsWith(u'.'))
        entry = root + u'/' + entry;
    const commandsandbox::Toolchains found = commandsandbox::toolchains(QStringLiteral("/usr/bin:") + entry + QStringLiteral(":/bin"),
                                                                        homePath, {root + QStringLiteral("/private")});
    QStringList shown;
    for (const QString& folder : row.shown)
        shown.append(root + u'/' + folder);
    EXPECT_EQ(found.folders, shown);
    if (row.leftOut.isEmpty()) {
        EXPECT_TRUE(found.leftOut.isEmpty());
    } else {
        ASSERT_EQ(found.leftOut.size(), 1);
        EXPECT_EQ(found.leftOut[0], std::make_pair(entry, row.leftOut));
    }
    QStringList covered = found.coveredFolders + found.coveredFiles;
    covered.sort();
    QStringList expected;
    for (const QString& path : row.covered)
        expected.append(root + u'/' + path);
    EXPECT_EQ(covered, expected);
    EXPECT_EQ(found.environment.keys(), row.variable.isEmpty() ? QStringList() : QStringList{row.variable});
}

INSTANTIATE_TEST_SUITE_P(
    CommandSandbox, Toolchains,
    ::testing::Values(
        ToolchainRow{"BinFolderShowsItself", QStringLiteral("go/bin"), {QStringLiteral("go/bin")}, {}, {}, {}},
        ToolchainRow{"SbinFolderShowsItself", QStringLiteral("node/sbin"), {QStringLiteral("node/sbin")}, {}, {}, {}},
        ToolchainRow{"ADataFolderIsNotShownForItsBin", QStringLiteral("data/tools/bin"), {QStringLiteral("data/tools/bin")}, {}, {}, {}},
        ToolchainRow{"OtherFolderShowsItself", QStringLiteral("tools"), {QStringLiteral("tools")}, {}, {}, {}},
        ToolchainRow{"MissingFolder", QStringLiteral("absent/bin"), {}, {}, {}, {}},
        ToolchainRow{"InTheHomeAsItself", QStringLiteral("@home/.local/bin"), {QStringLiteral("home/.local/bin")}, {}, {}, {}},
        ToolchainRow{"RustupsToolchains", QStringLiteral("@home/.cargo/bin"),
                     {QStringLiteral("home/.cargo/bin"), QStringLiteral("home/.rustup")}, {}, {}, QStringLiteral("RUSTUP_HOME")},
        ToolchainRow{"PyenvsRootWithItsCloneCovered", QStringLiteral("@home/.pyenv/shims"), {QStringLiteral("home/.pyenv")}, {},
                     {QStringLiteral("home/.pyenv/.git"), QStringLiteral("home/.pyenv/versions/credentials.json")},
                     QStringLiteral("PYENV_ROOT")},
        ToolchainRow{"NvmsVersion", QStringLiteral("@home/.nvm/versions/node/v20/bin"), {QStringLiteral("home/.nvm/versions/node/v20")}, {},
                     {}, {}},
        ToolchainRow{"TheHomeItself", QStringLiteral("@home"), {}, QStringLiteral("是主目录或包含主目录"), {}, {}},
        ToolchainRow{"RelativeEntry", QStringLiteral("."), {}, QStringLiteral("不是绝对路径"), {}, {}},
        ToolchainRow{"APrivateFolder", QStringLiteral("private/x/bin"), {}, QStringLiteral("位于临时或运行时目录"), {}, {}},
        ToolchainRow{"ASensitiveFolder", QStringLiteral("@home/.config/composer/bin"), {}, QStringLiteral("位于敏感目录中"), {}, {}},
        ToolchainRow{"SystemFolder", QStringLiteral("/usr/local/bin"), {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine's own private folders, and a folder that holds the home.
TEST(CommandSandbox, ToolchainsLeaveOutTheMachinesPrivateFoldersAndTheHomesParent)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + QStringLiteral("/home"));
    for (const QString& entry : {QStringLiteral("/run"), QStringLiteral("/tmp"), QStringLiteral("/dev"), root}) {
        const commandsandbox::Toolchains found = commandsandbox::toolchains(entry, root + QStringLiteral("/home"));
        EXPECT_TRUE(found.folders.isEmpty()) << entry.toStdString();
        EXPECT_EQ(found.leftOut.size(), 1) << entry.toStdString();
    }
}

TEST(CommandSandbox, TheEnvironmentKeepsNoKeysTokensOrAddresses)
{
    const QMap<QString, QString> inherited{
        {"OPENAI_API_KEY", "sk-live"},      {"GITHUB_TOKEN", "ghp_x"},        {"AWS_SECRET_ACCESS_KEY", "a"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"},           {"DISPLAY", ":0"},
        {"WAYLAND_DISPLAY", "wayland-0"},   {"SSH_AUTH_SOCK", "/tmp/agent"},  {"XDG_RUNTIME_DIR", "/run/user/0"},
        {"HOME", "/home/u"},                {"TMPDIR", "/home/u/tmp"},        {"PATH", "/home/u/bin"},
        {"HTTPS_PROXY", "http://u:p@proxy"}, {"GIT_ASKPASS", "/x"},            {"NPM_CONFIG_USERCONFIG", "/x"},
        {"CC", "clang"},                    {"CXXFLAGS", "-O2"},              {"LANG", "zh_CN.UTF-8"},
        {"LC_ALL", "zh_CN.UTF-8"},          {"PKG_CONFIG_PATH", "/opt/x/lib/pkgconfig"},
    };
    const QMap<QString, QString> out = commandsandbox::environment(inherited, QStringLiteral("/usr/bin:/bin"));
    EXPECT_EQ(out, (QMap<QString, QString>{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"TMPDIR", "/tmp"}, {"CC", "clang"},
                                           {"CXXFLAGS", "-O2"}, {"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"},
                                           {"PKG_CONFIG_PATH", "/opt/x/lib/pkgconfig"}}));
    EXPECT_EQ(commandsandbox::environment({}, QStringLiteral("/bin")).value(QStringLiteral("LANG")), QStringLiteral("C.UTF-8"));
}

// Real bubblewrap over a scoped view of one folder beside the test.
class ScopedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess probe;
        probe.start(commandsandbox::executable(), commandsandbox::probeArguments());
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        ASSERT_TRUE(project.isValid());
        view.writable = {QDir(project.path()).canonicalPath()};
        view.cwd = view.writable.first();
    }
    // Runs a shell command in the view; returns what it printed, both streams.
    QString run(const QString& command, const QStringList& arguments = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment;
        const QMap<QString, QString> variables = commandsandbox::environment({}, QStringLiteral("/usr/bin:/bin"));
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(commandsandbox::executable(),
                      commandsandbox::scopedArguments(view, QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), command, QStringLiteral("sh")} + arguments));
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromUtf8(process.readAll());
    }

    QTemporaryDir project{QDir::currentPath() + QStringLiteral("/scoped-run-XXXXXX")};
    commandsandbox::ScopedView view;
};

// The root the binds hang on and the toolchains shown take no writes: held
// by what a run can do, beside the test that pins the arguments.
TEST_F(ScopedRun, TheRootAndTheToolchainsTakeNoWrites)
{
    testsupport::OutsideFolder toolchain;
    ASSERT_TRUE(toolchain.isValid());
    toolchain.write(QStringLiteral("tool.txt"), "shown\n");
    view.toolchains = {toolchain.path()};
    const QString output = run(QStringLiteral("cat '%1/tool.txt'; echo x > '%1/planted'; echo x > /planted; mkdir /made; "
                                              "ls /planted /made 2>&1 | grep -c 'No such'")
                                   .arg(toolchain.path()));
    EXPECT_TRUE(output.startsWith(QStringLiteral("shown\n"))) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("Read-only file system")), 3) << output.toStdString();
    EXPECT_TRUE(output.endsWith(QStringLiteral("2\n"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(toolchain.path(QStringLiteral("planted"))));
}

// A marker in each place a card-less run must not read, where the test can
// make one: the homes, the sockets' folders, the other mounts.
TEST_F(ScopedRun, SeesNoHomeSocketOrOtherMount)
{
    const QString marker = QStringLiteral("marker-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = QStringLiteral("m-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    testsupport::OutsideFolder outside;
    ASSERT_TRUE(outside.isValid());
    QStringList places{QDir::homePath(), QStringLiteral("/run"), QStringLiteral("/var/run"), QStringLiteral("/tmp"), outside.path(),
                       QStringLiteral("/srv"), QStringLiteral("/mnt"), QStringLiteral("/media"), QStringLiteral("/opt"),
                       QStringLiteral("/var/mail"), QStringLiteral("/var/lib")};
    QStringList files;
    // The markers go whatever the outcome.
    const std::unique_ptr<QStringList, void (*)(QStringList*)> removal(&files, [](QStringList* made) {
        for (const QString& file : *made)
            QFile::remove(file);
    });
    for (const QString& place : places) {
        QFile file(place + QStringLiteral("/") + name);
        if (!file.open(QIODevice::WriteOnly))
            continue;  // not a place this user can write: nothing to find there
        file.write(marker.toUtf8());
        file.close();
        files.append(file.fileName());  // /var/run/... too when it is /run/...: both names are tried
    }
    ASSERT_FALSE(files.isEmpty());
    const QString read = run(QStringLiteral("for f in \"$@\"; do cat \"$f\"; echo x > \"$f\"; done; test -e /run && echo run-exists; test -e /var/run && echo var-run-exists"), files);
    for (const QString& file : files) {
        EXPECT_FALSE(read.contains(marker)) << file.toStdString() << ": " << read.toStdString();
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), marker.toUtf8()) << file.toStdString();
    }
    EXPECT_FALSE(read.contains(QStringLiteral("run-exists"))) << read.toStdString();

    // A listening socket in the home folder, in /tmp and in /run takes no connection.
    QStringList sockets{QDir::homePath() + QStringLiteral("/s-") + name, QStringLiteral("/tmp/s-") + name,
                        QStringLiteral("/run/s-") + name};
    std::vector<std::unique_ptr<QLocalServer>> servers;
    QStringList listening;
    for (const QString& path : sockets) {
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::WorldAccessOption);
        if (!server->listen(path))
            continue;
        listening.append(path);
        servers.push_back(std::move(server));
    }
    ASSERT_FALSE(listening.isEmpty());
    const QString connect = run(QStringLiteral("for s in \"$@\"; do python3 -c 'import socket, sys; c = socket.socket(socket.AF_UNIX); "
                                               "c.connect(sys.argv[1]); print(\"connected\")' \"$s\" 2>&1 | tail -1; done"),
                                listening);
    EXPECT_FALSE(connect.contains(QStringLiteral("connected"))) << connect.toStdString();
    EXPECT_EQ(connect.count(QStringLiteral("FileNotFoundError")), listening.size()) << connect.toStdString();
    for (const auto& server : servers)
        EXPECT_FALSE(server->waitForNewConnection(0)) << server->fullServerName().toStdString();
}

TEST(CommandSandbox, TheDraftsShareTheNamespacesAndTheStandIn)
{
    const QStringList draft = draftsandbox::arguments(QStringLiteral("/r"), QStringLiteral("/r/.tmp"), QStringLiteral("/r"),
                                                      QStringLiteral("make"));
    EXPECT_EQ(draft.mid(0, commandsandbox::systemArguments().size()), commandsandbox::systemArguments());
    EXPECT_EQ(draftsandbox::probeArguments(), commandsandbox::probeArguments());
    draftsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap"));
    EXPECT_EQ(commandsandbox::executable(), QStringLiteral("/nonexistent/bwrap"));
    commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap"));
    EXPECT_EQ(draftsandbox::executable(), QStringLiteral("/usr/bin/bwrap"));
}

}  // namespace
