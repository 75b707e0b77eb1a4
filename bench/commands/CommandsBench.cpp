// The classification of one submitted text with every recogniser installed
// (local commands, Chrome diagnosis, identity, roles, groups, skin and role
// requests), over a mix of local commands and ordinary requests; beside it,
// the same texts through a plain set of regular expressions as a peer figure.
// Then long pasted texts through the same classification and through the
// turn weight's rules, beside one lowercased copy of each text.
#include "base/Async.h"
#include "trace/TurnComplexity.h"
#include "store/Workspace.h"
#include "platform/UserDefaults.h"
#include "turns/ChatSkinTurns.h"
#include "turns/CommandTurns.h"
#include "turns/GroupTurns.h"
#include "turns/TurnLifecycle.h"
#include "web/ChromeTabPlugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const QStringList& texts()
{
    static const QStringList list{
        QStringLiteral("现在几点了？"),
        QStringLiteral("构建当前项目"),
        QStringLiteral("帮我把侧栏的贴纸往左挪一点"),
        QStringLiteral("你是谁"),
        QStringLiteral("检查一下 Chrome 连接状态"),
        QStringLiteral("帮我写一个快速排序，并解释时间复杂度"),
        QStringLiteral("换成青瓷"),
        QStringLiteral("检查MCP连接"),
        QStringLiteral("给我设计一套秋天的聊天皮肤"),
        QStringLiteral("请阅读 src/main.cpp，找出内存泄漏并修复，然后运行测试确认。"),
    };
    return list;
}

struct Stack {
    QTemporaryDir home;
    MemoryUserDefaults defaults;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<TurnLifecycle> turns;
    Conversation chat;

    Stack()
    {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        WorkspaceEnvironment environment;
        environment.appFolder = home.filePath("app");
        environment.documentsFolder = home.filePath("documents");
        environment.historyOverride = home.filePath("workspace.json");
        environment.defaults = &defaults;
        environment.skinDefaults = &defaults;
        workspace = std::make_unique<Workspace>(std::move(environment));
        async::runBlocking(workspace->load());
        chat.id = QUuid::createUuid();
        chat.title = QStringLiteral("对话");
        workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
        turns = std::make_unique<TurnLifecycle>(*workspace, AgentTurnCall{});
        commandturns::Services services;
        services.chrome = std::make_shared<const ChromeTabPlugin>();
        commandturns::install(*turns, std::move(services));
        groupturns::install(*turns);
        chatskinturns::install(*turns);
    }
};

void ClassifyWithEveryRecogniser(benchmark::State& state)
{
    Stack stack;
    const Conversation* chat = stack.workspace->history().conversation(stack.chat.id);
    qsizetype next = 0;
    for (auto _ : state) {
        TurnText text;
        text.text = texts().at(next++ % texts().size());
        text.conversation = chat;
        benchmark::DoNotOptimize(stack.turns->classifier().classify(text, true));
    }
    state.SetLabel("one text of 10, every recogniser");
}
BENCHMARK(ClassifyWithEveryRecogniser)->Unit(benchmark::kMicrosecond);

// Peer: each text against a dozen precompiled patterns of the same phrases.
void PlainRegularExpressionSet(benchmark::State& state)
{
    static const char* const patterns[] = {
        "几点|日期|星期|what (time|day)", "^(构建|测试|部署)(当前|这个)?项目$", "贴纸|sticker",
        "^(你是谁|你叫什么|谁开发了你)", "(?i)^(检查|查看)?(一下)?\\s*chrome.*(状态|连接)", "^换成|^切换到",
        "(?i)mcp\\s*(状态|连接)", "(设计|生成).*(皮肤|主题)", "^@\\S+", "(大家|全体).*(回复|收到)",
        "(创建|新建).*(角色|机器人)", "透明度\\s*\\d+%",
    };
    QList<QRegularExpression> set;
    for (const char* pattern : patterns) {
        set.append(QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption));
        set.last().optimize();
    }
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& text = texts().at(next++ % texts().size());
        int hits = 0;
        for (const QRegularExpression& expression : set)
            hits += expression.match(text).hasMatch() ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("one text of 10, 12 patterns");
}
BENCHMARK(PlainRegularExpressionSet)->Unit(benchmark::kMicrosecond);


// A pasted text as users send one: 0 a log of about 1 MB in lines, 1 a word of
// 200,000 letters, 2 about 1 MB of minified JSON on one line, 3 a line of
// 1 MB of question marks and spaces (what trimming mark by mark would chew).
QString longText(int kind)
{
    switch (kind) {
    case 0: {
        const QString line =
            QStringLiteral("2027-01-01 12:00:03.114 INFO [worker-7] request 5123 done in 38 ms, bytes=20481 path=/v1/items\n");
        return line.repeated(1024 * 1024 / int(line.size()));
    }
    case 1:
        return QString(200'000, QLatin1Char('a'));
    case 2: {
        const QString item = QStringLiteral(R"({"id":5123,"name":"item","tags":["a","b"],"price":1.25,"ok":true},)");
        return QLatin1Char('[') + item.repeated(1024 * 1024 / int(item.size())) + QLatin1Char(']');
    }
    default:
        return QStringLiteral("? ").repeated(512 * 1024);
    }
}

const char* longTextName(int kind)
{
    static const char* const names[] = {"1 MB log", "200,000-letter word", "1 MB JSON line", "1 MB of \"? \""};
    return names[std::clamp(kind, 0, 3)];
}

// The floor of a long text: one lowercased copy of it, the least a reader of every character does.
double lowercaseMs(const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(text.toLower());
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_ClassifyLongText(benchmark::State& state)
{
    Stack stack;
    const Conversation* chat = stack.workspace->history().conversation(stack.chat.id);
    const int kind = int(state.range(0));
    TurnText text;
    text.text = longText(kind);
    text.conversation = chat;
    for (auto _ : state)
        benchmark::DoNotOptimize(stack.turns->classifier().classify(text, true));
    state.counters["floorMs"] = lowercaseMs(text.text);
    state.SetLabel(longTextName(kind));
}
BENCHMARK(BM_ClassifyLongText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The turn weight's keyword rules over the same texts, each entry on its own.
void BM_TurnWeightLongText(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const int rule = int(state.range(1));
    const QString text = longText(kind);
    for (auto _ : state) {
        switch (rule) {
        case 0:
            benchmark::DoNotOptimize(TurnComplexity::needsTools(text, false, false));
            break;
        case 1:
            benchmark::DoNotOptimize(TurnComplexity::classify(text, false));
            break;
        case 2:
            benchmark::DoNotOptimize(TurnComplexity::isLightweightLookup(text, {}, false, false, {}));
            break;
        case 3:
            benchmark::DoNotOptimize(TurnComplexity::isQuickInspection(text));
            break;
        case 4:
            benchmark::DoNotOptimize(TurnComplexity::isStandaloneArtifactCreation(text, false, false));
            break;
        default:
            benchmark::DoNotOptimize(TurnComplexity::requestsSkippingTests(text));
            break;
        }
    }
    static const char* const rules[] = {"needsTools", "classify", "isLightweightLookup", "isQuickInspection",
                                        "isStandaloneArtifactCreation", "requestsSkippingTests"};
    state.counters["floorMs"] = lowercaseMs(text);
    state.SetLabel(std::string(longTextName(kind)) + ", " + rules[std::clamp(rule, 0, 5)]);
}
BENCHMARK(BM_TurnWeightLongText)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
