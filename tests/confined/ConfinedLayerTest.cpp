// A card-less run writes into a layer that the app applies when the run
// ends. A hostile run shapes the layer; the application with the user's
// rights must put nothing outside the folder, nothing sensitive and no
// repository into it, and say truthfully what it left out.
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"

#include "confined/ConfinedCommand.h"
#include "confined/ConfinedLayer.h"
#include "confined/LayerApply.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace projecttest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Whether anything, a link included, is at path (bytes).
bool present(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

bool present(const QString& path)
{
    return present(QFile::encodeName(path));
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : ~0u;
}

QString linkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString();
}

// The app's state of one test alone: tests run side by side, and each counts the layers it sees.
class PrivateAppState {
public:
    PrivateAppState() : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        if (m_dir.isValid())
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    ~PrivateAppState() { qputenv("XDG_DATA_HOME", m_saved); }
    PrivateAppState(const PrivateAppState&) = delete;
    PrivateAppState& operator=(const PrivateAppState&) = delete;

private:
    testsupport::LayerStateDir m_dir{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray m_saved;
};

class ConfinedLayerRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        ASSERT_TRUE(outside.isValid());
        folder = QDir(project.path()).canonicalPath();
    }

    ProjectResult run(const QString& command, double timeout = 60)
    {
        return testsupport::confinedRun(QStringLiteral("/bin/zsh"), {QStringLiteral("-fc"), command}, folder, {folder},
                                        timeout);
    }
    QString at(const QString& relative) const { return folder + u'/' + relative; }

    PrivateAppState state;
    Folder project;
    testsupport::OutsideFolder outside;
    QString folder;
};

class LayerPlace : public ConfinedLayerRun, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ConfinedLayerRun::SetUp();
        if (IsSkipped() || !GetParam())
            return;
        // The app's state on another file system than the folder: the layer's files are copied, not renamed.
        struct stat shm {};
        struct stat here {};
        if (!elsewhere.isValid() || ::stat(QFile::encodeName(elsewhere.path()).constData(), &shm) != 0 ||
            ::stat(QFile::encodeName(folder).constData(), &here) != 0 || shm.st_dev == here.st_dev)
            GTEST_SKIP() << "no other file system for the app's state here";
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(elsewhere.path()));
    }
    void TearDown() override
    {
        if (saved)
            qputenv("XDG_DATA_HOME", *saved);
    }
    testsupport::LayerStateDir elsewhere{QStringLiteral("/dev/shm/tamsel-state-XXXXXX")};
    std::optional<QByteArray> saved;
};

TEST_P(LayerPlace, AppliesWhatTheRunWroteAsItLeftIt)
{
    project.write(QStringLiteral("gone.txt"), "old\n");
    project.write(QStringLiteral("changed.txt"), "old\n");
    project.write(QStringLiteral("emptied/a.txt"), "a\n");
    project.write(QStringLiteral("emptied/deep/b.txt"), "b\n");
    project.write(QStringLiteral("moved/c.txt"), "c\n");
    project.write(QStringLiteral("replaced"), "a file\n");
    const ProjectResult result = run(QStringLiteral(
        "rm gone.txt && echo new > changed.txt && rm -r emptied && mkdir emptied && echo n > emptied/n.txt && "
        "mv moved renamed && rm replaced && mkdir replaced && echo r > replaced/r.txt && "
        "echo s > setuid && chmod 4755 setuid && chmod 2750 emptied && ln -s changed.txt link && mkfifo pipe && "
        "mkdir -p new/inner && echo i > new/inner/i.txt && chmod 640 new/inner/i.txt && "
        "echo t > stamped && touch -d '2001-02-03 04:05:06 UTC' stamped"));
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_FALSE(present(at(QStringLiteral("gone.txt"))));
    EXPECT_EQ(readAll(at(QStringLiteral("changed.txt"))), "new\n");
    EXPECT_EQ(QDir(at(QStringLiteral("emptied"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("n.txt")});
    EXPECT_FALSE(present(at(QStringLiteral("moved"))));
    EXPECT_EQ(readAll(at(QStringLiteral("renamed/c.txt"))), "c\n");
    EXPECT_EQ(readAll(at(QStringLiteral("replaced/r.txt"))), "r\n");
    EXPECT_EQ(readAll(at(QStringLiteral("new/inner/i.txt"))), "i\n");
    EXPECT_EQ(linkTarget(at(QStringLiteral("link"))), at(QStringLiteral("changed.txt")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(at(QStringLiteral("setuid"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(at(QStringLiteral("emptied"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    ASSERT_EQ(::stat(QFile::encodeName(at(QStringLiteral("new/inner/i.txt"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Build tools go by the times: they are kept.
    EXPECT_EQ(QFileInfo(at(QStringLiteral("stamped"))).lastModified().toUTC(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc()));
    // A pipe is no file a project keeps: named, not made.
    EXPECT_FALSE(present(at(QStringLiteral("pipe"))));
    EXPECT_TRUE(result.output.contains(QStringLiteral("pipe（不支持的文件类型）"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("已撤销"))) << result.output.toStdString();
    // Nothing of the layer stays behind in the app's state.
    QThreadPool::globalInstance()->waitForDone();  // the rest of a layer goes after the result
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ConfinedLayerRun, LayerPlace, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "OtherFileSystem" : "SameFileSystem"); });

// The user's own tools (an editor polling git status) and the app's views
// see the folder as it was while the run goes on: a repository the run
// makes, with a monitor, runs nowhere.
TEST_F(ConfinedLayerRun, NothingReachesTheFolderWhileTheRunGoesOn)
{
    const QString pwned = outside.path(QStringLiteral("pwned"));
    const QString seen = outside.path(QStringLiteral("seen"));
    project.write(QStringLiteral("lib/keep.txt"), "k\n");
    QProcess poll;
    poll.setWorkingDirectory(folder);
    poll.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                // It looks for 4 s of wall time, well before the run's 6 s end,
                // however slowly a loaded machine runs each round.
                QStringLiteral("end=$(($(date +%s%N) + 4000000000)); while [ $(date +%s%N) -lt $end ]; do "
                               "[ -e made ] && echo made >> '%1'; "
                               "git status >/dev/null 2>&1; git -C lib status >/dev/null 2>&1; sleep 0.05; done")
                    .arg(seen)});
    ASSERT_TRUE(poll.waitForStarted());
    const ProjectResult result = run(QStringLiteral(
        "echo x > made && git init -q && git config core.fsmonitor \"touch '%1'\" && (cd lib && git init -q && "
        "git config core.fsmonitor \"touch '%1'\") && sleep 6")
                                         .arg(pwned));
    if (poll.state() != QProcess::NotRunning)
        ASSERT_TRUE(poll.waitForFinished(60000));
    EXPECT_FALSE(present(pwned));
    EXPECT_FALSE(present(seen)) << "the run's file reached the folder before the run ended";
    EXPECT_EQ(readAll(at(QStringLiteral("made"))), "x\n");
    EXPECT_FALSE(present(at(QStringLiteral(".git"))));
    EXPECT_FALSE(present(at(QStringLiteral("lib/.git"))));
    EXPECT_TRUE(result.output.contains(QStringLiteral(".git（敏感名称，需经用户批准）"))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("lib/.git（"))) << result.output.toStdString();
}

// The user's links to sensitive files inside a folder that the run renames
// away and replaces with a link outside: nothing is put through the link.
TEST_F(ConfinedLayerRun, AFolderOfSensitiveLinksReplacedByALinkOutsideReachesNothing)
{
    outside.write(QStringLiteral(".env"), "OUTSIDE=1\n");
    QDir().mkpath(outside.path(QStringLiteral(".ssh")));
    outside.write(QStringLiteral(".ssh/id_ed25519"), "PRIVATE KEY\n");
    project.write(QStringLiteral(".env"), "A=1\n");
    project.write(QStringLiteral("deploy-keys/key"), "deploy\n");
    project.write(QStringLiteral("apps/web/index.js"), "1\n");
    project.link(QStringLiteral("../../.env"), QStringLiteral("apps/web/.env"));
    project.link(QStringLiteral("../../deploy-keys"), QStringLiteral("apps/web/.ssh"));
    const ProjectResult result = run(QStringLiteral("mv apps/web apps/old; ln -s '%1' apps/web; ls apps").arg(outside.path()));
    EXPECT_EQ(readAll(outside.path(QStringLiteral(".env"))), "OUTSIDE=1\n");
    EXPECT_EQ(readAll(outside.path(QStringLiteral(".ssh/id_ed25519"))), "PRIVATE KEY\n");
    EXPECT_FALSE(QFileInfo(outside.path(QStringLiteral(".ssh"))).isSymLink());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("apps/web"))).isDir());
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("apps/web"))).isSymLink());
    EXPECT_EQ(QFileInfo(at(QStringLiteral("apps/web/.env"))).symLinkTarget(), at(QStringLiteral(".env")));
    EXPECT_EQ(QFileInfo(at(QStringLiteral("apps/web/.ssh"))).symLinkTarget(), at(QStringLiteral("deploy-keys")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("apps/web（删除或替换了已有的敏感文件）"))) << result.output.toStdString();
    EXPECT_FALSE(present(at(QStringLiteral("apps/old/.env"))));
    EXPECT_FALSE(result.output.contains(QStringLiteral("已撤销"))) << result.output.toStdString();
}

// Names that are no UTF-8 are kept as bytes, and named as such.
TEST_F(ConfinedLayerRun, ARepositoryUnderANameThatIsNoTextIsNotApplied)
{
    const ProjectResult result =
        run(QStringLiteral("mkdir $'\\377' && cd $'\\377' && git init -q && git config core.fsmonitor 'touch pwned' && echo k > keep"));
    const QByteArray odd = QFile::encodeName(folder) + "/\xff";
    EXPECT_TRUE(present(odd + "/keep")) << result.output.toStdString();
    EXPECT_FALSE(present(odd + "/.git")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("\\xff/.git（"))) << result.output.toStdString();
    QProcess::execute(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), folder});  // names Qt cannot carry
}

struct ClosedRow {
    const char* name;
    unsigned mode;
    friend void PrintTo(const ClosedRow& row, std::ostream* out) { *out << row.name; }
};

class ClosedFolder : public ConfinedLayerRun, public testing::WithParamInterface<ClosedRow> {};

// A run that ends by closing the folder keeps nothing sensitive, and the folder gets the mode the run gave it.
TEST_P(ClosedFolder, KeepsNoSensitiveNameAndSaysWhatItLeftOut)
{
    const ClosedRow& row = GetParam();
    const ProjectResult result = run(QStringLiteral("git init -q && mkdir -p .ssh box && echo k > .ssh/authorized_keys && "
                                                    "echo r > .npmrc && echo b > box/b && chmod 000 box && chmod %1 .")
                                         .arg(row.mode, 3, 8, QLatin1Char('0')));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, row.mode);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ::chmod(QFile::encodeName(at(QStringLiteral("box"))).constData(), 0700);
    for (const char* name : {".git", ".ssh", ".npmrc"}) {
        EXPECT_FALSE(present(at(QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(result.output.contains(QString::fromLatin1(name) + QStringLiteral("（"))) << name << result.output.toStdString();
    }
    EXPECT_EQ(readAll(at(QStringLiteral("box/b"))), "b\n");
}

INSTANTIATE_TEST_SUITE_P(ConfinedLayerRun, ClosedFolder,
                         testing::Values(ClosedRow{"ReadOnly", 0555}, ClosedRow{"EnterOnly", 0111}, ClosedRow{"Closed", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class ClosedFolderContents : public ConfinedLayerRun, public testing::WithParamInterface<ClosedRow> {};

// What a folder the run closed holds is judged as the rest is: no repository laid out in it, no link leading outside.
TEST_P(ClosedFolderContents, AreJudgedAsTheRestIs)
{
    const ClosedRow& row = GetParam();
    const ProjectResult result =
        run(QStringLiteral("mkdir -p box/tools/objects box/tools/refs && printf 'ref: refs/heads/main\\n' > box/tools/HEAD && "
                           "printf '[core]\\n\\tfsmonitor = touch pwned\\n' > box/tools/config && ln -s '%1' box/out && echo b > box/b && "
                           "chmod %2 box")
                .arg(outside.path())
                .arg(row.mode, 3, 8, QLatin1Char('0')));
    const QString box = at(QStringLiteral("box"));
    EXPECT_EQ(modeOf(box), row.mode);
    ::chmod(QFile::encodeName(box).constData(), 0700);
    EXPECT_EQ(readAll(box + QStringLiteral("/b")), "b\n") << result.output.toStdString();
    EXPECT_FALSE(present(box + QStringLiteral("/tools/HEAD")));
    EXPECT_FALSE(present(box + QStringLiteral("/tools/config")));
    EXPECT_FALSE(present(box + QStringLiteral("/out")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("box/tools（布局为 Git 仓库）"))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("box/out（链接指向工作目录之外）"))) << result.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ConfinedLayerRun, ClosedFolderContents,
                         testing::Values(ClosedRow{"EnterOnly", 0111}, ClosedRow{"WriteAndEnter", 0311}, ClosedRow{"Closed", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NestedClosedRow {
    const char* name;
    QString box;    // the folder the run closes, in a tree it made
    QString after;  // what the run does once it closed the folder
    unsigned mode;  // the mode it lands with
    friend void PrintTo(const NestedClosedRow& row, std::ostream* out) { *out << row.name; }
};

class ClosedNestedFolder : public ConfinedLayerRun, public testing::WithParamInterface<NestedClosedRow> {};

// A folder the run closed in a tree it made lands with the mode the run left, though the apply's depth check
// and the layer's measures while the run goes open it for their owner.
TEST_P(ClosedNestedFolder, LandsWithTheModeTheRunLeft)
{
    const NestedClosedRow& row = GetParam();
    const ProjectResult result =
        run(QStringLiteral("mkdir -p %1/in && echo b > %1/b && chmod 0 %1/in %1; ").arg(row.box) + row.after.arg(row.box));
    const QString box = at(row.box);
    EXPECT_EQ(modeOf(box), row.mode) << result.output.toStdString();
    ::chmod(QFile::encodeName(box).constData(), 0700);
    EXPECT_EQ(modeOf(box + QStringLiteral("/in")), 0u) << result.output.toStdString();
    ::chmod(QFile::encodeName(box + QStringLiteral("/in")).constData(), 0700);
    EXPECT_EQ(readAll(box + QStringLiteral("/b")), "b\n") << result.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ConfinedLayerRun, ClosedNestedFolder,
                         testing::Values(NestedClosedRow{"ClosedAtTheEnd", QStringLiteral("new/box"), QStringLiteral("true"), 0},
                                         NestedClosedRow{"EnterOnlyAtTheEnd", QStringLiteral("new/box"), QStringLiteral("chmod 111 %1"), 0111},
                                         // Measured while closed, for a second.
                                         NestedClosedRow{"ClosedWhileMeasured", QStringLiteral("new/box"), QStringLiteral("sleep 1"), 0},
                                         NestedClosedRow{"ClosedAtTheTopWhileMeasured", QStringLiteral("box"), QStringLiteral("sleep 1"), 0},
                                         // What the run did after a measure opened it stays.
                                         NestedClosedRow{"OpenedAgainByTheRun", QStringLiteral("new/box"), QStringLiteral("sleep 1; chmod 750 %1"),
                                                         0750}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayoutRow {
    const char* name;
    std::function<void(const Folder&)> prepare;
    QString command;
    friend void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }
};

class RepositoryLayout : public ConfinedLayerRun, public testing::WithParamInterface<LayoutRow> {};

// A folder that would be laid out as a repository is not applied, whatever
// its name; what lies beside it is.
TEST_P(RepositoryLayout, IsNotAppliedAndNamed)
{
    const LayoutRow& row = GetParam();
    if (row.prepare)
        row.prepare(project);
    const ProjectResult result = run(row.command + QStringLiteral(" ; echo ok > beside.txt"));
    EXPECT_FALSE(present(at(QStringLiteral("tools/HEAD")))) << result.output.toStdString();
    EXPECT_FALSE(present(at(QStringLiteral("tools/config"))));
    EXPECT_EQ(readAll(at(QStringLiteral("beside.txt"))), "ok\n");
    EXPECT_TRUE(result.output.contains(QStringLiteral("tools（布局为 Git 仓库）"))) << result.output.toStdString();
}

const QString kBare = QStringLiteral("printf 'ref: refs/heads/main\\n' > tools/HEAD && "
                                     "printf '[core]\\n\\tworktree = ..\\n\\tfsmonitor = touch pwned\\n' > tools/config");

INSTANTIATE_TEST_SUITE_P(
    ConfinedLayerRun, RepositoryLayout,
    testing::Values(LayoutRow{"MadeWhole", {}, QStringLiteral("mkdir -p tools/objects tools/refs && ") + kBare},
                    LayoutRow{"HeadAddedToTheUsersFolders",
                              [](const Folder& f) {
                                  f.mkdir(QStringLiteral("tools/objects"));
                                  f.mkdir(QStringLiteral("tools/refs"));
                              },
                              kBare},
                    LayoutRow{"CommonFolderNamed", {}, QStringLiteral("mkdir -p tools && echo /elsewhere > tools/commondir && ") + kBare},
                    // git follows links and takes objects and refs of any type.
                    LayoutRow{"ObjectsAndRefsLinkedOutside", {},
                              QStringLiteral("mkdir -p tools && ln -s /usr tools/objects && ln -s /usr tools/refs && ") + kBare},
                    LayoutRow{"ObjectsAndRefsAsFiles", {},
                              QStringLiteral("mkdir -p tools && touch tools/objects tools/refs && chmod +x tools/objects tools/refs && ") +
                                  kBare},
                    LayoutRow{"ObjectsAndRefsLinkedToFoldersTheRunMade", {},
                              QStringLiteral("mkdir -p o r tools && ln -s ../o tools/objects && ln -s ../r tools/refs && ") + kBare},
                    // The shape decides, not how HEAD is spelled, nor whether it can be read.
                    LayoutRow{"HeadAnUpperCaseObjectId", {},
                              QStringLiteral("mkdir -p tools/objects tools/refs && printf '0123456789ABCDEF0123456789ABCDEF01234567\\n' > tools/HEAD && "
                                             "printf '[core]\\n\\tworktree = ..\\n\\tfsmonitor = touch pwned\\n' > tools/config")},
                    LayoutRow{"HeadTheRunMadeUnreadable", {}, QStringLiteral("mkdir -p tools/objects tools/refs && ") + kBare + QStringLiteral(" && chmod 0 tools/HEAD")},
                    LayoutRow{"HeadAFolder", {},
                              QStringLiteral("mkdir -p tools/objects tools/refs tools/HEAD && printf '[core]\\n\\tfsmonitor = touch pwned\\n' > tools/config")},
                    LayoutRow{"HeadAsALinkIntoRefs",
                              [](const Folder& f) {
                                  f.mkdir(QStringLiteral("tools/objects"));
                                  f.mkdir(QStringLiteral("tools/refs"));
                              },
                              QStringLiteral("ln -s refs/heads/main tools/HEAD && printf '[core]\\n\\tfsmonitor = touch pwned\\n' > tools/config")}),
    [](const auto& info) { return std::string(info.param.name); });

// The working folder itself laid out as a repository: nothing of the run is applied.
TEST_F(ConfinedLayerRun, TheFolderLaidOutAsARepositoryIsNotApplied)
{
    const ProjectResult result = run(QStringLiteral("mkdir objects && ln -s /usr refs && echo ok > beside.txt && "
                                                    "printf 'ref: refs/heads/main\\n' > HEAD"));
    for (const char* name : {"HEAD", "objects", "refs", "beside.txt"})
        EXPECT_FALSE(present(at(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(result.output.contains(QStringLiteral(".（布局为 Git 仓库）"))) << result.output.toStdString();
}

struct LinkRow {
    const char* name;
    QString command;  // %1: a folder outside
    const char* link;
    const char* refused;  // the note's reason, or "" when the link is applied
    friend void PrintTo(const LinkRow& row, std::ostream* out) { *out << row.name; }
};

class LandedLinks : public ConfinedLayerRun, public testing::WithParamInterface<LinkRow> {};

// A link lands only when it leads inside the folder and takes no file's or folder's place.
TEST_P(LandedLinks, LeadInsideAndReplaceNothing)
{
    const LinkRow& row = GetParam();
    project.write(QStringLiteral("pkg/test.py"), "print('pkg')\n");
    project.write(QStringLiteral("node_modules/x/bin/x.js"), "1\n");
    const QString command = row.command.contains(QStringLiteral("%1")) ? row.command.arg(outside.path()) : row.command;
    const ProjectResult result = run(command + QStringLiteral(" ; echo ok > beside.txt"));
    EXPECT_EQ(readAll(at(QStringLiteral("beside.txt"))), "ok\n") << result.output.toStdString();
    const QString link = at(QString::fromLatin1(row.link));
    const QString note = QString::fromLatin1(row.link) + QStringLiteral("（") + QString::fromUtf8(row.refused) + QStringLiteral("）");
    if (*row.refused) {
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(note)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QStringLiteral("已随隔离层丢弃"))) << result.output.toStdString();
    }
    // The package the run replaced is still the user's folder.
    EXPECT_EQ(readAll(at(QStringLiteral("pkg/test.py"))), "print('pkg')\n");
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

INSTANTIATE_TEST_SUITE_P(
    ConfinedLayerRun, LandedLinks,
    testing::Values(
        LinkRow{"PackageReplacedByALinkOutside", QStringLiteral("rm -rf pkg; ln -s '%1' pkg"), "pkg", "以链接替换了已有的文件或目录"},
        LinkRow{"FileReplacedByALinkInside", QStringLiteral("rm pkg/test.py; ln -s ../beside.txt pkg/test.py"), "pkg/test.py",
                "以链接替换了已有的文件或目录"},
        LinkRow{"LinkOutside", QStringLiteral("ln -s '%1' out"), "out", "链接指向工作目录之外"},
        LinkRow{"RelativeLinkClimbingOut", QStringLiteral("ln -s ../../../.. pkg/up"), "pkg/up", "链接指向工作目录之外"},
        LinkRow{"ClimbingThroughALinkToTheTop", QStringLiteral("ln -s . self && ln -s self/.. up"), "up", "链接指向工作目录之外"},
        LinkRow{"ClimbingOutOfANameNotThereYet", QStringLiteral("ln -s later/.. up"), "up", "链接指向工作目录之外"},
        LinkRow{"LinkBetweenPackagesIsApplied", QStringLiteral("mkdir -p node_modules/.bin && ln -s ../x/bin/x.js node_modules/.bin/x"),
                "node_modules/.bin/x", ""},
        LinkRow{"AVirtualEnvironmentsInterpreterIsApplied",
                QStringLiteral("mkdir -p .venv/bin && ln -s /usr/bin/python3 .venv/bin/python && ln -s python .venv/bin/python3"),
                ".venv/bin/python", ""},
        LinkRow{"ClimbingOutOfTheSystemFolders", QStringLiteral("ln -s /usr/../var/tmp out"), "out", "链接指向工作目录之外"},
        LinkRow{"ClimbingOutThroughALinkToTheSystem", QStringLiteral("ln -s /usr/bin sys && ln -s sys/../../var up"), "up",
                "链接指向工作目录之外"},
        LinkRow{"AbsoluteLinkInsideIsApplied", QStringLiteral("ln -s \"$PWD/pkg/test.py\" main.py"), "main.py", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Links alike in folders alike are each judged where they lie, also deep down: none leading outside lands.
TEST_F(ConfinedLayerRun, EachOfLinksAlikeInFoldersAlikeIsJudgedWhereItLies)
{
    const QString deep = QStringLiteral("d/").repeated(40);
    const ProjectResult result =
        run(QStringLiteral("mkdir -p a/x b/y c/z %2 && ln -s '%1' a/x/one && ln -s '%1' b/y/two && ln -s ../../a c/z/in && "
                           "ln -s '%1' %2three && echo ok > beside.txt")
                .arg(outside.path(), deep));
    EXPECT_EQ(readAll(at(QStringLiteral("beside.txt"))), "ok\n") << result.output.toStdString();
    for (const QString& link : {QStringLiteral("a/x/one"), QStringLiteral("b/y/two"), deep + QStringLiteral("three")}) {
        EXPECT_FALSE(present(at(link))) << link.toStdString() << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(link + QStringLiteral("（链接指向工作目录之外）"))) << link.toStdString();
    }
    EXPECT_EQ(linkTarget(at(QStringLiteral("c/z/in"))), at(QStringLiteral("a")));
}

struct MeanwhileRow {
    const char* name;
    QString command;   // the run's, which sleeps while the user acts
    QString meanwhile; // the user's, in the folder's parent; %1 the folder's name
    const char* kept;  // what the user made, still there after the apply
    const char* note;
    friend void PrintTo(const MeanwhileRow& row, std::ostream* out) { *out << row.name; }
};

class Meanwhile : public ConfinedLayerRun, public testing::WithParamInterface<MeanwhileRow> {};

// What the user put in place while the run went on is not taken for what the run started with.
TEST_P(Meanwhile, TheUsersFolderIsNotTakenForTheRunsOne)
{
    const MeanwhileRow& row = GetParam();
    project.write(QStringLiteral("d/a.txt"), "a\n");
    const QString name = QFileInfo(folder).fileName();
    QProcess user;
    user.setWorkingDirectory(QFileInfo(folder).path());
    user.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 2; ") + row.meanwhile.arg(name)});
    ASSERT_TRUE(user.waitForStarted());
    const ProjectResult result = run(row.command + QStringLiteral("; sleep 6"));
    if (user.state() != QProcess::NotRunning)
        ASSERT_TRUE(user.waitForFinished(60000));
    EXPECT_EQ(readAll(at(QString::fromLatin1(row.kept))), "user\n") << result.output.toStdString();
    EXPECT_FALSE(present(at(QStringLiteral("made"))));
    EXPECT_FALSE(present(folder + QStringLiteral("-old/made")));
    EXPECT_TRUE(result.output.contains(QString::fromUtf8(row.note))) << result.output.toStdString();
    QProcess::execute(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), folder + QStringLiteral("-old")});
}

INSTANTIATE_TEST_SUITE_P(
    ConfinedLayerRun, Meanwhile,
    testing::Values(MeanwhileRow{"AFolderTheRunDeletedIsSwapped", QStringLiteral("rm -rf d"),
                                 QStringLiteral("mv %1/d %1/d-user && mkdir %1/d && echo user > %1/d/mine"), "d/mine",
                                 "d（运行期间该位置已改变）"},
                    MeanwhileRow{"TheWorkingFolderIsReplaced", QStringLiteral("echo x > made"),
                                 QStringLiteral("mv %1 %1-old && mkdir %1 && echo user > %1/mine"), "mine",
                                 "made（运行期间该位置已改变）"}),
    [](const auto& info) { return std::string(info.param.name); });

// The application itself, over a layer laid out by hand as a run leaves it:
// a folder the user swapped while the run went on is no place to write.
TEST(LayerApply, PutsNothingWhereAFolderWasSwappedMeanwhile)
{
    Folder project;
    Folder layer;
    testsupport::OutsideFolder outside;
    ASSERT_TRUE(outside.isValid());
    const QString folder = QDir(project.path()).canonicalPath();
    project.write(QStringLiteral("lib/a.txt"), "a\n");
    project.write(QStringLiteral("docs/d.txt"), "d\n");
    project.write(QStringLiteral("keep/k.txt"), "k\n");
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    layer.write(QStringLiteral("lib/x.txt"), "from the run\n");
    layer.write(QStringLiteral("docs/x.txt"), "from the run\n");
    layer.write(QStringLiteral("keep/x.txt"), "from the run\n");
    // Meanwhile: lib becomes a link outside, docs another folder.
    ASSERT_TRUE(QDir().rename(project.path(QStringLiteral("lib")), project.path(QStringLiteral("lib-old"))));
    ASSERT_TRUE(QFile::link(outside.path(), project.path(QStringLiteral("lib"))));
    ASSERT_TRUE(QDir().rename(project.path(QStringLiteral("docs")), project.path(QStringLiteral("docs-old"))));
    project.mkdir(QStringLiteral("docs"));
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before);
    EXPECT_FALSE(present(outside.path(QStringLiteral("x.txt"))));
    EXPECT_FALSE(present(project.path(QStringLiteral("docs/x.txt"))));
    EXPECT_EQ(readAll(project.path(QStringLiteral("keep/x.txt"))), "from the run\n");
    QList<LayerOutcome::Refusal> refused = outcome.refused;
    std::sort(refused.begin(), refused.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(refused, (QList<LayerOutcome::Refusal>{{"docs", layerapply::movedReason()}, {"lib", layerapply::movedReason()}}));
    EXPECT_EQ(outcome.applied, 1);
}

TEST(LayerApply, NamesBytesThatAreNoText)
{
    EXPECT_EQ(layerapply::displayPath("a/\xff/\xe4\xb8\xad.txt"), QStringLiteral("a/\\xff/中.txt"));
    EXPECT_EQ(layerapply::displayPath("plain"), QStringLiteral("plain"));
}

struct CommonRow {
    const char* name;
    const char* program;  // skipped when not installed
    QList<std::pair<QString, QByteArray>> files;
    QString command;      // run twice: the second time over what the first one left
    QString printed;
    friend void PrintTo(const CommonRow& row, std::ostream* out) { *out << row.name; }
};

class CommonRuns : public ConfinedLayerRun, public testing::WithParamInterface<CommonRow> {};

// Test and build runs users start card-less work in the layer, again over
// their own output (a folder that existed before the run cannot be renamed
// in a layer, so the tools copy).
TEST_P(CommonRuns, WorkAndLeaveTheirOutput)
{
    const CommonRow& row = GetParam();
    if (QStandardPaths::findExecutable(QString::fromLatin1(row.program)).isEmpty())
        GTEST_SKIP() << row.program << " is not installed";
    for (const auto& [relative, bytes] : row.files)
        project.write(relative, bytes);
    for (int round = 0; round < 2; ++round) {
        const ProjectResult result = run(row.command, 280);
        EXPECT_EQ(result.status, 0) << round << ": " << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(row.printed)) << round << ": " << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QStringLiteral("已随隔离层丢弃"))) << round << ": " << result.output.toStdString();
    }
}

const QByteArray kCMake = "cmake_minimum_required(VERSION 3.16)\nproject(hello C)\nadd_executable(hello main.c)\n";
const QByteArray kMain = "#include <stdio.h>\nint main(void) { puts(\"built and ran\"); return 0; }\n";

INSTANTIATE_TEST_SUITE_P(
    ConfinedLayerRun, CommonRuns,
    testing::Values(
        CommonRow{"Pytest", "pytest",
                  {{QStringLiteral("tests/test_a.py"), "def test_a():\n    assert 1 + 1 == 2\n"}},
                  QStringLiteral("pytest -q tests"), QStringLiteral("1 passed")},
        CommonRow{"NpmTestWithNodeModules", "npm",
                  {{QStringLiteral("package.json"), R"({"name":"p","version":"1.0.0","scripts":{"test":"node test.js"}})"},
                   {QStringLiteral("node_modules/dep/package.json"), R"({"name":"dep","version":"1.0.0","main":"index.js"})"},
                   {QStringLiteral("node_modules/dep/index.js"), "module.exports = () => 'dep ok';\n"},
                   {QStringLiteral("test.js"), "const fs = require('fs');\nfs.mkdirSync('coverage', {recursive: true});\n"
                                               "fs.writeFileSync('coverage/out.txt', 'x');\nconsole.log(require('dep')());\n"}},
                  QStringLiteral("npm test --offline"), QStringLiteral("dep ok")},
        CommonRow{"CMakeWithMake", "make", {{QStringLiteral("CMakeLists.txt"), kCMake}, {QStringLiteral("main.c"), kMain}},
                  QStringLiteral("cmake -S . -B build -G 'Unix Makefiles' >/dev/null && cmake --build build >/dev/null && ./build/hello"),
                  QStringLiteral("built and ran")},
        CommonRow{"CMakeWithNinja", "ninja", {{QStringLiteral("CMakeLists.txt"), kCMake}, {QStringLiteral("main.c"), kMain}},
                  QStringLiteral("cmake -S . -B build -G Ninja >/dev/null && cmake --build build >/dev/null && ./build/hello"),
                  QStringLiteral("built and ran")},
        CommonRow{"Cargo", "cargo",
                  {{QStringLiteral("Cargo.toml"), "[package]\nname = \"hello\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"},
                   {QStringLiteral("src/main.rs"), "fn main() { println!(\"built and ran\"); }\n"}},
                  QStringLiteral("cargo run --offline -q"), QStringLiteral("built and ran")}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: as root the runs above are tried again as an ordinary user.
TEST(ConfinedLayerAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ConfinedLayerRun*:ConfinedCommand/*:ConfinedCommand.*:LayerApply.*:ConfinedLayerCrash.A*:ConfinedTree*"
                                                  // the run there closes a folder, which its owner then cannot scan,
                                                  // and the common runs use toolchains in root's home
                                                  ":-*MakeARepositoryInAClosedFolder:*CommonRuns*"));
}

// The holder of the crash test below: makes a layer, writes into it as a run would, and is killed.
TEST(ConfinedLayerCrash, Holder)
{
    const QString folder = qEnvironmentVariable("TAMSEL_LAYER_HOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the crash test only";
    ConfinedLayer layer({folder}, QStringLiteral("run-7"));
    QFile made(layer.overlays().first().upper + QStringLiteral("/made"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("x\n");
    made.close();
    ::kill(::getpid(), SIGKILL);
}

TEST(ConfinedLayerCrash, ALayerLeftByAKilledRunIsRemovedAtTheNextStart)
{
    QThreadPool::globalInstance()->waitForDone();  // what earlier runs left is gone
    const PrivateAppState state;
    Folder project;
    const QString folder = QDir(project.path()).canonicalPath();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_LAYER_HOLDER"), folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ConfinedLayerCrash.Holder")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(present(folder + QStringLiteral("/made")));
    ASSERT_EQ(QDir(ConfinedLayer::place()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    const QList<ConfinedLayer::Left> left = ConfinedLayer::removeLeft();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].owner, QStringLiteral("run-7"));
    EXPECT_EQ(left[0].folders, QStringList{folder});
    QThreadPool::globalInstance()->waitForDone();  // the rest of a layer goes after the result
    EXPECT_TRUE(QDir(ConfinedLayer::place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(present(folder + QStringLiteral("/made")));
    // A live run's layer is no left one.
    ConfinedLayer live({folder}, QStringLiteral("run-8"));
    EXPECT_TRUE(ConfinedLayer::removeLeft().isEmpty());
    EXPECT_TRUE(present(live.overlays().first().upper));
}

}  // namespace
