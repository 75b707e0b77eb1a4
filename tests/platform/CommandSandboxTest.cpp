#include "platform/CommandSandbox.h"
#include "platform/DraftSandbox.h"
#include "platform/ToolchainCredentials.h"
#include "support/JudgedPlace.h"
#include "support/OutsideFolder.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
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
    QString entry;        // relative to the test's folder unless absolute; @home is the home
    QStringList shown;    // the folders shown, relative to the test's folder (@home as above)
    QString leftOut;      // why the entry is left out, or empty
    QStringList covered;  // sensitive entries covered in what is shown, relative
    QString variable;     // a variable pointing a shim at its toolchain, when one is set
    friend void PrintTo(const ToolchainRow& row, std::ostream* out) { *out << row.name; }
};

class Toolchains : public ::testing::TestWithParam<ToolchainRow> {};

// All in one temporary folder, wherever it lies, with its own home, another
// person's, its own private folders, a working folder, the app's state, a
// sibling project and a project inside the working folder.
TEST_P(Toolchains, AreTheFoldersThatHoldThePrograms)
{
    const ToolchainRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString homePath = root + QStringLiteral("/people/me");
    const auto place = [&](QString relative) {
        relative.replace(QStringLiteral("@home"), QStringLiteral("people/me"));
        return relative.startsWith(u'/') || relative.startsWith(u'.') ? relative : root + u'/' + relative;
    };
    for (const char* made : {"go/bin", "tools", "node/sbin", "data/tools/bin", "private/x/bin", "outer/run", "people/other/bin",
                             "work/project/node_modules/.bin", "state/bin", "@home/bin", "dotfiles/bin", "@home/.local", "@home/go/bin",
                             "@home/.cargo/bin", "@home/.rustup/toolchains/stable/bin", "@home/.pyenv/shims", "@home/.pyenv/bin",
                             "@home/.pyenv/.git", "@home/.pyenv/versions/3.12/bin", "@home/.nvm/versions/node/v20/bin",
                             "@home/.nvm/versions/node/v20/etc", "@home/.nvm/versions/node/bin", "@home/.config/composer/bin",
                             "side/sibling/node_modules/.bin", "work/project/pkg", "@home/.pyenv/versions/3.12/envs/venv1",
                             "@home/.pyenv/versions/3.12/lib/python3.12/site-packages/pkg",
                             "@home/.pyenv/versions/3.12/lib/python3.12/site-packages/certifi",
                             "@home/.nvm/versions/node/v20/lib/node_modules/pkg/keys", "alt/.cargo/bin", "alt/.pyenv/shims",
                             "alt/.pyenv/plugins/bound", "alt/.nvm/versions/node/v1/bin", "alt/.nvm/versions/node/v1/lib/bound"})
        QDir().mkpath(place(QString::fromLatin1(made)));
    QFile::link(place(QStringLiteral("dotfiles/bin")), place(QStringLiteral("@home/.local/bin")));
    // pyenv-virtualenv's name for an environment; rustup's folder leading into another person's home.
    QFile::link(QStringLiteral("3.12/envs/venv1"), place(QStringLiteral("@home/.pyenv/versions/venv1")));
    QFile::link(place(QStringLiteral("people/other")), place(QStringLiteral("alt/.rustup")));
    for (const char* file : {"@home/.pyenv/versions/credentials.json", "@home/.pyenv/versions/3.12/pip.conf",
                             "@home/.nvm/versions/node/v20/etc/npmrc", "tools/.pypirc", "tools/.yarnrc.yml", "tools/pip.conf",
                             "@home/.pyenv/versions/3.12/envs/venv1/pip.conf",
                             "@home/.pyenv/versions/3.12/lib/python3.12/site-packages/pkg/.pypirc",
                             "@home/.pyenv/versions/3.12/lib/python3.12/secrets.py",
                             "@home/.nvm/versions/node/v20/lib/node_modules/pkg/.npmrc"})
        QFile(place(QString::fromLatin1(file))).open(QIODevice::WriteOnly);
    // A key is covered by what it holds: the certificates a library reads stay.
    for (const auto& [file, bytes] : {std::pair{"@home/.nvm/versions/node/v20/lib/node_modules/pkg/keys/server.pem",
                                                "-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----\n-----BEGIN PRIVATE KEY-----\n"},
                                      std::pair{"@home/.nvm/versions/node/v20/lib/node_modules/pkg/keys/public.key", "ssh-ed25519 AAAA\n"},
                                      std::pair{"@home/.pyenv/versions/3.12/lib/python3.12/site-packages/certifi/cacert.pem",
                                                "-----BEGIN CERTIFICATE-----\n"}}) {
        QFile out(place(QString::fromLatin1(file)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString entry = place(row.entry);
    const commandsandbox::Withheld withheld{homePath, {root + QStringLiteral("/people/other")},
                                            {root + QStringLiteral("/private"), root + QStringLiteral("/outer/run")},
                                            {root + QStringLiteral("/work/project")}, root + QStringLiteral("/state"),
                                            {root + QStringLiteral("/work/project"), root + QStringLiteral("/side/sibling"),
                                             root + QStringLiteral("/work/project/pkg"), root + QStringLiteral("/alt/.pyenv/plugins/bound"),
                                             root + QStringLiteral("/alt/.nvm/versions/node/v1/lib/bound")}};
    const commandsandbox::Toolchains found =
        commandsandbox::toolchains(QStringLiteral("/usr/bin:") + entry + QStringLiteral(":/bin"), withheld);
    QStringList shown;
    for (const QString& folder : row.shown)
        shown.append(place(folder));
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
        expected.append(place(path));
    expected.sort();
    EXPECT_EQ(covered, expected);
    EXPECT_EQ(found.environment.keys(), row.variable.isEmpty() ? QStringList() : QStringList{row.variable});
}

INSTANTIATE_TEST_SUITE_P(
    CommandSandbox, Toolchains,
    ::testing::Values(
        ToolchainRow{"BinFolderShowsItself", QStringLiteral("go/bin"), {QStringLiteral("go/bin")}, {}, {}, {}},
        ToolchainRow{"SbinFolderShowsItself", QStringLiteral("node/sbin"), {QStringLiteral("node/sbin")}, {}, {}, {}},
        ToolchainRow{"ADataFolderIsNotShownForItsBin", QStringLiteral("data/tools/bin"), {QStringLiteral("data/tools/bin")}, {}, {}, {}},
        ToolchainRow{"OtherFolderShowsItselfWithItsIndexCredentialsCovered", QStringLiteral("tools"), {QStringLiteral("tools")}, {},
                     {QStringLiteral("tools/.pypirc"), QStringLiteral("tools/.yarnrc.yml"), QStringLiteral("tools/pip.conf")}, {}},
        ToolchainRow{"MissingFolder", QStringLiteral("absent/bin"), {}, {}, {}, {}},
        ToolchainRow{"InTheHomeAsItself", QStringLiteral("@home/go/bin"), {QStringLiteral("@home/go/bin")}, {}, {}, {}},
        ToolchainRow{"TheUsersLocalScripts", QStringLiteral("@home/.local/bin"), {}, QStringLiteral("是用户自己的脚本目录"), {}, {}},
        ToolchainRow{"TheUsersScripts", QStringLiteral("@home/bin"), {}, QStringLiteral("是用户自己的脚本目录"), {}, {}},
        ToolchainRow{"TheUsersLocalScriptsWhereTheyLead", QStringLiteral("dotfiles/bin"), {}, QStringLiteral("是用户自己的脚本目录"), {}, {}},
        ToolchainRow{"RustupsToolchains", QStringLiteral("@home/.cargo/bin"),
                     {QStringLiteral("@home/.cargo/bin"), QStringLiteral("@home/.rustup")}, {}, {}, QStringLiteral("RUSTUP_HOME")},
        // Every depth is looked at: a virtual environment's index (its versions/<env> link leads there too), a
        // package's own; a sensitive folder is covered whole, whatever its entries are called. Deep down only the
        // credentials' own names count: Python's secrets.py stays.
        ToolchainRow{"PyenvsRootWithItsCloneAndIndexCovered", QStringLiteral("@home/.pyenv/shims"), {QStringLiteral("@home/.pyenv")}, {},
                     {QStringLiteral("@home/.pyenv/.git"), QStringLiteral("@home/.pyenv/versions/credentials.json"),
                      QStringLiteral("@home/.pyenv/versions/3.12/pip.conf"), QStringLiteral("@home/.pyenv/versions/3.12/envs/venv1/pip.conf"),
                      QStringLiteral("@home/.pyenv/versions/3.12/lib/python3.12/site-packages/pkg/.pypirc")},
                     QStringLiteral("PYENV_ROOT")},
        ToolchainRow{"NvmsVersionWithItsGlobalConfigurationCovered", QStringLiteral("@home/.nvm/versions/node/v20/bin"),
                     {QStringLiteral("@home/.nvm/versions/node/v20")}, {},
                     {QStringLiteral("@home/.nvm/versions/node/v20/etc/npmrc"),
                      QStringLiteral("@home/.nvm/versions/node/v20/lib/node_modules/pkg/.npmrc"),
                      QStringLiteral("@home/.nvm/versions/node/v20/lib/node_modules/pkg/keys/server.pem")},
                     {}},
        // The folders a shim needs obey the rules an entry does, judged where they lead.
        ToolchainRow{"RustupsFolderLeadingIntoAnotherHome", QStringLiteral("alt/.cargo/bin"), {QStringLiteral("alt/.cargo/bin")}, {}, {}, {}},
        ToolchainRow{"PyenvsRootHoldingAnotherProject", QStringLiteral("alt/.pyenv/shims"), {QStringLiteral("alt/.pyenv/shims")}, {}, {}, {}},
        ToolchainRow{"NvmsVersionHoldingAnotherProject", QStringLiteral("alt/.nvm/versions/node/v1/bin"),
                     {QStringLiteral("alt/.nvm/versions/node/v1/bin")}, {}, {}, {}},
        ToolchainRow{"NvmsOtherBinShowsOnlyItself", QStringLiteral("@home/.nvm/versions/node/bin"),
                     {QStringLiteral("@home/.nvm/versions/node/bin")}, {}, {}, {}},
        ToolchainRow{"TheHomeItself", QStringLiteral("@home"), {}, QStringLiteral("是主目录或包含主目录"), {}, {}},
        ToolchainRow{"TheHomesParent", QStringLiteral("people"), {}, QStringLiteral("是主目录或包含主目录"), {}, {}},
        ToolchainRow{"AnotherPersonsHome", QStringLiteral("people/other"), {}, QStringLiteral("是主目录或包含主目录"), {}, {}},
        ToolchainRow{"TheRoot", QStringLiteral("/"), {}, QStringLiteral("是根目录"), {}, {}},
        ToolchainRow{"RelativeEntry", QStringLiteral("."), {}, QStringLiteral("不是绝对路径"), {}, {}},
        ToolchainRow{"APrivateFolder", QStringLiteral("private/x/bin"), {}, QStringLiteral("位于临时或运行时目录"), {}, {}},
        ToolchainRow{"AFolderHoldingAPrivateFolder", QStringLiteral("outer"), {}, QStringLiteral("包含临时或运行时目录"), {}, {}},
        ToolchainRow{"AFolderHoldingTheWorkingFolder", QStringLiteral("work"), {}, QStringLiteral("包含工作目录"), {}, {}},
        ToolchainRow{"TheWorkingFoldersOwnTools", QStringLiteral("work/project/node_modules/.bin"),
                     {QStringLiteral("work/project/node_modules/.bin")}, {}, {}, {}},
        ToolchainRow{"AFolderHoldingASiblingProject", QStringLiteral("side"), {}, QStringLiteral("包含其他项目"), {}, {}},
        ToolchainRow{"TheSiblingProjectItself", QStringLiteral("side/sibling"), {}, QStringLiteral("包含其他项目"), {}, {}},
        ToolchainRow{"TheSiblingProjectsOwnTools", QStringLiteral("side/sibling/node_modules/.bin"),
                     {QStringLiteral("side/sibling/node_modules/.bin")}, {}, {}, {}},
        // Seen through the working folder's layer whatever PATH says.
        ToolchainRow{"AProjectInsideTheWorkingFolder", QStringLiteral("work/project/pkg"), {QStringLiteral("work/project/pkg")}, {}, {}, {}},
        ToolchainRow{"InTheAppsState", QStringLiteral("state/bin"), {}, QStringLiteral("位于或包含应用的数据目录"), {}, {}},
        ToolchainRow{"ASensitiveFolder", QStringLiteral("@home/.config/composer/bin"), {}, QStringLiteral("位于敏感目录中"), {}, {}},
        ToolchainRow{"SystemFolder", QStringLiteral("/usr/local/bin"), {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A toolchain below /opt is shown as its /opt/x, with its credentials covered at any depth.
TEST(CommandSandbox, AToolchainUnderOptIsShownWholeWithItsCredentialsCovered)
{
    QTemporaryDir dir(QStringLiteral("/opt/tamsel-toolchain-XXXXXX"));
    if (!dir.isValid())
        GTEST_SKIP() << "/opt takes no folder from this user";
    const QString root = QDir(dir.path()).canonicalPath();
    for (const char* made : {"bin", "etc", "lib/node_modules/tool/lib"})
        QDir().mkpath(root + u'/' + QString::fromLatin1(made));
    for (const char* file : {"etc/npmrc", "lib/node_modules/tool/lib/.npmrc", "lib/node_modules/tool/lib/index.js"})
        QFile(root + u'/' + QString::fromLatin1(file)).open(QIODevice::WriteOnly);
    const commandsandbox::Toolchains found =
        commandsandbox::toolchains(root + QStringLiteral("/bin"), commandsandbox::withheld(QDir::homePath(), {}, {}, {}));
    EXPECT_EQ(found.folders, QStringList{root});
    QStringList covered = found.coveredFiles;
    covered.sort();
    EXPECT_EQ(covered, (QStringList{root + QStringLiteral("/etc/npmrc"), root + QStringLiteral("/lib/node_modules/tool/lib/.npmrc")}));
}

// What an earlier walk read is kept only while the folders are as they were: a credential put deep into a
// folder read before, one taken away, and a folder renamed are all seen by the next walk.
TEST(CommandSandbox, TheCredentialWalkSeesWhatChangedSinceTheLastOne)
{
    QTemporaryDir dir(testsupport::judgedPlace() + QStringLiteral("/credentials-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    for (const char* made : {"versions/3.12/lib/site-packages/a", "versions/3.12/lib/site-packages/b", "versions/3.11/envs/e"})
        QDir().mkpath(root + u'/' + QString::fromLatin1(made));
    QFile(root + QStringLiteral("/versions/3.11/envs/e/pip.conf")).open(QIODevice::WriteOnly);
    const auto covered = [&] {
        const std::optional<toolchaincredentials::Found> found = toolchaincredentials::find(root);
        EXPECT_TRUE(found);
        QStringList all = found ? found->files + found->folders : QStringList();
        for (QString& path : all)
            path = path.mid(root.size() + 1);
        all.sort();
        return all;
    };
    EXPECT_EQ(covered(), QStringList{QStringLiteral("versions/3.11/envs/e/pip.conf")});
    // Past the two seconds in which a folder's change time may not yet tell a later change apart.
    QThread::msleep(2100);
    EXPECT_EQ(covered(), QStringList{QStringLiteral("versions/3.11/envs/e/pip.conf")});
    QFile(root + QStringLiteral("/versions/3.12/lib/site-packages/a/.pypirc")).open(QIODevice::WriteOnly);
    QDir().mkpath(root + QStringLiteral("/versions/3.12/lib/site-packages/b/.git"));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/versions/3.11/envs/e/pip.conf")));
    EXPECT_EQ(covered(), (QStringList{QStringLiteral("versions/3.12/lib/site-packages/a/.pypirc"),
                                      QStringLiteral("versions/3.12/lib/site-packages/b/.git")}));
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/versions/3.12"), root + QStringLiteral("/versions/3.13")));
    EXPECT_EQ(covered(), (QStringList{QStringLiteral("versions/3.13/lib/site-packages/a/.pypirc"),
                                      QStringLiteral("versions/3.13/lib/site-packages/b/.git")}));
}

// The machine's own private folders, its homes' folder, and a folder that
// holds the home outside them (the build tree), each with its own reason.
TEST(CommandSandbox, ToolchainsLeaveOutTheMachinesPrivateFoldersAndHomes)
{
    QTemporaryDir dir(testsupport::judgedPlace() + QStringLiteral("/toolchains-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    QDir().mkpath(root + QStringLiteral("/home"));
    const commandsandbox::Withheld withheld = commandsandbox::withheld(root + QStringLiteral("/home"), {}, {}, {});
    ASSERT_TRUE(std::none_of(withheld.privateFolders.begin(), withheld.privateFolders.end(),
                             [&](const QString& p) { return root.startsWith(p + u'/'); }))
        << "the build tree lies in a private folder";
    EXPECT_TRUE(withheld.homes.contains(QStringLiteral("/root")));
    const QList<std::pair<QString, QString>> rows{{QStringLiteral("/run"), QStringLiteral("位于临时或运行时目录")},
                                                  {QStringLiteral("/tmp"), QStringLiteral("位于临时或运行时目录")},
                                                  {QStringLiteral("/dev"), QStringLiteral("位于临时或运行时目录")},
                                                  {QStringLiteral("/var"), QStringLiteral("包含临时或运行时目录")},
                                                  {QStringLiteral("/root"), QStringLiteral("是主目录或包含主目录")},
                                                  {QStringLiteral("/"), QStringLiteral("是根目录")},
                                                  {root, QStringLiteral("是主目录或包含主目录")}};
    for (const auto& [entry, why] : rows) {
        const commandsandbox::Toolchains found = commandsandbox::toolchains(entry, withheld);
        EXPECT_TRUE(found.folders.isEmpty()) << entry.toStdString();
        ASSERT_EQ(found.leftOut.size(), 1) << entry.toStdString();
        EXPECT_EQ(found.leftOut[0].second, why) << entry.toStdString();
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
