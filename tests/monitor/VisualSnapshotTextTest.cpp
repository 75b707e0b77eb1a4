/*
 * Runs the functions that turn notes, window titles and addresses into short display text over
 * tables of inputs and expected results. An expected empty value means that nothing may be shown,
 * as for text that looks like a secret or code. The tables build on each other: the headline rows
 * combine the label and first-sentence rules of the earlier ones, so a change to those rules can
 * show up there too.
 */
#include "trace/ChatOperation.h"
#include "trace/VisualSnapshotText.h"
#include "trace/OperationVisualSnapshot.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

// Stands for a missing input as well as for a result with no text to show.
std::optional<QString> none = std::nullopt;

struct LabelCase {
    const char* name;
    std::optional<QString> text;
    // Counted in characters as a reader sees them, not in UTF-16 units.
    qsizetype limit;
    std::optional<QString> expected;
};

// Found by gtest through the type's namespace, so a failure prints the row's name and not the raw
// bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* out)
{
    *out << c.name;
}

class Label : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Label, GivesTheRedactedFirstLine)
{
    const LabelCase& c = GetParam();
    EXPECT_EQ(visualsnapshot::label(c.text, c.limit), c.expected);
}

// Longer than the limit of 36, so its row shows a plain cut without an ellipsis.
const QString fiftyHan = QString(50, QChar(0x6C49));

// Leading line breaks are skipped, but a line of spaces counts as the first line and gives
// nothing. The first line is tested as a whole before an address is reduced to its host: user_home
// in the path rejects the text although example.com alone would pass. Without a scheme no host is
// taken, so a limit of 12 leaves "mail.example". A brace rejects the text anywhere, a square
// bracket only at the start. The thumb with its skin tone is two code points but one character, so
// a limit of 2 still leaves room for the "o".
INSTANTIATE_TEST_SUITE_P(
    Cases, Label,
    ::testing::Values(
        LabelCase{"Nothing", none, 36, none},
        LabelCase{"FirstNonEmptyLineTrimmed", "\n\n   收件箱 - 邮件   \nmore\nlines", 36, "收件箱 - 邮件"},
        LabelCase{"OtherLineBreaks", "\r\n\u2028标题\u2029后文", 36, "标题"},
        LabelCase{"BlankFirstLine", "   \nreal text", 36, none},
        LabelCase{"OnlyFirstLineTested", "Inbox\npassword: hunter2", 36, "Inbox"},
        LabelCase{"UrlGivesHost", "https://mail.example.com/inbox?tab=2", 36, "mail.example.com"},
        LabelCase{"NoSchemeKeepsText", "mail.example.com/inbox?tab=2", 12, "mail.example"},
        LabelCase{"SnakeCaseInUrlPath", "https://example.com/user_home/x", 36, none},
        LabelCase{"UserInfoInUrl", "https://bob:pw@example.com/", 36, none},
        LabelCase{"UpperCaseToken", "Paste your TOKEN here", 36, none},
        LabelCase{"InsideLongerWord", "Manage Cookies", 36, none},
        LabelCase{"ApiHyphenKey", "Your api-key", 36, none},
        LabelCase{"ApiUnderscoreKey", "API_KEY", 36, none},
        LabelCase{"SnakeCase", "open user_home_dir now", 36, none},
        LabelCase{"UpperSnakeCase", "SET HOME_DIR", 36, none},
        LabelCase{"SnakeCaseAfterHan", "查看user_home_dir", 36, none},
        LabelCase{"SnakeCaseBeforeHan", "user_name字段", 36, none},
        LabelCase{"VendorKeyPrefix", "key sk-abc123", 36, none},
        LabelCase{"ChineseCode", "请输入验证码", 36, none},
        LabelCase{"ChinesePassword", "修改密码", 36, none},
        LabelCase{"DigitsAroundUnderscoreStay", "v2_0 release", 36, "v2_0 release"},
        LabelCase{"Brace", "{\"a\": 1}", 36, none},
        LabelCase{"ClosingBraceOnly", "a } b", 36, none},
        LabelCase{"LeadingBracket", "[1, 2]", 36, none},
        LabelCase{"TrailingBracketKept", "Items [", 36, "Items ["},
        LabelCase{"ChineseCutNoEllipsis", fiftyHan, 36, QString(36, QChar(0x6C49))},
        LabelCase{"EmojiCountsAsOne", "👍🏽ok", 2, "👍🏽o"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StageCase {
    const char* name;
    std::optional<QString> note;
    std::optional<QString> expected;
};

void PrintTo(const StageCase& c, std::ostream* out)
{
    *out << c.name;
}

class StageTitle : public ::testing::TestWithParam<StageCase> {};

// Unlike the label, the stage title takes no limit; its cap is fixed in the function.
TEST_P(StageTitle, GivesTheFirstSentence)
{
    EXPECT_EQ(visualsnapshot::stageTitle(GetParam().note), GetParam().expected);
}

// A dot ends a sentence only before a space or at the end, so "1.2" and "report.pdf" stay whole.
// Text that starts with a stop gives nothing instead of moving on to the next sentence. Only the
// first sentence is tested for secrets, so a password mentioned later does no harm to it. Eighty
// characters are cut to 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageTitle,
    ::testing::Values(
        StageCase{"Nothing", none, none},
        StageCase{"ChineseStop", "先打开设置。然后查看版本。", "先打开设置"},
        StageCase{"ChineseQuestion", "要看哪一页？我先看首页", "要看哪一页"},
        StageCase{"VersionDotIsNoEnd", "Update to 1.2 first. Then restart", "Update to 1.2 first"},
        StageCase{"TrailingDot", "Open the inbox.", "Open the inbox"},
        StageCase{"LineFeedEnds", "Open files\nthen more", "Open files"},
        StageCase{"LeadingStop", "。后面的话", none},
        StageCase{"ThinkDropped", "<think>plan quietly</think>  查看收件箱。再说", "查看收件箱"},
        StageCase{"LongCutTo60", QString(80, QChar(0x5B57)), QString(60, QChar(0x5B57))},
        StageCase{"SecretLaterSentence", "打开设置页。然后输入密码", "打开设置页"},
        StageCase{"SecretFirstSentence", "输入密码。然后继续", none},
        StageCase{"MixedScript", "在Files里打开report.pdf。", "在Files里打开report.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is fixed, so a row without an action title shows the fallback to 读取网页.
ChatOperation operation(std::optional<QString> actionTitle, std::optional<QString> note)
{
    ChatOperation op = ChatOperation::tool(QStringLiteral("chrome_read"), QJsonObject());
    op.title = QStringLiteral("读取网页");
    op.actionTitle = actionTitle;
    op.extras().note = note;
    return op;
}

// The last two fields are the expected results; the ones between them and the name are inputs.
struct DescribeCase {
    const char* name;
    std::optional<QString> actionTitle;
    std::optional<QString> note;
    std::optional<QString> stageNote;
    std::optional<QString> target;
    std::optional<QString> label;
    QString headline;
};

void PrintTo(const DescribeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Describe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, FillsTargetAndHeadline)
{
    const DescribeCase& c = GetParam();
    OperationVisualSnapshot snapshot;
    snapshot.stageNote = c.stageNote;
    // A stale label is set first, so the rows that expect none prove that describe clears it and
    // does not merely leave it alone.
    snapshot.targetLabel = QStringLiteral("旧的");
    visualsnapshot::describe(snapshot, operation(c.actionTitle, c.note), c.target);
    EXPECT_EQ(snapshot.targetLabel, c.label);
    EXPECT_EQ(snapshot.headline, c.headline);
}

// The headline comes from the operation's note, then the snapshot's stage note, then the target
// with the action title. "{json}" is unusable because of its brace, so 查看新闻 is taken from the
// stage note. A rejected target such as "token=abc" drops out of both results and leaves the bare
// action title.
INSTANTIATE_TEST_SUITE_P(
    Cases, Describe,
    ::testing::Values(
        DescribeCase{"HostAndActionTitle", "读取页面", none, none, "https://news.example/a?b=1", "news.example",
                     "在「news.example」中读取页面"},
        DescribeCase{"TitleWithoutActionTitle", none, none, none, "https://news.example/a", "news.example",
                     "在「news.example」中读取网页"},
        DescribeCase{"NoteWins", "读取页面", "先看看新闻。然后总结", "舞台", "https://news.example", "news.example",
                     "先看看新闻"},
        DescribeCase{"StageNoteWhenNoteUnusable", "读取页面", "{json}", "查看新闻", "news", "news", "查看新闻"},
        DescribeCase{"SecretTargetCleared", "读取页面", none, none, "token=abc", none, "读取页面"},
        DescribeCase{"NoTarget", none, none, none, none, none, "读取网页"},
        DescribeCase{"MixedScriptTarget", "按下按钮", none, none, "Files 文件", "Files 文件", "在「Files 文件」中按下按钮"},
        DescribeCase{"HanSnakeTarget", "按下按钮", none, none, "查看user_home_dir", none, "按下按钮"}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop application is operated (操作), while Chrome and the built-in browser are used (使用);
// live picks between 正在 and 已.
TEST(VisualStatus, PrefixJoinsTheAppName)
{
    using Source = OperationVisualSnapshot::Source;
    struct Row {
        Source source;
        bool live;
        QString appName;
        QString expected;
    } rows[] = {
        {Source::desktopApp, true, "Files", "正在操作 Files"},
        {Source::desktopApp, false, "文件", "已操作 文件"},
        {Source::chrome, true, "Chrome", "正在使用 Chrome"},
        {Source::chrome, false, "Chrome", "已使用 Chrome"},
        {Source::browser, true, "内置浏览器", "正在使用 内置浏览器"},
        {Source::browser, false, "内置浏览器", "已使用 内置浏览器"},
    };
    for (const Row& row : rows) {
        OperationVisualSnapshot snapshot;
        snapshot.source = row.source;
        snapshot.appName = row.appName;
        // The expected text is added to the failure message because these rows have no names.
        EXPECT_EQ(visualsnapshot::status(snapshot, row.live), row.expected) << row.expected.toStdString();
    }
}

}  // namespace
