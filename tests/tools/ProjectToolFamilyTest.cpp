/*
 * Exercises the project tools through the dispatcher on a small folder holding a C file and an npm
 * package. A search depends on the card's answer and leaves its step only when it has run, while a
 * build with full access runs without a card and is recorded as a shell operation with an exit
 * code.
 */
#include "ToolTestSupport.h"
#include "tools/ProjectToolFamily.h"

#include <QStandardPaths>

using namespace tooltest;

namespace {

class ProjectToolFamilyTest : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        dispatcher->add(std::make_unique<ProjectToolFamily>());
        writeFile(folder + QStringLiteral("/src/main.c"), "int needle = 1;\n");
        // The build script only echoes a word, so the build needs npm but no packages, and the
        // word in the result shows that the script ran.
        writeFile(folder + QStringLiteral("/package.json"), R"({"name":"demo","version":"1.0.0","scripts":{"build":"echo built"}})");
        turn.directory = folder;
        // The folder is both the working directory and the only root; the calls below pass no path
        // and rely on this.
        turn.roots = {folder};
    }
};

}  // namespace

TEST_F(ProjectToolFamilyTest, SearchAsksInTheAskModeAndLeavesItsStep)
{
    approvals.answers = {QStringLiteral("yes")};
    const QString result = invoke(QStringLiteral("search_project_text"), {{QStringLiteral("query"), QStringLiteral("needle")}},
                                  Access::ask);
    EXPECT_TRUE(result.contains(QStringLiteral("main.c"))) << result.toStdString();
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("搜索项目文本并将匹配交给模型"));
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已搜索项目内容")));
}

TEST_F(ProjectToolFamilyTest, ADeclinedSearchReadsNothing)
{
    approvals.answers = {QStringLiteral("no")};
    EXPECT_THROW(invoke(QStringLiteral("search_project_text"), {{QStringLiteral("query"), QStringLiteral("needle")}}, Access::ask),
                 ApprovalDeclined);
    // The step is written for a search that took place, so its absence is the sign that the no
    // came first.
    EXPECT_FALSE(run().steps.contains(QStringLiteral("已搜索项目内容")));
}

// A build runs the detected command as a shell step and records its terminal result.
TEST_F(ProjectToolFamilyTest, ABuildBecomesAShellStepWithItsResult)
{
    if (QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty())
        GTEST_SKIP() << "npm is not installed";
    const QString result = invoke(QStringLiteral("build_project"), {}, Access::full);
    EXPECT_TRUE(result.contains(QStringLiteral("built"))) << result.toStdString();
    EXPECT_TRUE(approvals.cards.isEmpty());
    // The call needs this-> because the local variable of the same name already hides the method
    // within its own initializer.
    const auto operation = this->operation();
    ASSERT_TRUE(operation.has_value());
    EXPECT_EQ(operation->isShell, true);
    EXPECT_EQ(operation->exitCode, 0);
}
