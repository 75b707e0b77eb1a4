// The local command parser and the turn weight's rules on texts as users
// paste them (megabytes, giant words, runs of marks) and on the edge cases
// beside ordinary commands: each text's results, recorded from the rules as
// they read texts whole, must stay the same.
#include "commands/LocalChatAction.h"
#include "trace/TaskCheckpoint.h"
#include "trace/TurnComplexity.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// One recorded case: the name labels a mismatch, and expected holds the exact string that results
// builds from the text.
struct Row {
    const char* name;
    QString text;
    const char* expected;
};

// The parse (its JSON form or "-"), then isQuery, needsTools (without and with
// a bound folder), classify, isLightweightLookup, isQuickInspection,
// isStandaloneArtifactCreation and requestsSkippingTests as digits.
std::string results(const QString& text)
{
    // The list holds 青瓷 as the one skin name, which lets the unquoted 换成青瓷 parse. The long quoted
    // row shows that a name in quotes is taken even when it isn't listed.
    const std::optional<LocalChatAction> action = LocalChatAction::parse(text, {QStringLiteral("青瓷")}, false);
    std::string out = action ? QJsonDocument(action->toJson()).toJson(QJsonDocument::Compact).toStdString()
                             : std::string("-");
    // Keeps the recorded strings readable while the full length still counts. For the skin in long
    // quotes, 29 bytes of JSON come before the name and 2 after its 200,000 letters, giving the
    // recorded 200031; the 60 bytes kept are those 29 and 31 letters.
    if (out.size() > 120)
        out = out.substr(0, 60) + "...(" + std::to_string(out.size()) + ")";
    out += ' ';
    // The order of these appends is the format of every recorded string, so moving or adding one
    // means recording all rows again. Read 01120011 as: no progress query, tools needed with and
    // without a folder, weight 2, no lookup, no inspection, a standalone artifact, tests skipped.
    out += TaskCheckpoint::isQuery(text) ? '1' : '0';
    out += TurnComplexity::needsTools(text, false, false) ? '1' : '0';
    out += TurnComplexity::needsTools(text, false, true) ? '1' : '0';
    // Writes the enum's number as one character, which works for values from 0 to 9. Renumbering
    // the weights changes the recorded digits even if the rules stay the same.
    out += char('0' + int(TurnComplexity::classify(text, false)));
    out += TurnComplexity::isLightweightLookup(text, {}, false, false, {}) ? '1' : '0';
    out += TurnComplexity::isQuickInspection(text) ? '1' : '0';
    out += TurnComplexity::isStandaloneArtifactCreation(text, false, false) ? '1' : '0';
    out += TurnComplexity::requestsSkippingTests(text) ? '1' : '0';
    return out;
}

QString logLines(int bytes)
{
    // The line is 95 characters long, so for 200,000 the division gives 2105 whole lines, 199,975
    // characters. The result never exceeds the size asked for and always ends in a line break.
    const QString line =
        QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms, bytes=20481 path=/v1/items\n");
    return line.repeated(bytes / int(line.size()));
}

QString jsonLine(int bytes)
{
    // One item takes 66 characters, so 200,000 gives 3030 items and, with the brackets, 199,982
    // characters. There is no line break in it, which makes the whole text a single giant line.
    const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
    return QLatin1Char('[') + item.repeated(bytes / int(item.size())) + QLatin1Char(']');
}

// A single run of letters without a space or mark, for rules that look for word edges. Rows put it
// before, after and inside an ordinary command.
const QString word = QString(200'000, QLatin1Char('a'));

// Many long rows have a short neighbour that shows what the extra text changes. The sticker move
// parses alone but not with the long word on either side, while 20,000 marks before /progress
// leave it a progress query. The JSON line with a question on a new line loses both tool digits
// that the JSON line alone has.
QList<Row> rows()
{
    return {
        {"progress query", QStringLiteral("上次做到哪了"), "{\"kind\":\"taskProgress\"} 11120000"},
        {"progress query in marks and spaces", QStringLiteral(" ？！ 查看任务进度 ！？\n"), "{\"kind\":\"taskProgress\"} 10020000"},
        {"progress query in alternating marks", QStringLiteral("? ? !查看任务进度。 ? ?"), "{\"kind\":\"taskProgress\"} 10020000"},
        {"progress query with a letter after", QStringLiteral("查看任务进度x"), "- 01120000"},
        {"progress command upper case", QStringLiteral("/PROGRESS"), "{\"kind\":\"taskProgress\"} 11120000"},
        {"progress query after a long run of marks", QStringLiteral("? ").repeated(20'000) + QStringLiteral("/progress"), "{\"kind\":\"taskProgress\"} 11120000"},
        {"marks and spaces alone", QStringLiteral("? ").repeated(20'000), "- 00020000"},
        {"clock question", QStringLiteral("现在几点了？"), "{\"kind\":\"clock\",\"language\":0,\"subject\":2} 00020000"},
        {"help", QStringLiteral("/help"), "{\"kind\":\"help\"} 01120000"},
        {"build", QStringLiteral("请帮我构建当前项目"), "{\"action\":\"build_project\",\"kind\":\"project\"} 01130000"},
        {"sticker move", QStringLiteral("把侧栏的贴纸往左挪一点"), "{\"adjustment\":{\"move\":{\"_0\":\"left\",\"_1\":8}},\"kind\":\"adjustSticker\",\"marked\":false,\"slot\":\"sidebar\"} 01120000"},
        {"sticker move then a long word", QStringLiteral("把侧栏的贴纸往左挪一点") + word, "- 01120000"},
        {"long word then a sticker move", word + QStringLiteral("把侧栏的贴纸往左挪一点"), "- 01120000"},
        {"sticker removal", QStringLiteral("去掉输入框的贴纸"), "{\"adjustment\":{\"remove\":{}},\"kind\":\"adjustSticker\",\"marked\":false,\"slot\":\"composer\"} 01120000"},
        {"sticker placed", QStringLiteral("在侧栏加一个🌟"), "- 01120000"},
        {"skin by name", QStringLiteral("换成青瓷"), "{\"kind\":\"selectSkin\",\"skin\":\"青瓷\"} 01120000"},
        {"skin in quotes", QStringLiteral("换成「青瓷」皮肤"), "{\"kind\":\"selectSkin\",\"skin\":\"青瓷\"} 01120000"},
        {"skin in long quotes", QStringLiteral("换成「") + word + QStringLiteral("」皮肤"), "{\"kind\":\"selectSkin\",\"skin\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...(200031) 01120000"},
        {"wallpaper", QStringLiteral("把背景透明度调到30%"), "{\"kind\":\"wallpaper\",\"opacity\":0.7} 01120000"},
        {"weather question", QStringLiteral("今天北京天气怎么样"), "- 01121000"},
        {"greeting", QStringLiteral("你好"), "- 00000000"},
        {"file request", QStringLiteral("帮我把上面的表格导出成 excel 文件"), "- 01120000"},
        {"url", QStringLiteral("看看 https://example.com/a 这个页面"), "- 01120000"},
        {"skip tests", QStringLiteral("直接生成一个计时器网页，不需要测试"), "- 01120011"},
        {"port question", QStringLiteral("端口 8080 被谁占用了"), "- 01120100"},
        {"version question", QStringLiteral("python 的版本是多少"), "- 01120100"},
        {"request after a long word", word + QStringLiteral(" 帮我看看这个文件"), "- 01120000"},
        {"long word", word, "- 01120000"},
        {"log", logLines(200'000), "- 01120000"},
        {"json line", jsonLine(200'000), "- 01120000"},
        {"json line then a question", jsonLine(100'000) + QStringLiteral("\n这段 json 是什么意思？"), "- 00020000"},
        {"chinese paragraph", QStringLiteral("这一段草稿写给团队，改动保留了原来的行为。").repeated(5'000), "- 01120000"},
    };
}

TEST(LongTextRulesTest, ResultsOfEveryRuleStayAsRecorded)
{
    // With the variable set, even to an empty value, rows are printed and nothing is compared, so
    // such a run proves nothing. The printed "..." marks where the row's text belongs, and quotes
    // inside the JSON still need escaping before a row goes into the table.
    const bool record = qEnvironmentVariableIsSet("TAMSEL_RECORD_RULES");
    for (const Row& row : rows()) {
        const std::string found = results(row.text);
        if (record)
            std::printf("        {\"%s\", ..., \"%s\"},\n", row.name, found.c_str());
        else
            EXPECT_EQ(found, row.expected) << row.name;
    }
}

}  // namespace
