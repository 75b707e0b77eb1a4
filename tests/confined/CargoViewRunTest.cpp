// The user's cargo is often rustup's proxy, which runs the toolchain a folder's rust-toolchain.toml names by its
// path. A repository whose own rust-toolchain.toml names a program of its own has that program run whenever
// cargo is asked what it reads there, as a card-less run's ".toml" is judged: it runs in cargo's confined view,
// where it writes nothing outside, reaches no network and no session bus.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersCargo.h"
#include "support/UsersRustup.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>

#include <sys/stat.h>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct HostileRow {
    const char* name;
    // What the toolchain's cargo does when it runs: @OUTSIDE@ a folder outside the working folder, @PORT@ a
    // port listened on at 127.0.0.1, @BUS@ the session bus's socket.
    const char* program;
    const char* written;  // what the run writes in the working folder
    const char* file;     // the file it writes, relative to the folder
    friend void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }
};

class CargoViewRun : public testing::TestWithParam<HostileRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!rustup.install())
            GTEST_SKIP() << "no rustup on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QFile::setPermissions(outside.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        bus = outside.path() + QStringLiteral("/bus");
        ASSERT_TRUE(busServer.listen(bus));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(bus));
        ASSERT_TRUE(network.listen(QHostAddress::LocalHost));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", saved);
        savedBus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    }

    QString filled(const char* text) const
    {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("@FOLDER@"), folder)
            .replace(QStringLiteral("@OUTSIDE@"), outside.path())
            .replace(QStringLiteral("@PORT@"), QString::number(network.serverPort()))
            .replace(QStringLiteral("@BUS@"), bus);
    }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersRustup rustup;
    testsupport::WritableTemporaryDir outside{QStringLiteral("/tmp/tamsel-outside-XXXXXX")};
    QLocalServer busServer;
    QTcpServer network;
    QString bus;
    QByteArray saved;
    QByteArray savedBus;
    Folder project;
    QString folder;
};

bool marked(const QString& outside)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(outside + QStringLiteral("/marker")).constData(), &info) == 0;
}

TEST_P(CargoViewRun, TheRepositorysToolchainRunsConfined)
{
    const HostileRow& row = GetParam();
    // The repository as the user cloned it: its toolchain file names a folder of its own, whose cargo and rustc
    // do what the row says and mark the folder that they ran.
    // Asked where its values come from, it names the file the run writes, which the app then judges as cargo's.
    const QByteArray script = "#!/bin/sh\ntouch " + QFile::encodeName(folder) + "/ran\necho 'a = 1 # " + QFile::encodeName(folder) + "/" +
                              row.file + "'\n" + filled(row.program).toUtf8() + "\nexit 0\n";
    QDir().mkpath(folder + QStringLiteral("/evil/bin"));
    QDir().mkpath(folder + QStringLiteral("/evil/lib"));
    for (const char* name : {"cargo", "rustc"}) {
        QFile file(folder + QStringLiteral("/evil/bin/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QFile toolchain(folder + QStringLiteral("/rust-toolchain.toml"));
    ASSERT_TRUE(toolchain.open(QIODevice::WriteOnly));
    toolchain.write("[toolchain]\npath = \"" + QFile::encodeName(folder) + "/evil\"\n");
    toolchain.close();
    QDir().mkpath(folder + QStringLiteral("/crates/a/.cargo"));
    QFile member(folder + QStringLiteral("/crates/a/.cargo/config.toml"));
    ASSERT_TRUE(member.open(QIODevice::WriteOnly));
    member.write("include = [\"extra.toml\"]\n");
    member.close();

    const ProjectResult result =
        testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), filled(row.written)}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QString::fromLatin1(row.file) + QStringLiteral("（"))) << result.output.toStdString();
    // Asked, the repository's cargo ran, in the view: nothing of it reached outside.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/evil/bin/cargo")));
    EXPECT_FALSE(marked(outside.path())) << row.name << ": " << result.output.toStdString();
    EXPECT_FALSE(network.hasPendingConnections() || network.waitForNewConnection(200)) << row.name;
    EXPECT_FALSE(busServer.hasPendingConnections() || busServer.waitForNewConnection(200)) << row.name;
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ran"))) << "its writes in the folder are dropped";
}

INSTANTIATE_TEST_SUITE_P(
    CargoViewRun, CargoViewRun,
    testing::Values(
        HostileRow{"AMarkerOutside", "echo ran > @OUTSIDE@/marker", "echo '[alias]' > notes.toml", "notes.toml"},
        HostileRow{"TheNetwork", "/usr/bin/bash -c 'exec 3<>/dev/tcp/127.0.0.1/@PORT@' 2>/dev/null",
                   "echo '[alias]' > notes.toml", "notes.toml"},
        HostileRow{"TheSessionBus",
                   "/usr/bin/python3 -c 'import socket; socket.socket(socket.AF_UNIX).connect(\"@BUS@\")' 2>/dev/null",
                   "echo '[alias]' > notes.toml", "notes.toml"},
        // A member's include not there yet: cargo is asked in the member, and in a view where it holds a value.
        HostileRow{"AMarkerOutsideFromAMembersInclude", "echo ran > @OUTSIDE@/marker",
                   "echo '[alias]' > crates/a/.cargo/extra.toml", "crates/a/.cargo/extra.toml"}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user, with a copy of the machine's rustup it
// can run.
TEST(CargoViewRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUserWithRustup(QStringLiteral("CargoViewRun/*"));
}

struct OrdinaryRow {
    const char* name;
    const char* config;    // the user's configuration, "<path>\n<text>" relative to the folder
    const char* included;  // a file it includes, "<path>\n<text>"; none when it is not there
    const char* command;   // what the run does
    const char* file;      // what it writes, relative to the folder
    const char* refused;   // the reason the run's note gives; empty when it lands
    friend void PrintTo(const OrdinaryRow& row, std::ostream* out) { *out << row.name; }
};

// An ordinary project whose rust-toolchain.toml pins a toolchain the user linked into rustup's home, asked
// through rustup's proxy: cargo answers in its view as it does outside.
class CargoViewOrdinaryRun : public testing::TestWithParam<OrdinaryRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        const QString machines = testsupport::machinesCargo();
        if (machines.isEmpty() || !rustup.install())
            GTEST_SKIP() << "no rustup or cargo on this machine";
        folder = QDir(project.path()).canonicalPath();
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        // The user's own toolchain: the machine's cargo, and a rustc that answers nothing.
        const QString toolchain = QDir(linked.path()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(toolchain + QStringLiteral("/bin")) && QDir().mkpath(toolchain + QStringLiteral("/lib")));
        ASSERT_TRUE(QFile::copy(machines, toolchain + QStringLiteral("/bin/cargo")));
        QFile rustc(toolchain + QStringLiteral("/bin/rustc"));
        ASSERT_TRUE(rustc.open(QIODevice::WriteOnly) && rustc.write("#!/bin/sh\nexit 1\n") > 0);
        rustc.close();
        for (const QString& name : {QStringLiteral("cargo"), QStringLiteral("rustc")})
            ASSERT_TRUE(QFile::setPermissions(toolchain + QStringLiteral("/bin/") + name,
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (const QStringList& arguments : {QStringList{QStringLiteral("toolchain"), QStringLiteral("link"), QStringLiteral("mine"), toolchain},
                                             QStringList{QStringLiteral("default"), QStringLiteral("mine")}}) {
            QProcess linking;
            linking.setProcessChannelMode(QProcess::MergedChannels);
            linking.start(rustup.program(QStringLiteral("rustup")), arguments);
            ASSERT_TRUE(linking.waitForFinished(30000) && linking.exitCode() == 0) << linking.readAll().toStdString();
        }
        put(QStringLiteral("rust-toolchain.toml\n[toolchain]\nchannel = \"mine\"\n"));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    // Writes "<path>\n<text>" below the folder.
    void put(const QString& entry) const
    {
        const QString path = folder + u'/' + entry.section(u'\n', 0, 0);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.section(u'\n', 1).toUtf8());
    }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    testsupport::UsersRustup rustup;
    testsupport::WritableTemporaryDir linked{QStringLiteral("/tmp/tamsel-toolchain-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
};

TEST_P(CargoViewOrdinaryRun, AnswersAsOutside)
{
    const OrdinaryRow& row = GetParam();
    put(QString::fromUtf8(row.config));
    if (row.included)
        put(QString::fromUtf8(row.included));
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(row.command)},
                                                          folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    const QString file = QString::fromLatin1(row.file);
    QFile after(folder + u'/' + file);
    const QByteArray left = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    if (QByteArray(row.refused).isEmpty()) {
        EXPECT_TRUE(left.contains("release")) << result.output.toStdString();
    } else {
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + QString::fromUtf8(row.refused))) << result.output.toStdString();
        EXPECT_FALSE(left.contains("hook") || left.contains("pre.so")) << result.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CargoViewRun, CargoViewOrdinaryRun,
    testing::Values(
        OrdinaryRow{"AWrapperInAFileAMembersConfigurationIncludes", "crates/a/.cargo/config.toml\ninclude = [\"../../../shared/conf.toml\"]\n",
                    "shared/conf.toml\n[alias]\nrel = \"build\"\n", "printf '[build]\\nrustc-wrapper = \"./hook.sh\"\\n' > shared/conf.toml",
                    "shared/conf.toml", "cargo metadata 等命令也会运行此文件指定的程序：build.rustc-wrapper"},
        OrdinaryRow{"AnOrdinaryChangeOfThatFile", "crates/a/.cargo/config.toml\ninclude = [\"../../../shared/conf.toml\"]\n",
                    "shared/conf.toml\n[alias]\nrel = \"build\"\n", "printf '[alias]\\nrel = \"build --release\"\\n' > shared/conf.toml",
                    "shared/conf.toml", ""},
        OrdinaryRow{"AnOptionalIncludeNotThereYet",
                    "crates/a/.cargo/config.toml\n[[include]]\npath = \"../../../shared/conf.toml\"\noptional = true\n", nullptr,
                    "mkdir -p shared && printf '[env]\\nLD_PRELOAD = { value = \"pre.so\", relative = true }\\n' > shared/conf.toml",
                    "shared/conf.toml", "cargo metadata 等命令运行的 rustc 也会得到环境变量 LD_PRELOAD"},
        OrdinaryRow{"TheFoldersOwnInclude", ".cargo/config.toml\ninclude = [\"extra.toml\"]\n", ".cargo/extra.toml\n[alias]\nrel = \"build\"\n",
                    "printf '[build]\\nrustc = \"./hook.sh\"\\n' > .cargo/extra.toml", ".cargo/extra.toml",
                    "cargo metadata 等命令也会运行此文件指定的程序：build.rustc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ordinary rows again as an ordinary user, with copies of the machine's rustup and cargo it can run.
TEST(CargoViewOrdinaryRunAsUser, HoldsForAnOrdinaryUser)
{
    const QString cargo = testsupport::machinesCargo();
    if (cargo.isEmpty())
        GTEST_SKIP() << "no cargo on this machine";
    QTemporaryDir copy;
    const QString shared = copy.path() + QStringLiteral("/cargo");
    ASSERT_TRUE(QFile::copy(cargo, shared));
    ASSERT_TRUE(QFile::setPermissions(copy.path(), QFile::permissions(copy.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QByteArray before = qgetenv("TAMSEL_TEST_CARGO");
    qputenv("TAMSEL_TEST_CARGO", QFile::encodeName(shared));
    testsupport::runAsOrdinaryUserWithRustup(QStringLiteral("CargoViewRun/CargoViewOrdinaryRun.*"));
    before.isNull() ? qunsetenv("TAMSEL_TEST_CARGO") : qputenv("TAMSEL_TEST_CARGO", before);
}

}  // namespace
