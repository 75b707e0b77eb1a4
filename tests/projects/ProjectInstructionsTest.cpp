/*
 * Checks how $name mentions in a message are recognised and how the project's rule file and the
 * mentioned skill files are loaded from disk. Mentions are tested as plain text parsing, while the
 * load tests build a real folder and run the task to its end in the chosen access mode. They cover
 * the order of the loaded text, when approval is asked, the size limits per file and per turn, and
 * the message for each refusal. Limits and refusals run in full mode so that no question gets in
 * the way of the error being tested.
 */
#include "ProjectFixtures.h"

#include "projects/ProjectInstructions.h"

using namespace projecttest;

namespace {

// The expected names stand without the dollar sign, in the order of their first appearance.
struct MentionRow {
    const char* name;
    const char* text;
    QStringList expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name instead
    // of its raw bytes.
    friend void PrintTo(const MentionRow& row, std::ostream* out) { *out << row.name; }
};

class Mentions : public testing::TestWithParam<MentionRow> {};

TEST_P(Mentions, AreFoundAtLineStartsOutsideFences)
{
    EXPECT_EQ(ProjectInstructions::mentions(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Only a line's first word can be a mention, and leading blanks are allowed. In the fence row ~~~
// does not close a fence opened with backquotes, so $still stays hidden and only $shown counts. In
// the last row a name of 64 characters is found, while one of 65 is dropped whole, not cut to 64.
INSTANTIATE_TEST_SUITE_P(
    Texts, Mentions,
    testing::Values(
        MentionRow{"AfterOtherWords", "please use $deploy", {}},
        MentionRow{"Indented", "  \t$deploy now", {"deploy"}},
        MentionRow{"TrailingPunctuation", "$deploy, then", {}},
        MentionRow{"OnlyTheFirstOfALine", "$one $two", {"one"}},
        MentionRow{"UpperCaseOrDigitFirst", "$Deploy\n$1st", {}},
        MentionRow{"OnceInOrder", "$b\n$a\n$b\n$a", {"b", "a"}},
        MentionRow{"InsideBackquoteFence", "```sh\n$hidden\n~~~\n$still\n```\n$shown", {"shown"}},
        MentionRow{"LongestName", "$a123456789012345678901234567890123456789012345678901234567890123\n"
                                  "$b1234567890123456789012345678901234567890123456789012345678901234",
                   {"a123456789012345678901234567890123456789012345678901234567890123"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks until the task is done, so the recorder behind the callback stays alive and errors reach
// the test as exceptions.
std::optional<QString> load(const std::optional<QString>& directory, const QString& text, Access mode,
                            bool rules, Approvals& approvals)
{
    return async::runBlocking(ProjectInstructions::load(directory, text, mode, rules, approvals.callback()));
}

TEST(ProjectInstructionsLoad, RuleFileAndSkillInOrderAfterOneApproval)
{
    Folder project;
    // An empty override file is passed over: the text expected below carries AGENTS.md instead.
    project.write(QStringLiteral("AGENTS.override.md"), "");
    project.write(QStringLiteral("AGENTS.md"), "rules");
    project.write(QStringLiteral(".agents/skills/release-notes/SKILL.md"), "skill");
    Approvals approvals;
    const auto text = load(project.path(), QStringLiteral("$release-notes"), Access::ask, true, approvals);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->endsWith(QStringLiteral("\n\n文件 AGENTS.md\nrules\n\n文件 .agents/skills/release-notes/SKILL.md\nskill")));
    // Everything before the first blank line is the introduction. Its length is pinned in UTF-8
    // bytes, so any rewording that changes the size shows up here.
    EXPECT_EQ(text->section(QStringLiteral("\n\n"), 0, 0).toUtf8().size(), 214);
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("读取项目指令并发送给当前模型"));
    // One question covers both files, one path per line, in the order in which they are loaded.
    EXPECT_EQ(approvals.asked.at(0).target, project.path(QStringLiteral("AGENTS.md")) + QLatin1Char('\n') +
                                                 project.path(QStringLiteral(".agents/skills/release-notes/SKILL.md")));
    EXPECT_EQ(approvals.asked.at(0).icon, QStringLiteral("doc.text"));

    // A decline reads nothing; the scoped and full modes do not ask.
    approvals.allow = false;
    EXPECT_THROW(load(project.path(), QString(), Access::ask, true, approvals), ApprovalDeclined);
    // The declined question was recorded as well, so the list is emptied before checking that the
    // next two loads add nothing. Declining stays switched on, so a stray question would also
    // throw.
    approvals.asked.clear();
    EXPECT_TRUE(load(project.path(), QString(), Access::scoped, true, approvals).has_value());
    EXPECT_TRUE(load(project.path(), QString(), Access::full, true, approvals).has_value());
    EXPECT_TRUE(approvals.asked.isEmpty());
}

TEST(ProjectInstructionsLoad, NothingToLoad)
{
    Approvals approvals;
    // A missing directory is no error as long as the message mentions no skill; the last check of
    // the refusal test shows the other case.
    EXPECT_FALSE(load(std::nullopt, QStringLiteral("hi"), Access::ask, true, approvals).has_value());
    EXPECT_FALSE(load(QStringLiteral("/nonexistent/folder"), QStringLiteral("hi"), Access::ask, false, approvals).has_value());
    Folder empty;
    // Even in ask mode there is no question when no file was found to read.
    EXPECT_FALSE(load(empty.path(), QStringLiteral("hi"), Access::ask, true, approvals).has_value());
    EXPECT_TRUE(approvals.asked.isEmpty());
}

struct LimitRow {
    const char* name;
    qsizetype ruleBytes;
    qsizetype skillBytes;
    const char* error;  // "" when it loads; the message begins with this
    friend void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }
};

class InstructionLimits : public testing::TestWithParam<LimitRow> {};

TEST_P(InstructionLimits, HoldPerFileAndPerTurn)
{
    // Each row writes one rule file and two skills of equal size, so the turn's total is ruleBytes
    // + 2 * skillBytes.
    const LimitRow& row = GetParam();
    Folder project;
    project.write(QStringLiteral("AGENTS.md"), QByteArray(row.ruleBytes, 'r'));
    project.write(QStringLiteral(".agents/skills/a/SKILL.md"), QByteArray(row.skillBytes, 'a'));
    project.write(QStringLiteral(".agents/skills/b/SKILL.md"), QByteArray(row.skillBytes, 'b'));
    Approvals approvals;
    const QString message = messageOf(
        ProjectInstructions::load(project.path(), QStringLiteral("$a\n$b"), Access::full, true, approvals.callback()));
    if (QString::fromUtf8(row.error).isEmpty())
        EXPECT_EQ(message, QStringLiteral("<no error>"));
    else
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.error))) << message.toStdString();
}

// The rows at the limit load 32768 + 2 * 16384 = 65536 bytes, exactly 64 KB, with the rule file at
// exactly 32 KB. One more byte per skill gives 65538 and breaks the turn's budget though each file
// is within its own limit. The 32769-byte rule file fails alone, since its total of 32771 is far
// below the budget.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InstructionLimits,
    testing::Values(LimitRow{"FileAtTheLimit", 32768, 16384, ""},
                    LimitRow{"FileOverTheLimit", 32769, 1, "项目指令超过 32 KB：AGENTS.md"},
                    LimitRow{"TurnAtTheBudget", 32768, 16384, ""},
                    LimitRow{"TurnOverTheBudget", 32768, 16385, "本轮项目指令总量超过 64 KB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectInstructionsLoad, RefusesLinksFoldersBinaryAndMissingSkills)
{
    Approvals approvals;
    {
        Folder project;
        project.write(QStringLiteral("real.md"), "x");
        // The link leads to a regular file inside the same project and is still refused.
        project.link(project.path(QStringLiteral("real.md")), QStringLiteral("AGENTS.md"));
        EXPECT_EQ(messageOf(ProjectInstructions::load(project.path(), QString(), Access::full, true, approvals.callback())),
                  QStringLiteral("项目指令必须是常规文件：AGENTS.md"));
    }
    {
        Folder project;
        // The explicit length keeps the NUL byte and the b after it; without it the array would
        // end at the NUL.
        project.write(QStringLiteral("AGENTS.md"), QByteArray("a\0b", 3));
        EXPECT_EQ(messageOf(ProjectInstructions::load(project.path(), QString(), Access::full, true, approvals.callback())),
                  QStringLiteral("项目指令应使用 UTF-8 纯文本：AGENTS.md"));
    }
    {
        Folder project;
        project.write(QStringLiteral("elsewhere/SKILL.md"), "x");
        // Here the skill's folder is the link, not the SKILL.md inside it. The error names that
        // folder, and only the start of the message is compared because a reason follows the
        // colon.
        project.link(project.path(QStringLiteral("elsewhere")), QStringLiteral(".agents/skills/linked"));
        const QString message =
            messageOf(ProjectInstructions::load(project.path(), QStringLiteral("$linked"), Access::full, false, approvals.callback()));
        EXPECT_TRUE(message.startsWith(QStringLiteral("无法读取项目中的 .agents/skills/linked："))) << message.toStdString();
        EXPECT_EQ(messageOf(ProjectInstructions::load(project.path(), QStringLiteral("$gone"), Access::full, false,
                                                      approvals.callback())),
                  QStringLiteral("当前项目找不到 $gone 技能。预期文件：") + project.path() +
                      QStringLiteral("/.agents/skills/gone/SKILL.md"));
        // An empty SKILL.md is enough to be listed. The upper-case name, the folder without a file
        // and the linked folder from above are left out.
        project.write(QStringLiteral(".agents/skills/ok/SKILL.md"), "");
        project.write(QStringLiteral(".agents/skills/Upper/SKILL.md"), "x");
        project.mkdir(QStringLiteral(".agents/skills/nofile"));
        EXPECT_EQ(ProjectInstructions::availableSkills(project.path()), QStringList{QStringLiteral("ok")});
    }
    // With a skill mentioned, having no directory becomes an error instead of an empty result.
    EXPECT_EQ(messageOf(ProjectInstructions::load(std::nullopt, QStringLiteral("$x"), Access::full, true, approvals.callback())),
              QStringLiteral("请选择包含项目技能的工作目录后再发送。"));
}

}  // namespace
