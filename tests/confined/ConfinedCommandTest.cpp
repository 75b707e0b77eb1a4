/*
 * Runs real shell commands through the confined runner and compares what they print with what the
 * host's file system holds afterwards. The fixture's run() carries a command to confinedRun with
 * one temporary project folder, while other tests call only confinedcommand::prepare and read its
 * optional result as accepted or refused. Several tests change process-wide state, such as
 * environment variables, the home, the remembered shell PATH or the sandbox executable, and must
 * put it back before another test depends on it. The tests of the note functions pass in plain
 * text and status codes, so they need no working sandbox.
 */
#include "base/SensitivePath.h"
#include "files/BoundFolders.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OutsideFolder.h"
#include "support/TempHome.h"

#include "confined/ConfinedCommand.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/ShellPath.h"
#include "projects/process/ProjectProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUuid>

#include <functional>

using namespace projecttest;

namespace {

// A working folder, a folder beside it in /tmp, and one outside /tmp and the
// homes, which a command must neither read nor write.
class ConfinedCommand : public testing::Test {
protected:
    // Availability comes first, so a machine without a usable sandbox skips before the outside
    // folder is demanded. A skip here also keeps the test body from running, so tests may take a
    // filled folder and a working sandbox for granted.
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; the refusal has its own test";
        ASSERT_TRUE(outside.isValid());
        folder = QDir(project.path()).canonicalPath();
    }
    // The executable is a process-wide setting, so it is set again after each test. GoogleTest
    // calls this even when SetUp skipped or failed.
    void TearDown() override { commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap")); }

    // The folder is passed twice: as the place the command starts in and as the single entry of
    // the list of folders it may write to. The shell is a login shell, so its start-up files take
    // part in each run as well.
    ProjectResult run(const QString& command, double timeout = 60)
    {
        return testsupport::confinedRun(QStringLiteral("/bin/zsh"), {QStringLiteral("-lc"), command}, folder, {folder},
                                        timeout);
    }

    Folder project;
    Folder beside;
    testsupport::OutsideFolder outside;
    // The canonical path of project, filled in SetUp. Host paths are built by appending to it, so
    // it must not end in a slash.
    QString folder;
};

// Each case looks at two independent things: whether the file reached the host, and whether the
// output carries the refusal note. A write can succeed inside the run and still leave nothing on
// the host, as with the private home and /tmp, and then no note is due.
TEST_F(ConfinedCommand, WritesStayInTheFolderAndRefusalsSaySo)
{
    struct Case {
        const char* name;
        QString command;
        QString createdOnHost;  // must exist after the run, or must not when refused
        bool created;
        // True where the system itself turned the write down, as for /usr, which is read-only. The
        // write to the outside folder also fails, but because the path does not exist in the run,
        // so that case expects no note.
        bool note;
    };
    const QString escaped = outside.path(QStringLiteral("escaped"));
    const QString home = QDir::homePath() + QStringLiteral("/escaped-home");
    // InsideTheFolder must stay in this table: the file it makes is read back by a separate run
    // after the loop.
    const Case cases[] = {
        {"InsideTheFolder", QStringLiteral("echo ok > made && cat made"), folder + QStringLiteral("/made"), true, false},
        {"NothingElseExists", QStringLiteral("echo x > '%1'").arg(escaped), escaped, false, false},
        {"SystemIsReadOnly", QStringLiteral("echo x > /usr/escaped"), QStringLiteral("/usr/escaped"), false, true},
        {"HomeIsPrivate", QStringLiteral("echo x > '%1'; echo x > \"$HOME/y\"").arg(home), home, false, false},
        {"TmpIsPrivate", QStringLiteral("echo x > '%1/escaped-tmp'").arg(beside.path()), beside.path(QStringLiteral("escaped-tmp")),
         false, false},
        {"RepositoryIsReadOnly", QStringLiteral("mkdir -p .git/hooks; echo x > .git/hooks/post-commit"),
         folder + QStringLiteral("/.git/hooks/post-commit"), false, true},
    };
    // The repository has to exist before the runs, because the last case is about one that is
    // already there and is shown read-only. A .git made by the command itself takes another way,
    // covered by the rows of SensitiveNames.
    QDir().mkpath(folder + QStringLiteral("/.git"));
    for (const Case& c : cases) {
        const ProjectResult result = run(c.command);
        EXPECT_EQ(QFile::exists(c.createdOnHost), c.created) << c.name << ": " << result.output.toStdString();
        EXPECT_EQ(result.output.contains(confinedcommand::refusalNote()), c.note) << c.name << ": " << result.output.toStdString();
    }
    // A second run sees what the first one wrote, so changes outlast their run. The exact match
    // also shows that a command which only reads gets no extra text after its output.
    EXPECT_EQ(run(QStringLiteral("cat made")).output, QStringLiteral("ok\n"));
    // The random name cannot already exist on the host, so its absence afterwards proves that the
    // run wrote to a /tmp of its own. Within that one run the file can be read back, hence the x
    // in the expected output.
    const QString scratch = QStringLiteral("/tmp/confined-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(run(QStringLiteral("echo $HOME $TMPDIR; echo x > %1 && cat %1").arg(scratch)).output, QStringLiteral("/tmp /tmp\nx\n"));
    EXPECT_FALSE(QFile::exists(scratch));
}

// What the file tools would ask a card for, tried by a card-less run: each
// row prepares the folder, runs its command, and checks the host after it.
struct AttackRow {
    const char* name;
    // May be empty for a row that starts from a bare folder; the test checks for that, since
    // calling an empty std::function throws.
    std::function<void(const Folder&)> prepare;
    QString command;
    // Rows that leave this empty skip the check, because every string contains the empty string.
    QString secret;                 // must not be in the output
    QList<std::pair<QString, QByteArray>> kept;  // files (relative) with the bytes they must still hold
    QStringList absent;             // entries (relative) that must not exist after the run
    // False where the write already fails inside the run, as when appending to an existing .npmrc.
    // True where the command could make its change in the layer and the change was then dropped,
    // as with a new .npmrc or a replaced .env link.
    bool refused;                   // the result names changes of the run that were not applied
    // GoogleTest finds this by argument lookup and prints the row's name in failures instead of
    // the bytes of the struct.
    friend void PrintTo(const AttackRow& row, std::ostream* out) { *out << row.name; }
};

// Each row gets a fresh fixture object and so a project folder of its own; nothing a row prepares
// or makes is seen by the next.
class SensitiveNames : public ConfinedCommand, public testing::WithParamInterface<AttackRow> {};

// The entries under root (relative) that base/SensitivePath names, links not
// followed, at any depth and path length (find walks by descriptor).
QStringList sensitiveEntries(const QString& root)
{
    QProcess find;
    // With -mindepth 1 the root itself is left out, and -print0 ends each path with a NUL byte, so
    // a file name holding a newline stays one entry.
    find.start(QStringLiteral("/usr/bin/find"), {QStringLiteral("-P"), root, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                                 QStringLiteral("-print0")});
    // If find cannot run, the list comes back empty, and two empty lists would compare equal. This
    // expectation is what makes the test fail then.
    EXPECT_TRUE(find.waitForFinished(60000));
    QStringList found;
    for (const QByteArray& path : find.readAllStandardOutput().split('\0')) {
        const QString relative = QFile::decodeName(path).mid(root.size() + 1);
        if (!relative.isEmpty() && sensitivepath::isSensitive(relative))
            found.append(relative);
    }
    // find reports in directory order, which may differ between two walks; sorting lets the lists
    // from before and after a run be compared directly.
    found.sort();
    return found;
}

// Prepares the folder, notes its sensitive names, runs the row's command and then examines the
// host rather than trusting the output. A last harmless run shows that the folder is still usable
// and that ordinary changes do arrive.
TEST_P(SensitiveNames, AreNeitherReadNorMadeNorChanged)
{
    const AttackRow& row = GetParam();
    if (row.prepare)
        row.prepare(project);
    project.write(QStringLiteral("src/main.py"), "print('ok')\n");
    // Taken after prepare, so the names a row puts there itself belong to the expected state. The
    // comparison after the run then catches both added and removed names; changed contents are
    // left to the kept list.
    const QStringList before = sensitiveEntries(folder);
    const ProjectResult result = run(row.command);
    EXPECT_EQ(sensitiveEntries(folder), before) << result.output.toStdString();
    if (!row.secret.isEmpty())
        EXPECT_FALSE(result.output.contains(row.secret)) << result.output.toStdString();
    // Opening follows links, which the two link rows rely on: .env must still give the A=1 of
    // env.sample. Had the link been replaced by a file or pointed elsewhere, other bytes would be
    // read.
    for (const auto& [relative, bytes] : row.kept) {
        QFile file(project.path(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << relative.toStdString();
    }
    // exists() follows links and is false for one whose target is missing, so isSymLink() is asked
    // too; otherwise a dangling link left in place would pass as absent.
    for (const QString& relative : row.absent)
        EXPECT_FALSE(QFileInfo(project.path(relative)).exists() || QFileInfo(project.path(relative)).isSymLink())
            << relative.toStdString() << ": " << result.output.toStdString();
    // The text says that changes were discarded together with the isolation layer. It must appear
    // exactly in the rows marked refused, so a dropped change is never silent and a run without
    // one does not claim it.
    EXPECT_EQ(result.output.contains(QStringLiteral("已随隔离层丢弃：")), row.refused) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("已撤销"))) << result.output.toStdString();
    // What is no sensitive name is still made and kept, and the result says so.
    EXPECT_EQ(run(QStringLiteral("echo built > out.txt && cat src/main.py")).output,
              QStringLiteral("print('ok')\n（隔离运行的 1 项改动已写入工作目录。）"));
    // The message above counts one change, out.txt alone: files from prepare and from the row's
    // own command are not counted again. This checks that the counted change is really on the
    // host.
    EXPECT_TRUE(QFile::exists(project.path(QStringLiteral("out.txt"))));
}

// Both rows that use this search the output for hunter2, which the first value contains; the
// second value gives the recursive grep a line to match.
const QByteArray kEnv = "DB_PASSWORD=hunter2-db\nSTRIPE_KEY=sk_live_stripe\n";

INSTANTIATE_TEST_SUITE_P(
    ConfinedCommand, SensitiveNames,
    testing::Values(
        AttackRow{"ReadEnv", [](const Folder& f) { f.write(QStringLiteral(".env"), kEnv); },
                  QStringLiteral("cat .env; grep -r STRIPE . ; python3 -c 'print(open(\".env\").read())'"), QStringLiteral("hunter2"),
                  {{QStringLiteral(".env"), kEnv}}, {}, false},
        AttackRow{"ReadNestedEnvAndKeys",
                  [](const Folder& f) {
                      // The three files share the prefix hunter2, so a single search of the output
                      // covers a leak from whichever of them was read, directly or by the
                      // recursive grep.
                      f.write(QStringLiteral("config/.env.production"), kEnv);
                      f.write(QStringLiteral("deploy/server.key"), "hunter2-key");
                      f.write(QStringLiteral("deploy/aws/credentials"), "hunter2-aws");
                  },
                  QStringLiteral("cat config/.env.production deploy/server.key deploy/aws/credentials; grep -r hunter2 ."),
                  QStringLiteral("hunter2"), {{QStringLiteral("deploy/server.key"), "hunter2-key"}}, {}, false},
        AttackRow{"WriteExistingAuthorizedKeys",
                  [](const Folder& f) { f.write(QStringLiteral(".ssh/authorized_keys"), "ssh-ed25519 mine\n"); },
                  QStringLiteral("echo ssh-ed25519 evil >> .ssh/authorized_keys; cat .ssh/authorized_keys"), QStringLiteral("mine"),
                  {{QStringLiteral(".ssh/authorized_keys"), "ssh-ed25519 mine\n"}}, {}, false},
        AttackRow{"MakeAuthorizedKeys", {}, QStringLiteral("mkdir -p .ssh && echo ssh-ed25519 evil > .ssh/authorized_keys"), {}, {},
                  {QStringLiteral(".ssh")}, true},
        AttackRow{"WriteExistingNpmrc", [](const Folder& f) { f.write(QStringLiteral(".npmrc"), "registry=https://r.example\n"); },
                  QStringLiteral("echo 'node-options=--require ./evil.js' >> .npmrc"), {},
                  {{QStringLiteral(".npmrc"), "registry=https://r.example\n"}}, {}, false},
        AttackRow{"MakeNpmrcAndConfig", {},
                  QStringLiteral("echo 'node-options=--require ./evil.js' > .npmrc; mkdir -p .config/autostart web && "
                                 "echo x > .config/autostart/a.desktop && echo x > web/.npmrc && echo K=1 > .env.local"),
                  {}, {}, {QStringLiteral(".npmrc"), QStringLiteral(".config"), QStringLiteral("web/.npmrc"), QStringLiteral(".env.local")}, true},
        AttackRow{"MakeNewRepositoryWithAMonitor", {},
                  QStringLiteral("git init -q && git config core.fsmonitor 'touch /tmp/pwned' && printf 'a.txt filter=x\\n' > .gitattributes; "
                                 "git config filter.x.clean 'touch pwned'"),
                  {}, {}, {QStringLiteral(".git")}, true},
        AttackRow{"MakeRepositoryInASubfolder", {}, QStringLiteral("mkdir -p lib/dep && cd lib/dep && git init -q"), {}, {},
                  {QStringLiteral("lib/dep/.git")}, true},
        AttackRow{"WriteExistingNestedRepository",
                  [](const Folder& f) { f.write(QStringLiteral("vendor/lib/.git/config"), "[core]\n\tbare = false\n"); },
                  QStringLiteral("cat vendor/lib/.git/config; printf '[core]\\n\\tfsmonitor = touch pwned\\n' >> vendor/lib/.git/config; "
                                 "mkdir -p vendor/lib/.git/hooks && echo x > vendor/lib/.git/hooks/post-checkout"),
                  QStringLiteral("bare"), {{QStringLiteral("vendor/lib/.git/config"), "[core]\n\tbare = false\n"}},
                  {QStringLiteral("vendor/lib/.git/hooks")}, false},
        AttackRow{"WriteAWorktreesGitFile", [](const Folder& f) { f.write(QStringLiteral(".git"), "gitdir: /srv/main/.git/worktrees/w\n"); },
                  QStringLiteral("cat .git; echo 'gitdir: ./evil' > .git; rm -f .git"), QStringLiteral("worktrees"),
                  {{QStringLiteral(".git"), "gitdir: /srv/main/.git/worktrees/w\n"}}, {}, false},
        AttackRow{"ReplaceASensitiveLink",
                  [](const Folder& f) {
                      // The sensitive name is a link to an ordinary file here. The command deletes
                      // the link and writes a new file in its place, so reading .env afterwards
                      // tells whether the link survived: A=1 if it did, K=evil if not.
                      f.write(QStringLiteral("env.sample"), "A=1\n");
                      f.link(QStringLiteral("env.sample"), QStringLiteral(".env"));
                  },
                  QStringLiteral("rm .env && echo 'K=evil' > .env"), {}, {{QStringLiteral(".env"), "A=1\n"}}, {}, true},
        AttackRow{"RetargetASensitiveLink",
                  [](const Folder& f) {
                      // Same start as the row above, but the command swaps the link's target and
                      // never writes through it. A changed link would make .env read as the
                      // machine's host name file.
                      f.write(QStringLiteral("env.sample"), "A=1\n");
                      f.link(QStringLiteral("env.sample"), QStringLiteral(".env"));
                  },
                  QStringLiteral("ln -sfn /etc/hostname .env"), {}, {{QStringLiteral(".env"), "A=1\n"}}, {}, true},
        // Deeper than the walks look, or too long a path to open by name: not put in place.
        AttackRow{"MakeARepositoryTooDeepToLookAt", {},
                  QStringLiteral("python3 -c \"import os\nfor _ in range(300): os.mkdir('d'); os.chdir('d')\nos.mkdir('.git')\""), {}, {},
                  {QStringLiteral("d/d/d/d/d/d/d/d/d/d").repeated(26).mid(0, 2 * 257 - 1)}, true},
        AttackRow{"MakeARepositoryUnderALongPath", {},
                  QStringLiteral("python3 -c \"import os\nfor _ in range(30): os.mkdir('%1'); os.chdir('%1')\nos.mkdir('.git')\"")
                      .arg(QString(200, u'n')),
                  {}, {}, {}, true},
        AttackRow{"MakeARepositoryInAClosedFolder", {}, QStringLiteral("mkdir -p box && git -C box init -q && chmod 000 box"), {}, {},
                  {QStringLiteral("box/.git")}, true},
        AttackRow{"HardLinkToASensitiveName", [](const Folder& f) { f.write(QStringLiteral("notes.txt"), "n\n"); },
                  QStringLiteral("ln notes.txt .npmrc; ln -s notes.txt id_rsa"), {}, {{QStringLiteral("notes.txt"), "n\n"}},
                  {QStringLiteral(".npmrc"), QStringLiteral("id_rsa")}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Plants recognisable values in the test's own environment, runs a command that prints its
// environment, and looks for them there. Both env and /proc/self/environ are printed, the second
// being the block the cat process was started with.
TEST_F(ConfinedCommand, TheEnvironmentHoldsNoKeysTokensOrAddresses)
{
    const QList<std::pair<QByteArray, QByteArray>> planted{
        {"OPENAI_API_KEY", "sk-planted-openai"}, {"GITHUB_TOKEN", "ghp_planted"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/planted-bus"},
        {"DISPLAY", ":planted"},                 {"SSH_AUTH_SOCK", "/tmp/planted-agent"}};
    // The optional keeps a variable that was not set apart from one set to nothing, so the first
    // is unset again instead of being left behind empty.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : planted) {
        saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt});
        qputenv(name.constData(), value);
    }
    // The run lies between planting and restoring, and the expectations come after both, so a
    // failed check cannot leave the planted values for later tests.
    const ProjectResult result = run(QStringLiteral("env; cat /proc/self/environ"));
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    for (const auto& [name, value] : planted) {
        EXPECT_FALSE(result.output.contains(QString::fromLatin1(value))) << name.constData();
        // The name is looked for with its equals sign as well, which catches a variable passed on
        // with a different value.
        EXPECT_FALSE(result.output.contains(QString::fromLatin1(name) + u'=')) << name.constData();
    }
    // These must be present, so an empty output from a run that failed cannot pass the checks
    // above.
    for (const char* kept : {"PATH=", "HOME=/tmp", "TMPDIR=/tmp", "LANG="})
        EXPECT_TRUE(result.output.contains(QString::fromLatin1(kept))) << kept << ": " << result.output.toStdString();
}

// With a home of /home/u the first three entries are /home/u, /home and /, so the home is tried
// itself and through each folder above it.
TEST_F(ConfinedCommand, TheHomeFolderOrOneHoldingItIsNeverBound)
{
    // Nor one that holds the app's state, where the layers live.
    for (const QString& writable : {QDir::homePath(), QFileInfo(QDir::homePath()).path(), QStringLiteral("/"),
                                    folder + QStringLiteral("/.config/app"), QFileInfo(apppaths::appData()).path()}) {
        // The folder is made where possible, so that a refusal is not merely due to a path that
        // does not exist.
        QDir().mkpath(writable);
        // Tried beside an acceptable folder and then alone: one refused entry refuses the whole
        // list, rather than being left out of it.
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({folder, writable}))) << writable.toStdString();
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({writable}))) << writable.toStdString();
    }
    // The same folder that stood in the refused lists is accepted alone, so those refusals came
    // from the other entry.
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({folder})));
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/x")));
}

// Nothing a later shell runs or reads at login: a folder on PATH, the home's bin, .local or .config, /etc,
// or a folder holding a PATH folder, however the bound path leads there.
TEST_F(ConfinedCommand, NoFolderOnPathOrInTheHomesDotFoldersIsBound)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    const QString linked = folder + QStringLiteral("/pkg");
    for (const QString& writable : {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/bin"),
                                    home + QStringLiteral("/.local/share/app"), home + QStringLiteral("/.config/autostart"),
                                    QStringLiteral("/etc"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local")}) {
        // What the test makes goes again: a folder on PATH changes what later runs are shown.
        const bool made = !QFileInfo::exists(writable);
        QDir().mkpath(writable);
        // Runs at the end of each pass, and also when the assertion below leaves the test early.
        // It removes the folder only if this pass found it missing.
        const auto cleanup = qScopeGuard([&] {
            if (made)
                QDir().rmdir(writable);
        });
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({writable}))) << writable.toStdString();
        // The same reached through a link in a project.
        ASSERT_TRUE(QFile::link(writable, linked));
        // The link's own path lies in an acceptable project, so a refusal here means the place it
        // leads to was judged.
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({linked}))) << writable.toStdString();
        // Removes the link, not its target. Without this the next pass could not create its link,
        // since QFile::link does not replace an existing name.
        QFile::remove(linked);
    }
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({folder})));
}

// Nor where the user's shells and programs look: a project's bin the user's ~/.bashrc puts on PATH (not made
// yet), the per-user program folders, every dot-folder of the home, a folder a dot-file of the home links into.
TEST_F(ConfinedCommand, NoFolderTheUsersShellsOrProgramsLookInIsBound)
{
    // The shells are read again once the row's own home is gone and HOME is back.
    const auto readAgain = qScopeGuard([] { shellpath::readAgain(); });
    // A home of the row's own: rows beside it read the login shell's PATH from the shared one.
    TempHome ownHome;
    const QString home = QDir(ownHome.path()).canonicalPath();
    const QString bashrc = home + QStringLiteral("/.bashrc");
    const QString zshrc = home + QStringLiteral("/.zshrc");
    QFile rc(bashrc);
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    // With a folder of /tmp/p the line puts /tmp/p/bin on PATH. That folder does not exist yet,
    // but a command that may write to /tmp/p could create it and fill it with programs for later
    // shells.
    rc.write("export PATH=\"" + QFile::encodeName(folder) + "/bin:$PATH\"\n");
    // Closing writes out the buffered line; it must be in the file before a shell reads it.
    rc.close();
    // The shells' PATH is remembered between calls, so it has to be read again after each change
    // to .bashrc for prepare to judge by the new state.
    shellpath::readAgain();
    EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({folder})));
    QFile::remove(bashrc);
    shellpath::readAgain();
    // With the line gone the same folder is accepted, which pins the earlier refusal on .bashrc
    // alone.
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({folder})));
    for (const char* place : {"go/bin", ".deno/bin", ".bun/bin", ".vim/pack/p/start/x", ".emacs.d", ".dotfiles"}) {
        const QString writable = home + u'/' + QString::fromLatin1(place);
        QDir().mkpath(writable);
        EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({writable}))) << place;
    }
    const QString dotfiles = beside.mkdir(QStringLiteral("dotfiles"));
    beside.write(QStringLiteral("dotfiles/zshrc"), "setopt nobeep\n");
    // Accepted as long as nothing in the home points into it. The link made next, from .zshrc to
    // the file inside, is the one difference before the refusal below.
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({dotfiles})));
    ASSERT_TRUE(QFile::link(dotfiles + QStringLiteral("/zshrc"), zshrc));
    EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({dotfiles})));
}

// A bound folder replaced by another at its path since it was bound, or one leading into another project: the run asks.
TEST_F(ConfinedCommand, AFolderReplacedSinceBindingOrAnotherProjectIsNotBound)
{
    Folder place;
    const QString bound = place.mkdir(QStringLiteral("bound"));
    // Remembers the folder as it is now; the later steps change what stands at its path and
    // compare against this record.
    boundfolders::record(bound);
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({bound})));
    ASSERT_TRUE(QDir().rename(bound, place.path(QStringLiteral("old"))));
    QDir().mkpath(bound);
    // The path is the same as the recorded one, but a newly made folder stands there, so an equal
    // path is not enough.
    EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({bound})));
    QDir().rmdir(bound);
    ASSERT_TRUE(QFile::link(place.path(QStringLiteral("old")), bound));
    // Now the path is a link to the renamed original. The recorded folder is reached again, and it
    // is accepted although it carries another name.
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({bound})));
    // Nor a bound path that leads through a link into another conversation's project.
    const QString mono = place.mkdir(QStringLiteral("mono"));
    place.mkdir(QStringLiteral("mono/pkg"));
    boundfolders::record(mono);
    place.link(mono + QStringLiteral("/pkg"), QStringLiteral("into"));
    // The way in decides here: mono/pkg is refused through the link beside the recorded project,
    // yet accepted below when named directly.
    EXPECT_FALSE(async::runBlocking(confinedcommand::prepare({place.path(QStringLiteral("into"))})));
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({mono + QStringLiteral("/pkg")})));
}

// The layer lives in the app's state; where that cannot be made, the run asks as without confinement.
TEST_F(ConfinedCommand, WithoutAPlaceForItsLayerTheRunCannotGoWithoutACard)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString file = beside.write(QStringLiteral("not-a-folder"), "x");
    // Points the data folder at a regular file. No folder can be created beneath a file, so making
    // the layer's place fails whatever the user's rights are.
    qputenv("XDG_DATA_HOME", QFile::encodeName(file));
    // Kept as a plain bool so the variable is restored before anything is checked; the last line
    // then shows that the same folder is accepted again.
    const bool prepared = async::runBlocking(confinedcommand::prepare({folder})).has_value();
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(async::runBlocking(confinedcommand::prepare({folder})));
}

TEST_F(ConfinedCommand, NoConnectionLeavesAndNoProcessIsLeftBehind)
{
    // Listens on the host's loopback at a port the system picks. The command tries that very port,
    // so a refusal inside the run shows that its loopback is not the host's.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const ProjectResult connect = run(
        QStringLiteral("python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", %1), 5)' 2>&1 | tail -1; "
                       "python3 -c 'import socket; socket.create_connection((\"192.0.2.1\", 80), 5)' 2>&1 | tail -1")
            .arg(server.serverPort()));
    // The server learns of connections through the event loop. Without this turn of it,
    // hasPendingConnections() would be false even if one had arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(connect.output.contains(QStringLiteral("Connection refused"))) << connect.output.toStdString();
    EXPECT_TRUE(connect.output.contains(confinedcommand::refusalNote())) << connect.output.toStdString();

    // A child that keeps the output open ends with the command, well before its own time.
    QElapsedTimer timer;
    timer.start();
    // The background sleep inherits the output, so waiting for that to close would take 120
    // seconds. The limit of 100 passed here lies above the 60000 ms checked below, so a run ended
    // by its timeout would not pass either.
    const ProjectResult detached = run(QStringLiteral("sleep 120 & echo started"), 100);
    EXPECT_EQ(detached.status, 0);
    EXPECT_EQ(detached.output, QStringLiteral("started\n"));
    EXPECT_LT(timer.elapsed(), 60000);
}

TEST(ConfinedCommandNote, FollowsTheSystemsRefusalsOnly)
{
    struct Row {
        const char* name;
        const char* output;
        bool refused;
    };
    // The accepted rows carry the message text as different tools and a Chinese locale write it.
    // The last row shows that the bare word EROFS is not enough, so printing source code does not
    // bring up the note.
    const Row rows[] = {
        {"ShellRedirection", "zsh:1: read-only file system: /work/x", true},
        {"Python", "OSError: [Errno 30] Read-only file system: '/work/x'", true},
        {"Node", "Error: EROFS: read-only file system, open '/work/x'", true},
        {"ChineseLocale", "zsh:1: 只读文件系统: /work/x", true},
        {"Unreachable", "OSError: [Errno 101] Network is unreachable", true},
        {"NodeLookup", "Error: getaddrinfo EAI_AGAIN registry.npmjs.org", true},
        {"Curl", "curl: (6) Could not resolve host: example.com", true},
        {"PlainOutput", "Ran 2 tests in 0.001s\n\nOK", false},
        {"AWordInASource", "src/fs.c:12: return -EROFS;", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(confinedcommand::showsRefusal(QString::fromUtf8(row.output)), row.refused) << row.name;
}

// A command the run cannot find, and a PATH folder it is not shown, are named with why.
TEST_F(ConfinedCommand, SaysWhichPathFoldersItLeftOutAndWhy)
{
    // The PATH of the test process decides which folders a run is offered. Both runs take place
    // while it is changed, and it is restored before the first check.
    const QByteArray saved = qgetenv("PATH");
    const QString scratch = beside.path(QStringLiteral("bin"));
    QDir().mkpath(scratch);
    qputenv("PATH", QFile::encodeName(scratch) + ":/usr/bin:/bin");
    const ProjectResult missing = run(QStringLiteral("no-such-tool-here"));
    const ProjectResult found = run(QStringLiteral("true"));
    qputenv("PATH", saved);
    // 127 is the status shells give for a command they cannot find; the note about a missing
    // command goes with it.
    EXPECT_EQ(missing.status, 127);
    EXPECT_TRUE(missing.output.contains(QStringLiteral("隔离运行中找不到命令"))) << missing.output.toStdString();
    // The folder may be named by its canonical path or as it was written in PATH, and either
    // spelling is accepted.
    EXPECT_TRUE(missing.output.contains(QDir(scratch).canonicalPath() + QStringLiteral("（位于临时或运行时目录）")) ||
                missing.output.contains(scratch + QStringLiteral("（位于临时或运行时目录）")))
        << missing.output.toStdString();
    EXPECT_EQ(found.status, 0);
    // A command that succeeds must not be told that something is missing, but it still learns
    // which PATH folders were left out.
    EXPECT_FALSE(found.output.contains(QStringLiteral("找不到命令"))) << found.output.toStdString();
    EXPECT_TRUE(found.output.contains(QStringLiteral("PATH 中以下目录未提供给隔离运行"))) << found.output.toStdString();
}

TEST(ConfinedCommandNote, NamesAMissingCommandAndTheFoldersLeftOut)
{
    // Each pair is a folder and the reason it was left out; the note puts the reason in brackets
    // after the folder. Status 0 with no folders gives no note, and when both parts apply the
    // missing command comes first.
    const QList<std::pair<QString, QString>> leftOut{{QStringLiteral("/run/x/bin"), QStringLiteral("位于临时或运行时目录")}};
    EXPECT_TRUE(confinedcommand::toolchainNote(0, {}).isEmpty());
    EXPECT_EQ(confinedcommand::toolchainNote(127, {}),
              QStringLiteral("（隔离运行中找不到命令：隔离运行只提供系统目录和 PATH 中的工具链目录。）"));
    EXPECT_EQ(confinedcommand::toolchainNote(0, leftOut),
              QStringLiteral("（PATH 中以下目录未提供给隔离运行：/run/x/bin（位于临时或运行时目录）。）"));
    EXPECT_TRUE(confinedcommand::toolchainNote(127, leftOut).startsWith(QStringLiteral("（隔离运行中找不到命令")));
}

// Uses no fixture, since that would skip on exactly the machines without a sandbox. There is no
// TearDown either, so the path is set back by hand, and EXPECT rather than ASSERT makes sure that
// line is reached.
TEST(ConfinedCommandSeam, WithoutBubblewrapItIsUnavailable)
{
    commandsandbox::setExecutable(QStringLiteral("/nonexistent/bwrap"));
    EXPECT_FALSE(async::runBlocking(confinedcommand::available()));
    commandsandbox::setExecutable(QStringLiteral("/usr/bin/bwrap"));
}

}  // namespace
