// Two conversations whose replies call an interface tool: the calls run one
// at a time under the app-wide lock, other calls run beside them; and a
// stream cut inside a file write resumes once.
#include "CallScenario.h"

#include "agent/calls/UIAutomationLock.h"
#include "tools/ToolFamily.h"

#include <QFile>

using namespace callscenario;

namespace {

// list_apps (an interface tool) and probe_step (not one), offered at the
// local-file slot; list_apps holds on until another run waits for the lock.
// The waits end on what they wait for, or once a turn has ended, never on
// time: a turn that cannot go on shows in the log instead of hanging.
class InterfaceFamily : public ToolFamily {
public:
    QStringList log;
    bool sawWaiter = false;
    int turnsEnded = 0;  // set by the test as each turn returns

    ToolPlace place() const override { return ToolPlace::desktop; }
    bool handles(const QString& name) const override { return name == u"list_apps" || name == u"probe_step"; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override
    {
        return testSchemas({QStringLiteral("list_apps"), QStringLiteral("probe_step")});
    }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        if (!runs.contains(call.context.conversationId))
            runs.append(call.context.conversationId);
        const QString who = runs.indexOf(call.context.conversationId) == 0 ? QStringLiteral("A") : QStringLiteral("B");
        if (call.name() == u"probe_step") {
            // The later run's plain call waits until the other run holds the lock.
            if (probes++ > 0) {
                while (!began && turnsEnded == 0)
                    co_await async::sleep(std::chrono::milliseconds(5), call.context.cancellation);
            }
            log.append(QStringLiteral("probe ") + who);
            co_return QStringLiteral("ok");
        }
        log.append(QStringLiteral("begin ") + who);
        // The first holder keeps the lock until the other run waits for it.
        if (!began) {
            began = true;
            while (UIAutomationLock::shared().waiterCount() == 0 && !log.contains(QStringLiteral("begin B"))
                   && turnsEnded == 0)
                co_await async::sleep(std::chrono::milliseconds(5), call.context.cancellation);
            sawWaiter = UIAutomationLock::shared().waiterCount() > 0;
        }
        log.append(QStringLiteral("end ") + who);
        co_return QStringLiteral("应用列表");
    }

private:
    QList<QUuid> runs;
    int probes = 0;
    bool began = false;
};

// One turn, counted in family->turnsEnded when it returns.
QCoro::Task<TurnResult> counted(QCoro::Task<TurnResult> turn, InterfaceFamily* family)
{
    TurnResult result = co_await turn;
    family->turnsEnded += 1;
    co_return result;
}

QCoro::Task<> both(QCoro::Task<TurnResult> a, QCoro::Task<TurnResult> b, TurnResult& ra, TurnResult& rb)
{
    ra = co_await a;
    rb = co_await b;
}

}  // namespace

TEST_F(CallScenario, TwoRunsInterleaveToolCallsOnlyOutsideTheInterfaceLock)
{
    auto family = std::make_unique<InterfaceFamily>();
    InterfaceFamily* tools = family.get();
    runtime->dispatcher().add(std::move(family));
    workspace->setAccess(Access::full);
    const QUuid chatA = addConversation(QStringLiteral("甲"));
    const QUuid chatB = addConversation(QStringLiteral("乙"));
    for (int i = 0; i < 2; ++i) {
        server.enqueue(toolReply({{QStringLiteral("p"), QStringLiteral("probe_step"), {{QStringLiteral("n"), 1}}},
                                  {QStringLiteral("l"), QStringLiteral("list_apps"), {{QStringLiteral("n"), 2}}}}));
    }
    server.enqueue(textReply(QStringLiteral("看过了。")));
    server.enqueue(textReply(QStringLiteral("看过了。")));

    TurnResult ra, rb;
    async::runBlocking(both(counted(startTurn(chatA, QStringLiteral("看看有哪些应用"), QUuid::createUuid()), tools),
                            counted(startTurn(chatB, QStringLiteral("看看有哪些应用"), QUuid::createUuid()), tools), ra,
                            rb));
    ASSERT_FALSE(ra.failed) << ra.error.toStdString();
    ASSERT_FALSE(rb.failed) << rb.error.toStdString();

    // The interface calls never overlap; the other run's plain call ran while the lock was held.
    EXPECT_EQ(tools->log, (QStringList{QStringLiteral("probe A"), QStringLiteral("begin A"), QStringLiteral("probe B"),
                                       QStringLiteral("end A"), QStringLiteral("begin B"), QStringLiteral("end B")}));
    EXPECT_TRUE(tools->sawWaiter);
    EXPECT_FALSE(UIAutomationLock::shared().held());
}

TEST_F(CallScenario, AStreamCutInsideAWriteResumesOnceAndSavesTheExactText)
{
    workspace->setAccess(Access::full);
    const QUuid chat = addConversation();
    const QString path = folder + QStringLiteral("/poem.txt");
    const QString full = QStringLiteral("第一行\n第二行\n  缩进的第三行\n");

    // The first reply breaks off inside the content argument.
    const QString cut = QStringLiteral("{\"path\":\"") + path + QStringLiteral("\",\"content\":\"第一行\\n第二");
    const QJsonObject start{{QStringLiteral("index"), 0},
                            {QStringLiteral("id"), QStringLiteral("w1")},
                            {QStringLiteral("type"), QStringLiteral("function")},
                            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), QStringLiteral("write_text_file")},
                                                                     {QStringLiteral("arguments"), cut}}}};
    server.enqueue(FakeResponse::eventStream(
        FakeResponse::sseEvents({chunk({{QStringLiteral("tool_calls"), QJsonArray{start}}})}, false),
        FakeResponse::Ending::Cut));
    server.enqueue(toolReply({{QStringLiteral("w2"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), path}, {QStringLiteral("content"), full}}}}));
    server.enqueue(textReply(QStringLiteral("写好了。")));

    QUuid runID;
    const TurnResult result = runTurn(chat, QStringLiteral("写一首三行的诗到 poem.txt"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    ASSERT_EQ(server.requests().size(), 3);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), full);

    // The resumed request told the model where the draft broke off.
    bool draftMessage = false;
    for (const QJsonValue& value : requestMessages(1)) {
        const QJsonObject message = value.toObject();
        draftMessage = draftMessage || (message.value(QStringLiteral("role")).toString() == u"user" &&
                                        message.value(QStringLiteral("content")).toString().startsWith(QStringLiteral("【本机草稿恢复】")));
    }
    EXPECT_TRUE(draftMessage);
    const ::Run* record = run(runID);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->gatewayRetryNotes().has_value());
    EXPECT_EQ(record->gatewayRetryNotes()->first().text, QStringLiteral("代码传输中断，已保留 poem.txt 的草稿，正在恢复"));
    // The save settled the draft.
    EXPECT_FALSE(record->unfinishedFile().has_value());
    EXPECT_FALSE(record->streamInterrupted.has_value());
    EXPECT_EQ(conversation(chat)->messages.last().text, QStringLiteral("写好了。"));
}
