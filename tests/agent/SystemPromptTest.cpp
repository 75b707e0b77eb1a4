/*
 * Guards the wording of the fixed agent texts and the way system prompts are put together from
 * them. Fixed texts are checked by byte length and by phrases they must or must not contain. For
 * the base prompt the test composes its own expected string from the same texts, so a difference
 * points to order, separators or conditions rather than wording. The remaining tests cover the
 * agent prompt, the per-turn variants, and the folder helpers that remove duplicates and quote
 * paths.
 */
#include "agent/AgentTexts.h"
#include "agent/SystemPrompt.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    // A pointer lets the table hold just an address. The text is read in the test body, when the
    // globals of all source files have been initialized.
    const QString* text;
    qsizetype bytes;
    friend void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }
};

class FixedTextTest : public ::testing::TestWithParam<TextCase> {};

// The texts go to models as they are; a changed byte is a changed behaviour.
TEST_P(FixedTextTest, KeepsItsExactLength)
{
    // Counts UTF-8 bytes, not QString units: a Chinese character such as 执 is one unit but three
    // bytes.
    EXPECT_EQ(GetParam().text->toUtf8().size(), GetParam().bytes);
}

// An intended edit to one of these texts needs its number changed here as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, FixedTextTest,
    ::testing::Values(TextCase{"live_lookup", &agenttext::liveLookup, 475},
                      // 848 with the other desktop's search and open commands: find and xdg-open here.
                      TextCase{"execution", &agenttext::execution, 841},
                      TextCase{"tool_conduct", &agenttext::toolConduct, 5707},
                      TextCase{"chrome_configured", &agenttext::chromeConfigured, 247},
                      // 1,081 with a bundle id; a desktop-file id here.
                      TextCase{"fuzzy_requests", &agenttext::fuzzyRequests, 1078},
                      TextCase{"artifact_sizing", &agenttext::artifactSizing, 186},
                      TextCase{"artifact_tools", &agenttext::artifactTools, 722},
                      TextCase{"artifact_fence", &agenttext::artifactFence, 660},
                      TextCase{"weather", &agenttext::weather, 717},
                      TextCase{"round_limit", &agenttext::roundLimit, 297},
                      TextCase{"file_tools_claim", &agenttext::fileToolsClaim, 249}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemPrompt, TextsNameTheLinuxDesktop)
{
    for (const QString* text : {&agenttext::execution, &agenttext::fullAccess, &agenttext::fuzzyRequests}) {
        EXPECT_FALSE(text->contains(QStringLiteral("mdfind")));
        EXPECT_FALSE(text->contains(QStringLiteral("macOS")));
        EXPECT_FALSE(text->contains(QStringLiteral("com.google")));
    }
    EXPECT_TRUE(agenttext::execution.contains(QStringLiteral("执行 xdg-open \"<路径>\"")));
}

// The file search the model is told to run is one this machine has: find
// (always installed), not locate (an optional package install-deps leaves out).
TEST(SystemPrompt, TheFileSearchCommandIsPresent)
{
    EXPECT_TRUE(agenttext::execution.contains(QStringLiteral("run_command 在指定目录执行 find")));
    EXPECT_FALSE(agenttext::execution.contains(QStringLiteral("locate")));
    // findExecutable searches PATH and returns an empty string when nothing is found, so this line
    // depends on the machine that runs the test.
    EXPECT_FALSE(QStandardPaths::findExecutable(QStringLiteral("find")).isEmpty());
}


const QString direct = QStringLiteral("DIRECT");
// The leading space belongs to the text: the directory part follows the access text on the same
// line, whether a directory is bound or not.
const QString unbound = QStringLiteral(" 工作目录：尚未绑定（可使用 bind_project_directory 绑定或在工具中传 path / cwd）");

// Built when a test runs: the texts are globals of another file.
QString head()
{
    // The only separator is the newline after the direct prompt; the two texts that follow are
    // joined without one.
    return direct + u'\n' + agenttext::liveLookup + agenttext::execution;
}

// Carries the same facts as BaseInputs, except that folders holds finished, already quoted lines
// and is empty when the folder section should be left out.
struct Expected {
    Access mode;
    std::optional<QString> directory;
    bool chrome;
    bool panel;
    QStringList folders;
};

// The order here is the contract: head, access text, directory, tool conduct, folders, then the
// two Chrome texts. Folder lines are joined by newlines with none after the last, so a Chrome text
// would follow the last folder directly.
QString expectedBase(const Expected& e)
{
    QString text = head();
    text += e.mode == Access::ask ? agenttext::askAccess : e.mode == Access::scoped ? agenttext::scopedAccess : agenttext::fullAccess;
    text += e.directory ? QStringLiteral(" 工作目录：") + *e.directory : unbound;
    text += agenttext::toolConduct;
    if (!e.folders.isEmpty())
        text += agenttext::sourceFolders + e.folders.join(u'\n');
    if (e.chrome)
        text += agenttext::chromeConfigured;
    if (e.panel)
        text += agenttext::chromePanel;
    return text;
}

struct BaseCase {
    const char* name;
    systemprompt::BaseInputs inputs;
    QStringList quotedFolders;  // the folder lines expected
    friend void PrintTo(const BaseCase& row, std::ostream* out) { *out << row.name; }
};

class BasePromptTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BasePromptTest, IsComposedInItsOrder)
{
    const systemprompt::BaseInputs& in = GetParam().inputs;
    const QString actual = systemprompt::base(in);
    const QString expected = expectedBase({in.mode, in.directory, in.chromeConfigured, in.chromePanel, GetParam().quotedFolders});
    // Compared as a bool and printed by hand, so a failure shows both prompts as readable text,
    // one above the other.
    EXPECT_TRUE(actual == expected) << actual.toStdString() << "\n----\n" << expected.toStdString();
}

// A single folder equal to the working directory adds no folder section, so that row expects no
// quoted lines. With two folders both are listed, the working directory included, and the quotes
// inside /w/"q" come out escaped.
INSTANTIATE_TEST_SUITE_P(
    Base, BasePromptTest,
    ::testing::Values(
        BaseCase{"ask_unbound", {direct, Access::ask, std::nullopt, {}, false, false}, {}},
        BaseCase{"scoped_one_folder", {direct, Access::scoped, QStringLiteral("/w/p"), {QStringLiteral("/w/p")}, false, false}, {}},
        BaseCase{"full_two_folders_chrome_panel",
                 {direct, Access::full, QStringLiteral("/w/p"), {QStringLiteral("/w/p"), QStringLiteral("/w/\"q\"")}, true, true},
                 {QStringLiteral("\"/w/p\""), QStringLiteral("\"/w/\\\"q\\\"\"")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Parts are separated by a blank line. A missing snapshot takes its separator with it, so B is
// followed by one blank line and not two.
TEST(SystemPrompt, AgentContentJoinsBaseSnapshotAndRules)
{
    EXPECT_EQ(systemprompt::agent("B", QStringLiteral("S")), QStringLiteral("B\n\nS\n\n") + agenttext::fuzzyRequests);
    EXPECT_EQ(systemprompt::agent("B", std::nullopt), QStringLiteral("B\n\n") + agenttext::fuzzyRequests);
}

// Each composed variant has one newline after the direct prompt and none between its later parts.
// Both artifact variants share the sizing text and differ in the part after it.
TEST(SystemPrompt, VariantsStartWithTheDirectPrompt)
{
    const TurnPrompts prompts = systemprompt::variants(direct);
    EXPECT_EQ(prompts.direct, direct);
    EXPECT_EQ(prompts.artifactTools, direct + u'\n' + agenttext::artifactSizing + agenttext::artifactTools);
    EXPECT_EQ(prompts.artifactFence, direct + u'\n' + agenttext::artifactSizing + agenttext::artifactFence);
    EXPECT_EQ(prompts.lookup, direct + u'\n' + agenttext::liveLookup + agenttext::weather);
}

// Paths are compared in cleaned form but returned as first given: /w/p/ keeps its slash and
// absorbs /w/p, while /w/./q is dropped as a repeat of /w/q.
TEST(SystemPrompt, FoldersAreCountedOnceByCleanPath)
{
    EXPECT_EQ(systemprompt::uniqueFolders(QStringLiteral("/w/p/"), {QStringLiteral("/w/p"), QStringLiteral("/w/q"),
                                                                    QStringLiteral("/w/./q")}),
              (QStringList{"/w/p/", "/w/q"}));
    EXPECT_EQ(systemprompt::quoted(QStringLiteral("a\\b\n\x01")), QStringLiteral("\"a\\\\b\\n\\u{1}\""));
}

}  // namespace
