// The user's cargo is often rustup's proxy, which runs the toolchain a folder's rust-toolchain.toml names by its
// path. A repository whose own rust-toolchain.toml names a program of its own has that program run whenever
// cargo is asked what it reads there, as a card-less run's ".toml" is judged: it runs in cargo's confined view,
// where it writes nothing outside, reaches no network and no session bus.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/UsersRustup.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

#include <QLocalServer>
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

}  // namespace
