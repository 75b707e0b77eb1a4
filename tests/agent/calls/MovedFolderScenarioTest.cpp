// A card-less run in a conversation whose bound working folder is no longer
// the folder the user bound, whole turns against the fake model server with
// real bubblewrap: the run asks, its card says where the bound path leads
// now (or which other project it reaches), declined nothing runs, and
// approved that folder is the bound one.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "files/BoundFolders.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"

#include <QFile>

using namespace callscenario;

namespace {

struct MovedRow {
    const char* name;
    // Puts another folder at the bound path; returns where the path leads now.
    QString (*move)(const QString& bound, const testsupport::OutsideFolder& outside);
};

void PrintTo(const MovedRow& row, std::ostream* out)
{
    *out << row.name;
}

const MovedRow kRows[] = {
    {"a_new_folder_at_the_path",
     [](const QString& bound, const testsupport::OutsideFolder&) {
         QDir().rename(bound, bound + QStringLiteral("-old"));
         QDir().mkpath(bound);
         return bound;
     }},
    {"a_link_to_a_folder_elsewhere",
     [](const QString& bound, const testsupport::OutsideFolder& outside) {
         QDir().rename(bound, bound + QStringLiteral("-old"));
         const QString elsewhere = outside.path(QStringLiteral("elsewhere"));
         QDir().mkpath(elsewhere);
         QFile::link(elsewhere, bound);
         return elsewhere;
     }},
};

class MovedFolder : public CallScenario, public ::testing::WithParamInterface<MovedRow> {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; no run goes card-less";
        workspace->setAccess(Access::scoped);
        ASSERT_TRUE(outside.isValid());
        chat = addConversation();
        // Bound as the user binds it: its identity is recorded then.
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        leadsTo = GetParam().move(folder, outside);
    }

    // The model's card-less test run making name in the folder, then its closing text.
    void runMaking(const QString& name)
    {
        QFile test(folder + QStringLiteral("/test_make.py"));
        ASSERT_TRUE(test.open(QIODevice::WriteOnly | QIODevice::Truncate));
        test.write(QStringLiteral("import unittest\n\nclass T(unittest.TestCase):\n    def test_make(self):\n"
                                  "        open('%1', 'w').write('x')\n").arg(name).toUtf8());
        test.close();
        server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                                   {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
        server.enqueue(textReply(QStringLiteral("好了。")));
        runTurn(chat, QStringLiteral("运行一下测试"));
    }

    testsupport::OutsideFolder outside;
    QUuid chat;
    QString leadsTo;
};

TEST_P(MovedFolder, TheRunsCardSaysWhereTheBoundPathLeadsNow)
{
    user.answers = {QStringLiteral("no")};
    runMaking(QStringLiteral("made"));
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_EQ(user.cards[0].action, QStringLiteral("运行本机命令"));
    EXPECT_TRUE(user.cards[0].target.contains(boundfolders::movedText(folder, leadsTo))) << user.cards[0].target.toStdString();
    EXPECT_TRUE(user.cards[0].target.contains(QStringLiteral("\npython3 -m unittest"))) << user.cards[0].target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(leadsTo + QStringLiteral("/made")));
}

TEST_P(MovedFolder, ApprovedTheFolderItLeadsToIsTheBoundOne)
{
    user.answers = {QStringLiteral("yes")};
    runMaking(QStringLiteral("first"));
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(leadsTo + QStringLiteral("/first")));
    // The next run there goes card-less again, confined.
    runMaking(QStringLiteral("second"));
    EXPECT_EQ(user.cards.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(leadsTo + QStringLiteral("/second")));
    EXPECT_FALSE(boundfolders::movedTo(folder));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedFolder, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Bound through a link into another conversation's project: the run's card names that project.
class LinkedProject : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here; no run goes card-less";
        workspace->setAccess(Access::scoped);
    }
};

TEST_F(LinkedProject, TheRunsCardNamesTheOtherProject)
{
    const QString other = folder + QStringLiteral("/other");
    QDir().mkpath(other + QStringLiteral("/sub"));
    const QString linked = QDir(home.path()).canonicalPath() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(other + QStringLiteral("/sub"), linked));
    const QUuid owner = addConversation(QStringLiteral("另一个"));
    const QUuid chat = addConversation();
    workspace->modifyHistory([&](History& history) {
        history.conversation(owner)->projectFolder = StoredUrl::fromLocalPath(other, true);
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(linked, true);
    });
    folder = linked;
    QFile test(linked + QStringLiteral("/test_make.py"));
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    test.write("import unittest\n\nclass T(unittest.TestCase):\n    def test_make(self):\n        open('made', 'w').write('x')\n");
    test.close();
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), linked}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    user.answers = {QStringLiteral("no")};
    runTurn(chat, QStringLiteral("运行一下测试"));
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_TRUE(user.cards[0].target.contains(boundfolders::otherProjectText(linked, other))) << user.cards[0].target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/sub/made")));
}

// The rows above again as an ordinary user.
TEST(MovedFolderAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Moves/MovedFolder.*:LinkedProject.*"));
}

}  // namespace
