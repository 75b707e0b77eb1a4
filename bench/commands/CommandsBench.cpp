// The classification of one submitted text with every recogniser installed
// (local commands, Chrome diagnosis, identity, roles, groups, skin and role
// requests), over a mix of local commands and ordinary requests; beside it,
// the same texts through a plain set of regular expressions as a peer figure.
#include "base/Async.h"
#include "store/Workspace.h"
#include "platform/UserDefaults.h"
#include "turns/ChatSkinTurns.h"
#include "turns/CommandTurns.h"
#include "turns/GroupTurns.h"
#include "turns/TurnLifecycle.h"
#include "web/ChromeTabPlugin.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
