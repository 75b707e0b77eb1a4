#include "trace/TurnComplexity.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using W = TurnComplexity::Weight;

TurnMessage user(const QString& text)
{
    TurnMessage m;
    m.id = QUuid::createUuid();
    m.fromUser = true;
    m.text = text;
    m.editableText = text;
    return m;
}

TurnMessage assistant(const QString& text)
{
    TurnMessage m;
    m.id = QUuid::createUuid();
    m.text = text;
    m.editableText = text;
    return m;
}

QString padded(const QString& text, int total)
{
    QString out = text;
    while (out.size() < total)
        out += QStringLiteral("啊");
    return out;
}

struct ClassifyRow {
    const char* name;
    QString text;
    bool attachments;
    W expected;
};

TEST(TurnComplexityTest, ClassifiesTheWeightOfATurn)
{
    const QString longPlain = padded(QStringLiteral("今天想和你随便聊聊"), 181);
    const ClassifyRow rows[] = {
        {"greeting with full-width mark", QStringLiteral("你好！"), false, W::quickReply},
        {"greeting then second line", QStringLiteral("你好\n第二行"), false, W::standard},
        {"greeting with attachment", QStringLiteral("你好"), true, W::standard},
        {"english greeting with marks", QStringLiteral("Hello!!"), false, W::quickReply},
        {"arithmetic", QStringLiteral("1+1等于多少"), false, W::quickReply},
        {"unit conversion", QStringLiteral("5公里等于多少米"), false, W::quickReply},
        {"concept definition", QStringLiteral("什么是光合作用"), false, W::quickReply},
        {"english definition", QStringLiteral("What is photosynthesis?"), false, W::quickReply},
        {"english word definition", QStringLiteral("英文 apple 是什么意思"), false, W::quickReply},
        {"definition naming the current state", QStringLiteral("英文 current 是什么意思"), false, W::standard},
        {"181 plain characters", longPlain, false, W::standard},
        {"implementation request", QStringLiteral("帮我实现一个登录页面的代码"), false, W::complexTask},
        {"implementation request, long", padded(QStringLiteral("帮我实现一个登录页面的代码"), 300), false,
         W::complexTask},
        {"implementation request, several lines", QStringLiteral("帮我实现一个登录页面的代码\n要有记住密码"), false,
         W::complexTask},
        {"in-depth analysis", QStringLiteral("详细分析一下这两个方案的优劣"), false, W::complexTask},
        {"english implementation", QStringLiteral("Please implement a REST API server in Python"), false,
         W::complexTask},
        {"restatement in one sentence", QStringLiteral("用一句话总结一下"), false, W::contextualReply},
        {"say it simpler", QStringLiteral("说得简单点"), false, W::contextualReply},
        {"translation with colon", QStringLiteral("把这句话翻译成英文：今天天气很好"), false, W::quickReply},
        {"english translation request", QStringLiteral("Translate into English: 我爱你"), false, W::quickReply},
        {"mixed-script polish", QStringLiteral("帮我把这段话润色得更礼貌一点：明天的 meeting 取消"), false,
         W::quickReply},
        {"name brainstorm", QStringLiteral("帮我想5个咖啡店名字"), false, W::quickReply},
        {"translation that also saves a file", QStringLiteral("把这句话翻译成英文：保存到文件"), false,
         W::standard},
        {"weather question", QStringLiteral("今天北京天气怎么样"), false, W::standard},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::classify(row.text, row.attachments), row.expected);
    }
}

struct ToolsRow {
    const char* name;
    QString text;
    bool attachments;
    bool directory;
    bool expected;
};

TEST(TurnComplexityTest, DecidesWhetherATurnNeedsTools)
{
    const ToolsRow rows[] = {
        {"any attachment", QStringLiteral("为什么天空是蓝色的"), true, false, true},
        {"plain question", QStringLiteral("为什么天空是蓝色的"), false, false, false},
        {"continue", QStringLiteral("继续"), false, false, true},
        {"Continue in capitals", QStringLiteral("Continue please"), false, false, true},
        {"web address", QStringLiteral("看看 https://example.com 说了什么"), false, false, true},
        {"live weather", QStringLiteral("今天上海天气怎么样"), false, false, true},
        {"port number", QStringLiteral("端口 8080 被谁占用了"), false, false, true},
        {"keep the code, explain", QStringLiteral("不要修改代码，解释一下这个函数"), false, false, false},
        {"modify the code", QStringLiteral("修改代码，解释一下这个函数"), false, false, true},
        {"local memory left", QStringLiteral("我的电脑内存还剩多少"), false, false, true},
        {"what is memory", QStringLiteral("什么是内存"), false, false, false},
        {"greeting", QStringLiteral("你好"), false, false, false},
        {"recheck with a folder", QStringLiteral("验证一下为什么失败"), false, true, true},
        {"recheck without a folder", QStringLiteral("验证一下为什么失败"), false, false, false},
        {"statement without question", QStringLiteral("整理一下思路"), false, false, true},
        {"mixed-script deliverable", QStringLiteral("帮我导出一个 csv 报表"), false, false, true},
        // Each pattern reads a long run of letters once, not once for every letter in it.
        {"a word of 200,000 letters", QString(200'000, u'x'), false, false, true},
        {"a name of 200,000 letters and its version", QString(200'000, u'x') + QStringLiteral(" 版本是多少"), false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::needsTools(row.text, row.attachments, row.directory), row.expected);
    }
}

struct TextRow {
    const char* name;
    QString text;
    bool expected;
};

TEST(TurnComplexityTest, RecognisesAQuickInspection)
{
    const TextRow rows[] = {
        {"memory left", QStringLiteral("我的电脑内存还剩多少"), true},
        {"memory left padded past 120", padded(QStringLiteral("我的电脑内存还剩多少"), 121), false},
        {"two lines", QStringLiteral("我的电脑内存还剩多少\n谢谢"), false},
        {"list desktop files", QStringLiteral("列出桌面上的文件"), true},
        {"mixed-script tabs", QStringLiteral("看看 Chrome 开了几个 tabs"), true},
        {"inspect then kill", QStringLiteral("查看本机端口然后结束进程"), false},
        {"english apps", QStringLiteral("Which apps are open"), true},
        {"no inspection word", QStringLiteral("内存是什么"), false},
        {"not about the machine", QStringLiteral("看看今天的新闻"), false},
        {"a tool's version", QStringLiteral("查看 node.js 的版本"), true},
        {"a tool's version after digits", QStringLiteral("查看 3python版本"), true},
        {"a number's version", QStringLiteral("查看 3.11 版本"), false},
        {"the latest version", QStringLiteral("查看 python 版本 是不是最新"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::isQuickInspection(row.text), row.expected);
    }
}

TEST(TurnComplexityTest, RecognisesARequestToSkipTests)
{
    const TextRow rows[] = {
        {"no need to run tests", QStringLiteral("不需要运行测试"), true},
        {"english skip tests", QStringLiteral("skip tests"), true},
        {"english in capitals", QStringLiteral("Without Tests please"), true},
        {"skip unit tests", QStringLiteral("改完直接提交，跳过单元测试"), true},
        {"run is not allowed word", QStringLiteral("不用跑测试"), false},
        {"tests wanted", QStringLiteral("记得运行测试"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::requestsSkippingTests(row.text), row.expected);
    }
}

struct ArtifactRow {
    const char* name;
    QString text;
    bool attachments;
    bool directory;
    bool expected;
};

TEST(TurnComplexityTest, RecognisesAStandaloneFileRequest)
{
    const ArtifactRow rows[] = {
        {"pomodoro page, no folder", QStringLiteral("做一个番茄钟网页"), false, false, true},
        {"pomodoro page, with folder", QStringLiteral("做一个番茄钟网页"), false, true, false},
        {"generate directly, with folder", QStringLiteral("做一个番茄钟网页，直接生成"), false, true, true},
        {"with attachment", QStringLiteral("做一个番茄钟网页"), true, false, false},
        {"office format", QStringLiteral("帮我做一个 Excel 表格"), false, false, false},
        {"how-to question", QStringLiteral("如何创建一个网页"), false, false, false},
        {"automation", QStringLiteral("写一个计算器 html，然后打开浏览器截图"), false, false, false},
        {"edit of the previous file", QStringLiteral("给上面的网页再加一个按钮，做一个新版"), false, false, false},
        {"english single page", QStringLiteral("Create a single-page timer"), false, false, true},
        {"no creation verb", QStringLiteral("番茄钟网页"), false, false, false},
        {"skip tests keeps it standalone", QStringLiteral("写一个脚本统计字数，不需要测试"), false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::isStandaloneArtifactCreation(row.text, row.attachments, row.directory),
                  row.expected);
    }
}

struct LookupRow {
    const char* name;
    QString text;
    TurnMessages recent;
    bool attachments;
    bool expected;
};

TEST(TurnComplexityTest, RecognisesALightweightLookup)
{
    const TurnComplexity::CityTest cities = [](const QString& name) {
        return QStringList{QStringLiteral("上海"), QStringLiteral("深圳"), QStringLiteral("tokyo")}.contains(name);
    };
    const TurnMessages askedCity{user(QStringLiteral("明天天气怎么样")),
                                 assistant(QStringLiteral("请问你在哪个城市？"))};
    const TurnMessages earlierWeather{user(QStringLiteral("明天天气怎么样")), assistant(QStringLiteral("明天晴。"))};
    const TurnMessages earlierJoke{user(QStringLiteral("讲个笑话")), assistant(QStringLiteral("好的……"))};
    const TurnMessages rain{user(QStringLiteral("北京明天会下雨吗")), assistant(QStringLiteral("不会。"))};
    TurnMessage withImage = user(QStringLiteral("明天天气怎么样"));
    withImage.imageCount = 1;
    const TurnMessages imageWeather{withImage, assistant(QStringLiteral("明天晴。"))};

    const LookupRow rows[] = {
        {"weather question", QStringLiteral("今天上海天气怎么样"), {}, false, true},
        {"search request", QStringLiteral("帮我查一下明天的天气"), {}, false, true},
        {"with attachment", QStringLiteral("今天上海天气怎么样"), {}, true, false},
        {"local inspection", QStringLiteral("查看本机端口"), {}, false, false},
        {"answer to the city question", QStringLiteral("杭州"), askedCity, false, true},
        {"city after an earlier lookup", QStringLiteral("杭州"), earlierWeather, false, true},
        {"city after a joke", QStringLiteral("杭州"), earlierJoke, false, false},
        {"city with nothing before", QStringLiteral("杭州"), {}, false, false},
        {"city after a lookup with an image", QStringLiteral("杭州"), imageWeather, false, false},
        {"what about another city", QStringLiteral("那上海呢"), rain, false, true},
        {"known city with 市", QStringLiteral("深圳市怎么样"), rain, false, true},
        {"unknown city with 市", QStringLiteral("佛山市怎么样"), rain, false, false},
        {"opinion", QStringLiteral("我觉得天气不错"), {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TurnComplexity::isLightweightLookup(row.text, row.recent, row.attachments, false, cities),
                  row.expected);
    }
}

}  // namespace
