// What a listing of the repository's configuration guards: included files,
// the hooks folder, and the paths in the work tree the values git runs name;
// never what the app's own command line sets, nor what lies outside.
#include "files/LandingRule.h"
#include "projects/git/RepositoryGuards.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One configuration entry. In value, @FOLDER@ is a marker that the test replaces with the absolute
// work folder, whose path is known only at run time.
struct Listed {
    const char* scope;
    const char* key;
    const char* value;
};

struct GuardRow {
    const char* name;
    QList<Listed> entries;
    QStringList included;  // relative to the folder, or absolute
    // The path relative to the work folder and the reason expected for it. An empty path is the
    // work folder itself: python3 -m json.tool imports from the folder git runs it in, so the
    // folder is guarded and not a single file.
    QList<std::pair<QByteArray, QString>> guarded;
    // Mostly words that could be taken for paths but must not count. In FoldersPythonImportsFrom,
    // scripts is listed because -P keeps a script's folder off Python's import path, while
    // scripts/show.py itself is still guarded as a program.
    QList<QByteArray> free;  // no guard names these
    friend void PrintTo(const GuardRow& row, std::ostream* out) { *out << row.name; }
};

class RepositoryGuards : public testing::TestWithParam<GuardRow> {};

TEST_P(RepositoryGuards, NameWhatGitRunsOrReadsInTheFolder)
{
    const GuardRow& row = GetParam();
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. Resolving it first keeps this
    // path comparable with paths that come out of resolving links below it.
    const QString folder = QDir(dir.path()).canonicalPath() + QStringLiteral("/work");
    // tools is a link to real, so one file has two paths: tools/mon.sh in the configuration has to
    // give a guard for tools/mon.sh and another for real/mon.sh.
    QDir().mkpath(folder + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real"), folder + QStringLiteral("/tools")));
    QString entries;
    // Builds the layout of git config --list --null --show-scope: scope, NUL, key, line feed,
    // value, NUL. An entry reads local, NUL, core.fsmonitor, line feed, true, NUL. The NULs are
    // appended as QChar(0) because one inside a C string would end it.
    for (const Listed& entry : row.entries)
        entries += QString::fromUtf8(entry.scope) + QChar(0) + QString::fromUtf8(entry.key) + u'\n' +
                   QString::fromUtf8(entry.value).replace(QStringLiteral("@FOLDER@"), folder) + QChar(0);
    QStringList included;
    // A path starting with / stays as it is, so /elsewhere/config lies outside the folder and gets
    // no guard, while .gitconfig is placed inside it and does.
    for (const QString& file : row.included)
        included.append(file.startsWith(u'/') ? file : folder + u'/' + file);
    // The fifth argument serves as the home folder and is the parent of work, so ~/work/ssh_config
    // leads to ssh_config inside the work folder and is guarded.
    const QList<landingrule::Guard> guards =
        repositoryguards::fromListing(entries, included, folder, folder + QStringLiteral("/.git"), QDir(dir.path()).canonicalPath(), folder);
    // Gives the reason of the first guard with exactly this path, or nothing. A guard on a parent
    // folder is not considered, so a free path is one without a guard of its own.
    const auto reasonOf = [&](const QByteArray& path) -> std::optional<QString> {
        for (const landingrule::Guard& guard : guards) {
            if (guard.path == path)
                return guard.reason;
        }
        return std::nullopt;
    };
    for (const auto& [path, reason] : row.guarded)
        EXPECT_EQ(reasonOf(path), reason) << path.constData();
    for (const QByteArray& path : row.free)
        EXPECT_EQ(reasonOf(path), std::nullopt) << path.constData();
    // The repository's own hooks are always guarded, the top never by a program's word, only as a folder
    // Python imports from.
    EXPECT_EQ(reasonOf(".git/hooks"), landingrule::hooksReason());
    for (const landingrule::Guard& guard : guards)
        EXPECT_TRUE(!guard.path.isEmpty() || guard.importable) << guard.reason.toStdString();
}

const QString kMonitor = landingrule::programReason(QStringLiteral("core.fsmonitor"));

// The monitor row shows how a command is read: quotes keep scripts/mon itor.js one word, = cuts
// the path from --config, and | starts a second command whose log/m.txt counts too. Bare words
// such as node and tee give no guard. The key matters as well: user.name is ignored although its
// value looks like a path, and core.fsmonitor set to true names no program. In the Python row,
// env, the assignment and the options are passed over to reach tools/conv.py, and its folder tools
// is guarded along with it.
INSTANTIATE_TEST_SUITE_P(
    Listings, RepositoryGuards,
    testing::Values(
        GuardRow{"HooksPathFromTheTop", {{"local", "core.hookspath", ".husky"}, {"global", "core.hookspath", "@FOLDER@/shared-hooks"}}, {},
                 {{".husky", landingrule::hooksReason()}, {"shared-hooks", landingrule::hooksReason()}}, {}},
        GuardRow{"IncludedFilesInsideOnly", {}, {QStringLiteral(".gitconfig"), QStringLiteral("/elsewhere/config")},
                 {{".gitconfig", landingrule::includedReason()}}, {"elsewhere/config"}},
        GuardRow{"TheWordsOfAMonitorCommand",
                 {{"local", "core.fsmonitor", "node 'scripts/mon itor.js' --config=conf/m.json|tee log/m.txt"}},
                 {},
                 {{"scripts/mon itor.js", kMonitor}, {"conf/m.json", kMonitor}, {"log/m.txt", kMonitor}},
                 {"--config", "node", "tee"}},
        GuardRow{"ABooleanMonitorNamesNothing", {{"local", "core.fsmonitor", "true"}}, {}, {}, {"true"}},
        // The app's own -c values are no program of the repository's.
        GuardRow{"TheCommandLineCountsForNothing",
                 {{"command", "core.hookspath", "/dev/null"}, {"command", "core.pager", "cat"}, {"command", "core.editor", "tools/x"}},
                 {},
                 {},
                 {"cat", "tools/x", "real/x"}},
        GuardRow{"DriversHelpersAndShellAliases",
                 {{"local", "filter.lfs.clean", "bin/clean %f"},
                  {"local", "diff.img.textconv", "sh bin/textconv"},
                  {"local", "merge.ours.driver", "bin/merge %O %A %B"},
                  {"local", "credential.https://example.invalid.helper", "!bin/cred"},
                  {"worktree", "gpg.ssh.program", "bin/sign"},
                  {"local", "alias.t", "!sh bin/t.sh"},
                  {"local", "alias.st", "status"},
                  {"global", "credential.helper", "cache --timeout=3600"},
                  {"local", "core.pager", "less -FRX"},
                  {"local", "user.name", "bin/name"}},
                 {},
                 {{"bin/clean", landingrule::programReason(QStringLiteral("filter.lfs.clean"))},
                  {"bin/textconv", landingrule::programReason(QStringLiteral("diff.img.textconv"))},
                  {"bin/merge", landingrule::programReason(QStringLiteral("merge.ours.driver"))},
                  {"bin/cred", landingrule::programReason(QStringLiteral("credential.https://example.invalid.helper"))},
                  {"bin/sign", landingrule::programReason(QStringLiteral("gpg.ssh.program"))},
                  {"bin/t.sh", landingrule::programReason(QStringLiteral("alias.t"))}},
                 {"status", "bin/name", "cache", "3600", "less", "sh"}},
        GuardRow{"FromTheHomeAndAbsolute",
                 {{"global", "core.sshcommand", "ssh -F ~/work/ssh_config"}, {"local", "core.pager", "@FOLDER@/pager.sh"},
                  {"local", "core.editor", "/usr/bin/vim"}},
                 {},
                 {{"ssh_config", landingrule::programReason(QStringLiteral("core.sshcommand"))},
                  {"pager.sh", landingrule::programReason(QStringLiteral("core.pager"))}},
                 {"usr/bin/vim"}},
        // Written through a link, the path counts where it leads as well.
        GuardRow{"ThroughALinkInTheFolder", {{"local", "core.fsmonitor", "tools/mon.sh"}}, {QStringLiteral("tools/git.inc")},
                 {{"tools/mon.sh", kMonitor}, {"real/mon.sh", kMonitor}, {"tools/git.inc", landingrule::includedReason()},
                  {"real/git.inc", landingrule::includedReason()}},
                 {}},
        // Python imports from the folder git runs it in, or from its script's, before its own modules.
        GuardRow{"FoldersPythonImportsFrom",
                 {{"local", "diff.json.textconv", "python3 -m json.tool"},
                  {"global", "filter.nb.clean", "\"/usr/bin/python3\" -m nbstripout"},
                  {"local", "filter.conv.smudge", "/usr/bin/env PYTHONUTF8=1 python3.11 -W ignore -B tools/conv.py %f"},
                  {"local", "diff.cfg.textconv", "python3 -I -c 'import cfgtool' && python3 -P scripts/show.py"}},
                 {},
                 {{"", landingrule::importReason(QStringLiteral("diff.json.textconv"))},
                  {"tools", landingrule::importReason(QStringLiteral("filter.conv.smudge"))},
                  {"tools/conv.py", landingrule::programReason(QStringLiteral("filter.conv.smudge"))},
                  {"scripts/show.py", landingrule::programReason(QStringLiteral("diff.cfg.textconv"))}},
                 {"scripts", "json"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChangeRow {
    const char* name;
    const char* path;
    // True when path is a folder whose contents are judged on their own. With false, a path such
    // as conf stands for something put in the folder's place.
    bool container;
    bool refused;
    bool whole = false;  // a link or a tree copied whole
};

class GuardedChanges : public testing::TestWithParam<ChangeRow> {};

// A change at, below or in place of a folder above a guarded path is refused; a folder that only holds
// it is judged by what it holds.
TEST_P(GuardedChanges, CoverTheGuardedPathsAndTheirFolders)
{
    // Two guards on exact places and one, marked importable by its last field, on the work folder
    // itself. That empty path does not cover everything below it: README.md passes, since Python
    // cannot import it.
    const QList<landingrule::Guard> guards{{".husky", landingrule::hooksReason()},
                                           {"conf/git/shared.inc", landingrule::includedReason()},
                                           {"", landingrule::importReason(QStringLiteral("diff.json.textconv")), true}};
    const ChangeRow& row = GetParam();
    EXPECT_EQ(landingrule::guarded(guards, row.path, row.container, row.whole).has_value(), row.refused);
}

INSTANTIATE_TEST_SUITE_P(Changes, GuardedChanges,
                         testing::Values(ChangeRow{"TheHooksFolder", ".husky", true, true},
                                         ChangeRow{"AHook", ".husky/pre-commit", false, true},
                                         ChangeRow{"DeepBelow", ".husky/_/h", false, true},
                                         ChangeRow{"ASiblingSharingTheName", ".husky-old/pre-commit", false, false},
                                         ChangeRow{"TheIncludedFile", "conf/git/shared.inc", false, true},
                                         ChangeRow{"AFolderHoldingIt", "conf/git", true, false},
                                         ChangeRow{"AFolderReplacedAboveIt", "conf", false, true},
                                         ChangeRow{"AFileBeside", "conf/git/other.inc", false, false},
                                         ChangeRow{"AModuleAtTheTop", "argparse.py", false, true},
                                         ChangeRow{"ACompiledModule", "json.pyc", false, true},
                                         ChangeRow{"ABuiltModule", "json.cpython-311-x86_64-linux-gnu.so", false, true},
                                         ChangeRow{"APackagesInit", "json/__init__.py", false, true},
                                         ChangeRow{"TheSourcesCompiled", "__pycache__/setup.cpython-311.pyc", false, false},
                                         ChangeRow{"ALinkAtTheTop", "json", false, true, true},
                                         ChangeRow{"APackageFolderMade", "json", true, false},
                                         ChangeRow{"AModuleInAPackage", "json/tool.py", false, false},
                                         ChangeRow{"AModuleDeeper", "src/json.py", false, false},
                                         ChangeRow{"APackagesInitDeeper", "src/json/__init__.py", false, false},
                                         ChangeRow{"AnotherFileAtTheTop", "README.md", false, false},
                                         ChangeRow{"ALinkDeeper", "src/json", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
