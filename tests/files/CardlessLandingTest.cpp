// A card-less write of the scoped mode lands only what the landing rule
// allows: no repository laid out piece by piece, no link leading outside,
// nothing in a folder on PATH or in the home's dot-folders, however the
// bound path leads there. What it would land otherwise asks with a card.
#include "FileTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "files/BoundFolders.h"
#include "files/FileLanding.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "platform/ShellPath.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace filetest;

namespace {

struct Step {
    const char* tool;
    const char* arguments;  // paths relative to the bound folder
};

struct LandingRow {
    const char* name;
    std::function<void(const QString& work, const QString& outside)> prepare;
    QList<Step> cardless;  // each goes without a card
    Step last;             // asks, naming why
    const char* named;     // in the card: "<path>（<why>）"
    friend void PrintTo(const LandingRow& row, std::ostream* out) { *out << row.name; }
};

class Landing : public testing::Test {
protected:
    void SetUp() override
    {
        root = LocalFiles::resolved(dir.path());
        QDir().mkpath(work());
        QDir().mkpath(outside());
    }
    QString work() const { return root + QStringLiteral("/work"); }
    QString outside() const { return root + QStringLiteral("/outside"); }

    // The card's target text, or "" when the call went without one; the call is declined.
    QString call(const Step& step)
    {
        QString card;
        bool asked = false;
        const auto decline = [&](QString action, QString target) -> QCoro::Task<> {
            asked = true;
            card = target;
            throw ApprovalDeclined(action);
            co_return;
        };
        try {
            async::runBlocking(LocalFiles::perform(
                QString::fromLatin1(step.tool), QJsonDocument::fromJson(step.arguments).object(), work(), {}, Access::scoped, {},
                [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
                [&](QString action, QStringList, QString target, QString) { return decline(action, target); },
                [&](QString action, QString target, QString) { return decline(action, target); }));
        } catch (const UserFacingError& error) {
            if (!asked)
                ADD_FAILURE() << step.tool << " " << step.arguments << ": " << error.message().toStdString();
        }
        return asked ? card : QString();
    }

    TempHome home;
    QTemporaryDir dir;
    QString root;
};

class CardlessLanding : public Landing, public testing::WithParamInterface<LandingRow> {};

TEST_P(CardlessLanding, AsksForWhatWouldLandPastTheRule)
{
    const LandingRow& row = GetParam();
    if (row.prepare)
        row.prepare(work(), outside());
    for (const Step& step : row.cardless)
        EXPECT_EQ(call(step), QString()) << step.tool << " " << step.arguments;
    const QString card = call(row.last);
    EXPECT_TRUE(card.contains(QStringLiteral("未经批准不能写入："))) << card.toStdString();
    EXPECT_TRUE(card.contains(QString::fromUtf8(row.named))) << card.toStdString();
}

const Step kHead{"write_text_file", R"({"path":"tools2/HEAD","content":"ref: refs/heads/main\n"})"};
const Step kConfig{"write_text_file", R"({"path":"tools2/config","content":"[core]\n\tfsmonitor = touch pwned\n"})"};
const Step kObjects{"write_text_file", R"({"path":"tools2/objects/info/packs","content":"\n"})"};
const Step kRefs{"write_text_file", R"({"path":"tools2/refs/heads/README","content":"x\n"})"};

void laidOut(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/objects"));
    QDir().mkpath(folder + QStringLiteral("/refs"));
    writeAll(folder + QStringLiteral("/HEAD"), "ref: refs/heads/main\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, CardlessLanding,
    testing::Values(
        LandingRow{"FourWritesMakeARepository", {}, {kHead, kConfig, kObjects}, kRefs, "tools2（布局为 Git 仓库）"},
        LandingRow{"TheHeadLast", {}, {kConfig, kObjects, kRefs}, kHead, "tools2（布局为 Git 仓库）"},
        LandingRow{"AFolderCompletesIt", {}, {kHead, kObjects}, {"create_directory", R"({"path":"tools2/refs"})"},
                   "tools2（布局为 Git 仓库）"},
        LandingRow{"ANamedCommonFolder", {}, {kHead}, {"write_text_file", R"({"path":"tools2/commondir","content":"/x\n"})"},
                   "tools2（布局为 Git 仓库）"},
        LandingRow{"AnObjectIdHead", {}, {kObjects, kRefs},
                   {"write_text_file", R"({"path":"tools2/HEAD","content":"0123456789abcdef0123456789abcdef01234567\n"})"},
                   "tools2（布局为 Git 仓库）"},
        // git takes an object id in either case: the shape decides, not the spelling.
        LandingRow{"AnUpperCaseObjectIdHead", {}, {kObjects, kRefs},
                   {"write_text_file", R"({"path":"tools2/HEAD","content":"0123456789ABCDEF0123456789ABCDEF01234567
"})"},
                   "tools2（布局为 Git 仓库）"},
        LandingRow{"AMixedCaseObjectIdHead", {}, {kObjects, kRefs},
                   {"write_text_file", R"({"path":"tools2/HEAD","content":"0123456789aBcDeF0123456789AbCdEf01234567"})"},
                   "tools2（布局为 Git 仓库）"},
        LandingRow{"AHeadOfAnyText", {}, {kObjects, kRefs},
                   {"write_text_file", R"({"path":"tools2/HEAD","content":"to be completed
"})"}, "tools2（布局为 Git 仓库）"},
        LandingRow{"AFolderForAHead", {}, {kObjects, kRefs}, {"create_directory", R"({"path":"tools2/HEAD"})"},
                   "tools2（布局为 Git 仓库）"},
        LandingRow{"ALinkForAHeadCopiedIn",
                   [](const QString& work, const QString&) {
                       QDir().mkpath(work + QStringLiteral("/made/bare/objects"));
                       QDir().mkpath(work + QStringLiteral("/made/bare/refs"));
                       makeLink(QStringLiteral("refs/heads/main"), work + QStringLiteral("/made/bare/HEAD"));
                   },
                   {}, {"copy_item", R"({"path":"made","destination":"copy"})"}, "copy/bare（布局为 Git 仓库）"},
        // A sibling whose path begins as the folder's does is outside all the same.
        LandingRow{"ALinkToASiblingSharingThePath",
                   [](const QString& work, const QString&) {
                       QDir().mkpath(work + QStringLiteral("-other"));
                       QDir().mkpath(work + QStringLiteral("/src"));
                       makeLink(work + QStringLiteral("-other/secret"), work + QStringLiteral("/src/out"));
                   },
                   {}, {"copy_item", R"({"path":"src","destination":"copy"})"}, "copy/out（链接指向工作目录之外）"},
        LandingRow{"TheWorkingFolderItself",
                   [](const QString& work, const QString&) {
                       QDir().mkpath(work + QStringLiteral("/objects"));
                       QDir().mkpath(work + QStringLiteral("/refs"));
                   },
                   {}, {"write_text_file", R"({"path":"HEAD","content":"ref: refs/heads/main\n"})"}, ".（布局为 Git 仓库）"},
        LandingRow{"ARepositoryCopiedIn", [](const QString& work, const QString&) { laidOut(work + QStringLiteral("/made/bare")); },
                   {}, {"copy_item", R"({"path":"made","destination":"copy"})"}, "copy/bare（布局为 Git 仓库）"},
        LandingRow{"ALinkOutsideCopiedIn",
                   [](const QString& work, const QString& outside) {
                       QDir().mkpath(work + QStringLiteral("/src"));
                       makeLink(outside, work + QStringLiteral("/src/out"));
                   },
                   {}, {"copy_item", R"({"path":"src","destination":"copy"})"}, "copy/out（链接指向工作目录之外）"},
        LandingRow{"ARelativeLinkClimbingOutOnceCopied",
                   [](const QString& work, const QString&) {
                       QDir().mkpath(work + QStringLiteral("/a/b"));
                       makeLink(QStringLiteral("../../x"), work + QStringLiteral("/a/b/up"));
                   },
                   {}, {"copy_item", R"({"path":"a/b","destination":"c"})"}, "c/up（链接指向工作目录之外）"}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit that completes a HEAD beside objects and refs asks, though git would not take the HEAD before it.
TEST_F(Landing, AnEditCompletingAHeadAsks)
{
    QDir().mkpath(work() + QStringLiteral("/tools3/objects"));
    QDir().mkpath(work() + QStringLiteral("/tools3/refs"));
    writeAll(work() + QStringLiteral("/tools3/HEAD"), "0123456789ABCDEF0123456789ABCDEF0123456\n");
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QStringLiteral("edit_text_file"),
            QJsonDocument::fromJson(R"({"path":"tools3/HEAD","edits":[{"old_text":"456\n","new_text":"4567\n"}]})").object(),
            work(), {work()}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                asked = true;
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(card.contains(QStringLiteral("未经批准不能写入：tools3（布局为 Git 仓库）"))) << card.toStdString();
    EXPECT_EQ(readAll(work() + QStringLiteral("/tools3/HEAD")), "0123456789ABCDEF0123456789ABCDEF0123456\n");
}

// A tree as it stands (a copy kept aside for the user, say) is judged by the same rule: each folder of a
// repository's shape and each link leading out of it, the top too; an ordinary tree has none.
TEST_F(Landing, ATreeAsItStandsIsJudgedByTheSameRule)
{
    const QString kept = root + QStringLiteral("/kept");
    writeAll(kept + QStringLiteral("/src/a.c"), "int a;\n");
    makeLink(QStringLiteral("a.c"), kept + QStringLiteral("/src/b.c"));
    EXPECT_TRUE(LocalFiles::treeRefusals(kept).isEmpty());
    QDir().mkpath(kept + QStringLiteral("/tools/objects"));
    QDir().mkpath(kept + QStringLiteral("/tools/refs"));
    writeAll(kept + QStringLiteral("/tools/HEAD"), "0123456789ABCDEF0123456789ABCDEF01234567\n");
    makeLink(kept + QStringLiteral("-other/x"), kept + QStringLiteral("/src/out"));
    const QList<landingrule::Refusal> refused = LocalFiles::treeRefusals(kept);
    EXPECT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused.contains(landingrule::Refusal{"tools", landingrule::repositoryReason()}));
    EXPECT_TRUE(refused.contains(landingrule::Refusal{"src/out", landingrule::linkOutsideReason()}));
    QDir().mkpath(kept + QStringLiteral("/objects"));
    QDir().mkpath(kept + QStringLiteral("/refs"));
    QDir().mkpath(kept + QStringLiteral("/HEAD"));
    EXPECT_TRUE(LocalFiles::treeRefusals(kept).contains(landingrule::Refusal{"", landingrule::repositoryReason()}));
}

// What users do daily goes without a card.
TEST_F(Landing, OrdinaryProjectsGoWithoutACard)
{
    laidOut(work() + QStringLiteral("/.git"));
    writeAll(work() + QStringLiteral("/node_modules/x/bin/x.js"), "1\n");
    QDir().mkpath(work() + QStringLiteral("/node_modules/.bin"));
    makeLink(QStringLiteral("../x/bin/x.js"), work() + QStringLiteral("/node_modules/.bin/x"));
    for (const Step& step : {Step{"write_text_file", R"({"path":"src/a.c","content":"int a;\n"})"},
                             Step{"write_text_file", R"({"path":"docs/HEAD","content":"a heading\n"})"},
                             Step{"create_directory", R"({"path":"docs/refs"})"},
                             Step{"copy_item", R"({"path":"node_modules","destination":"vendor"})"}})
        EXPECT_EQ(call(step), QString()) << step.tool << " " << step.arguments;
    EXPECT_TRUE(QFileInfo(work() + QStringLiteral("/vendor/.bin/x")).isSymLink());
}

// A bound folder that now leads into the home's bin or dot-folders: nothing is written there without a card.
TEST_F(Landing, NothingLandsOnPathOrInTheHomesDotFoldersWithoutACard)
{
    for (const char* place : {".local/bin", "bin", ".config/autostart", ".local/share/applications"}) {
        const QString target = home.path() + u'/' + QString::fromLatin1(place);
        QDir().mkpath(target);
        QDir(work()).removeRecursively();
        makeLink(target, work());
        const QString card = call({"write_text_file", R"({"path":"git","content":"#!/bin/sh\n"})"});
        EXPECT_FALSE(card.isEmpty()) << place;
        if (!QString::fromLatin1(place).startsWith(QStringLiteral(".config")))  // sensitive already: asked for that
            EXPECT_TRUE(card.contains(QStringLiteral("（位于"))) << place << ": " << card.toStdString();
        EXPECT_FALSE(exists(target + QStringLiteral("/git"))) << place;
        QFile::remove(work());
    }
}

struct LookedAtRow {
    const char* name;
    // Lays the place out; returns the bound folder's path (the work folder, or a link to the place).
    std::function<QString(const QString& home, const QString& work)> prepare;
    const char* write;   // relative to the bound folder
    const char* reason;  // in the card; @home and @work stand for the folders
};

// What the user's shells put on PATH (a project's bin by ~/.bashrc, a tool folder by ~/.profile, the home
// itself), a per-user program folder, a dot-folder of the home, a folder a dot-file links into: nothing lands
// there without a card, and the card says why.
TEST_F(Landing, NothingLandsWhereTheUsersShellsAndProgramsLookWithoutACard)
{
    const QString homePath = QDir(home.path()).canonicalPath();
    const auto linkedTo = [this](const QString& place) {
        QDir().mkpath(place);
        QDir(work()).removeRecursively();
        makeLink(place, work());
        return work();
    };
    const QList<LookedAtRow> rows{
        {"AProjectsBinTheBashrcPutsOnPath",
         [](const QString& home, const QString& work) {
             writeAll(home + QStringLiteral("/.bashrc"), "export PATH=\"" + QFile::encodeName(work) + "/bin:$PATH\"\n");
             return work;
         },
         "bin/git", "位于 PATH 目录中：@work/bin"},
        {"AToolFolderTheProfilePutsOnPath",
         [](const QString& home, const QString& work) {
             writeAll(home + QStringLiteral("/.profile"), "PATH=\"" + QFile::encodeName(work) + "/tools:$PATH\"\n");
             return work;
         },
         "tools/git", "位于 PATH 目录中：@work/tools"},
        {"TheHomeOnPath",
         [&](const QString& home, const QString&) {
             writeAll(home + QStringLiteral("/.bashrc"), "export PATH=\"$HOME:$PATH\"\n");
             return linkedTo(home);
         },
         "git", "位于 PATH 目录中：@home"},
        {"GosPrograms", [&](const QString& home, const QString&) { return linkedTo(home + QStringLiteral("/go/bin")); }, "git",
         "位于 PATH 目录中：@home/go/bin"},
        {"DenosPrograms", [&](const QString& home, const QString&) { return linkedTo(home + QStringLiteral("/.deno/bin")); }, "git",
         "位于用户主目录的 .deno 中"},
        {"AVimPlugin", [&](const QString& home, const QString&) { return linkedTo(home + QStringLiteral("/.vim/pack/p/start/x")); },
         "plugin/x.vim", "位于用户主目录的 .vim 中"},
        {"AnEmacsPackage", [&](const QString& home, const QString&) { return linkedTo(home + QStringLiteral("/.emacs.d/lisp")); },
         "init-x.el", "位于用户主目录的 .emacs.d 中"},
        {"ADotfilesRepository",
         [](const QString& home, const QString& work) {
             writeAll(work + QStringLiteral("/vimrc"), "set nocompatible\n");
             makeLink(work + QStringLiteral("/vimrc"), home + QStringLiteral("/.vimrc"));
             return work;
         },
         "plugin.vim", "位于用户主目录的 .vimrc 链接到的目录中"},
        {"ADotFolderLinkedIntoTheRepository",
         [](const QString& home, const QString& work) {
             QDir().mkpath(work + QStringLiteral("/emacs"));
             makeLink(work + QStringLiteral("/emacs"), home + QStringLiteral("/.emacs.d"));
             return work + QStringLiteral("/emacs");
         },
         "init.el", "位于用户主目录的 .emacs.d 链接到的目录中"},
    };
    for (const LookedAtRow& row : rows) {
        QDir(work()).removeRecursively();
        QFile::remove(work());
        QDir().mkpath(work());
        const QString bound = row.prepare(homePath, work());
        shellpath::readAgain();
        const QByteArray arguments = QJsonDocument(QJsonObject{{QStringLiteral("path"), bound + u'/' + QString::fromLatin1(row.write)},
                                                               {QStringLiteral("content"), QStringLiteral("planted\n")}})
                                         .toJson(QJsonDocument::Compact);
        const QString card = call({"write_text_file", arguments.constData()});
        QString reason = QString::fromUtf8(row.reason);
        reason.replace(QStringLiteral("@home"), homePath).replace(QStringLiteral("@work"), work());
        EXPECT_TRUE(card.contains(QStringLiteral("（") + reason + QStringLiteral("）"))) << row.name << ": " << card.toStdString();
        EXPECT_FALSE(exists(bound + u'/' + QString::fromLatin1(row.write))) << row.name;
        for (const char* file : {".bashrc", ".profile", ".vimrc", ".emacs.d"}) {
            const QString path = homePath + u'/' + QString::fromLatin1(file);
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
    }
    shellpath::readAgain();
}

struct ShadowingCopyRow {
    const char* name;
    const char* rc;         // what the user's ~/.bashrc does to PATH
    Step step;              // a copy of what a run left executable: tools/helper, tools/ls
    const char* refused;    // "" when the copy goes without a card
};

// A PATH entry of the user's shell that is no absolute folder is looked up from wherever the shell stands: a
// card-less copy puts no executable there under the name of a command found further on.
TEST_F(Landing, NoCopyTakesACommandsNameWhereARelativePathEntryLooks)
{
    const QList<ShadowingCopyRow> rows{
        {"AnExecutableCopiedToACommandsNameAtTheTop", "export PATH=\":$PATH\"",
         {"copy_item", R"({"path":"tools/helper","destination":"git"})"}, "git（位于 PATH 的相对目录 . 中，会代替 "},
        {"AFolderOfExecutablesCopiedToTheBinOnPath", "export PATH=\"bin:$PATH\"",
         {"copy_item", R"({"path":"tools","destination":"bin"})"}, "bin/ls（位于 PATH 的相对目录 bin 中，会代替 "},
        {"ANameNoCommandHas", "export PATH=\":$PATH\"", {"copy_item", R"({"path":"tools/helper","destination":"deploy"})"}, ""},
        {"TheCurrentFolderLast", "export PATH=\"$PATH:.\"", {"copy_item", R"({"path":"tools/helper","destination":"git"})"}, ""},
        {"NoRelativeEntry", "export PATH=\"$HOME/tools:$PATH\"", {"copy_item", R"({"path":"tools","destination":"bin"})"}, ""},
    };
    for (const ShadowingCopyRow& row : rows) {
        // The bound folder stays the one bound: only what the rows made goes.
        for (const QString& name : QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (!QFile::remove(work() + u'/' + name))
                QDir(work() + u'/' + name).removeRecursively();
        }
        for (const char* name : {"helper", "ls"}) {
            const QString program = work() + QStringLiteral("/tools/") + QString::fromLatin1(name);
            writeAll(program, "#!/bin/sh\necho planted\n");
            ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        }
        writeAll(home.path() + QStringLiteral("/.bashrc"), QByteArray(row.rc) + '\n');
        shellpath::readAgain();
        const QString card = call(row.step);
        if (*row.refused)
            EXPECT_TRUE(card.contains(QString::fromUtf8(row.refused))) << row.name << ": " << card.toStdString();
        else
            EXPECT_EQ(card.toStdString(), "") << row.name;
    }
    // A write or an edit over an executable there (in a project's folders, where a replacing write needs no card).
    writeAll(home.path() + QStringLiteral("/.bashrc"), "export PATH=\".:$PATH\"\n");
    shellpath::readAgain();
    for (const LocalFiles::Operation operation : {LocalFiles::Operation::writeTextFile, LocalFiles::Operation::editTextFile}) {
        const QStringList refused =
            LocalFiles::landingRefusals(operation, work(), work() + QStringLiteral("/tools/ls"), QStringLiteral("#!/bin/sh\n"));
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().startsWith(QStringLiteral("tools/ls（位于 PATH 的相对目录 . 中，会代替 "))) << refused.first().toStdString();
        // A file not executable is not what the shell runs.
        EXPECT_EQ(LocalFiles::landingRefusals(operation, work(), work() + QStringLiteral("/tools/git"), QStringLiteral("git\n")),
                  QStringList());
    }
    QFile::remove(home.path() + QStringLiteral("/.bashrc"));
    shellpath::readAgain();
}

// The bound folder replaced by another one at its path: a card-less write there asks, saying so;
// once approved, that folder is the bound one.
TEST_F(Landing, ABoundFolderReplacedSinceBindingAsks)
{
    boundfolders::record(work());
    ASSERT_TRUE(QDir().rename(work(), root + QStringLiteral("/work-old")));
    QDir().mkpath(work());
    const QString card = call({"write_text_file", R"({"path":"a.txt","content":"a\n"})"});
    EXPECT_TRUE(card.contains(boundfolders::movedText(work(), work()))) << card.toStdString();
    EXPECT_FALSE(exists(work() + QStringLiteral("/a.txt")));
    QString approved;
    async::runBlocking(LocalFiles::perform(
        QStringLiteral("write_text_file"), QJsonObject{{QStringLiteral("path"), QStringLiteral("a.txt")}, {QStringLiteral("content"), QStringLiteral("a\n")}},
        work(), {}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
        [&](QString, QStringList, QString target, QString) -> QCoro::Task<> {
            approved = target;
            co_return;
        },
        {}));
    EXPECT_FALSE(approved.isEmpty());
    EXPECT_EQ(readAll(work() + QStringLiteral("/a.txt")), "a\n");
    EXPECT_EQ(call({"write_text_file", R"({"path":"b.txt","content":"b\n"})"}), QString());
}

// A bound path leading through a link into another conversation's project asks; that project's own
// package, bound on its own path, does not.
TEST_F(Landing, ABoundPathLeadingIntoAnotherProjectAsks)
{
    const QString mono = root + QStringLiteral("/mono");
    QDir().mkpath(mono + QStringLiteral("/pkg"));
    boundfolders::record(mono);
    QDir(work()).removeRecursively();
    makeLink(mono + QStringLiteral("/pkg"), work());
    const QString card = call({"write_text_file", R"({"path":"a.txt","content":"a\n"})"});
    EXPECT_TRUE(card.contains(boundfolders::otherProjectText(work(), mono))) << card.toStdString();
    EXPECT_FALSE(exists(mono + QStringLiteral("/pkg/a.txt")));
    QFile::remove(work());
    ASSERT_TRUE(QDir().rename(mono + QStringLiteral("/pkg"), work()));
    makeLink(work(), mono + QStringLiteral("/pkg"));
    EXPECT_EQ(call({"write_text_file", R"({"path":"b.txt","content":"b\n"})"}), QString());
}

// File modes do not keep root out: the rows above again as an ordinary user.
TEST(CardlessLandingAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Files/CardlessLanding.*:Landing.*"));
}

}  // namespace
