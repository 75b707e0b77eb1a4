/*
 * Checks that a link in the user's text reaches a tool call as an admitted address, whether the
 * text came in as a chat turn, a group turn, a steering message or a scheduled job. The fixture
 * registers a probe tool with the runtime's dispatcher, and the fake server's replies make the
 * model call it. The probe stores the admitted set of each call, which the test compares once the
 * run has settled. One table drives the four paths through run(), so they share the same
 * expectation.
 */
#include "TurnScenario.h"

#include "roles/WorkspaceRoles.h"
#include "schedule/ScheduledJob.h"
#include "tools/ToolCall.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolFamily.h"
#include "turns/GroupTurns.h"
#include "turns/ScheduledTurns.h"

#include <QJsonArray>

using namespace turntest;

namespace {

// Records the addresses each call was handed as the user's own; hook, when
// set, runs inside the first call.
class AddressProbe : public ToolFamily {
public:
    QList<QSet<QUrl>> seen;
    std::function<void()> hook;

    ToolPlace place() const override { return ToolPlace::localFiles; }
    bool handles(const QString& name) const override { return name == u"probe_step"; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override
    {
        const QJsonObject function{{"name", "probe_step"}, {"description", "测试步骤"}, {"parameters", QJsonObject{{"type", "object"}}}};
        return {{ToolSlot::localFiles, QJsonObject{{"type", "function"}, {"function", function}}}};
    }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        // Stored before the hook runs, so the first entry shows what the call was handed before
        // the hook sent anything.
        seen.append(call.request.admitted);
        // Limited to the first call: the steering hook sends a message, and firing it again on the
        // second call would steer the run once more.
        if (seen.size() == 1 && hook)
            hook();
        co_return QStringLiteral("完成");
    }
};

FakeResponse probeCall()
{
    const QJsonArray calls{QJsonObject{{"index", 0},
                                       {"id", "call_0"},
                                       {"type", "function"},
                                       {"function", QJsonObject{{"name", "probe_step"}, {"arguments", "{}"}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

// The addresses in a readable, stable order.
std::string listed(const QSet<QUrl>& urls)
{
    // QSet has no fixed iteration order, so the texts are sorted before joining. An empty set
    // gives "", which the steering path expects of its first call.
    QStringList texts;
    for (const QUrl& url : urls)
        texts.append(url.toString());
    texts.sort();
    return texts.join(u' ').toStdString();
}

enum class Path { chat, group, steering, scheduled };

class LinkAdmission : public TurnScenario {
public:
    AddressProbe* probe = nullptr;
    std::unique_ptr<ScheduledTurns> scheduled;

    void SetUp() override
    {
        TurnScenario::SetUp();
        groupturns::install(*turns);
        scheduled = std::make_unique<ScheduledTurns>(*turns);
        // The pointer is taken before the move, which leaves family null. From then on the
        // dispatcher owns the probe, and the fixture only looks at it.
        auto family = std::make_unique<AddressProbe>();
        probe = family.get();
        runtime->dispatcher().add(std::move(family));
        workspace->setAccess(Access::scoped);
        workspace->setToolsEnabled(true);
    }

    void TearDown() override
    {
        // Built on *turns, so it goes before the base class takes down what it refers to.
        scheduled.reset();
        TurnScenario::TearDown();
    }

    // Runs text down one path; the conversation it ran in.
    QUuid run(Path path, const QString& text)
    {
        // Each case queues its replies before the text is sent, since the model's requests use
        // them up in order. The run may still be going on return, so the caller settles the
        // conversation.
        switch (path) {
        case Path::chat: {
            const QUuid id = newConversation();
            server.enqueue(probeCall());
            server.enqueue(answer({QStringLiteral("好的")}));
            type(text);
            turns->send();
            return id;
        }
        case Path::group: {
            // The member's name has to match the @ mention put before the text below, which is
            // what makes this a group turn.
            GPTProfile member{QUuid::createUuid(), QStringLiteral("甲"), QStringLiteral("甲的简介"), QStringLiteral("甲的设定"), std::nullopt};
            EXPECT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, member)));
            const QUuid id = newConversation();
            server.enqueue(probeCall());
            server.enqueue(answer({QStringLiteral("好的")}));
            type(QStringLiteral("@甲 ") + text);
            turns->send();
            return id;
        }
        case Path::steering: {
            // The run starts without an address; the steering message brings it.
            const QUuid id = newConversation();
            // Two probe calls are needed: the first triggers the steering message, and the second
            // shows whether its link was admitted.
            server.enqueue(probeCall());
            server.enqueue(probeCall());
            server.enqueue(answer({QStringLiteral("好的")}));
            // Runs later from inside the first tool call, so it holds its own copy of the text.
            // The run is live at that moment, which makes the send a steering message instead of a
            // new turn.
            probe->hook = [this, text] {
                type(text);
                turns->send();
            };
            type(QStringLiteral("先做一步"));
            turns->send();
            return id;
        }
        case Path::scheduled: {
            server.enqueue(probeCall());
            server.enqueue(answer({QStringLiteral("好的")}));
            ScheduledJob job;
            job.title = QStringLiteral("定时");
            job.prompt = text;
            job.followAccess = true;
            scheduled->runScheduled(job);
            // runScheduled is not asked for an id here; the job's conversation is found as the
            // first in the history.
            return workspace->history().conversations.first().id;
        }
        }
        return {};
    }
};

// A link the user typed is admitted the same way whichever path the text took,
// without the sentence's closing mark.
TEST_F(LinkAdmission, EveryPathAdmitsTheSameLink)
{
    const struct {
        const char* name;
        Path path;
    } paths[] = {{"chat", Path::chat}, {"group", Path::group}, {"steering", Path::steering}, {"scheduled", Path::scheduled}};
    const QString texts[] = {QStringLiteral("请读 https://example.com/a。"), QStringLiteral("请读 https://example.com/a.")};
    for (const auto& row : paths) {
        for (const QString& text : texts) {
            SCOPED_TRACE(::testing::Message() << row.name << ": " << text.toStdString());
            // The probe outlives the rows. Old entries would keep the hook from firing, as it
            // waits for a size of 1, and a leftover steering hook would send its text into the
            // scheduled row.
            probe->seen.clear();
            probe->hook = nullptr;
            const QUuid id = run(row.path, text);
            ASSERT_TRUE(settle(id));
            ASSERT_FALSE(probe->seen.isEmpty());
            // The last call is the one to compare, because on the steering path the link arrives
            // only after the first.
            EXPECT_EQ(listed(probe->seen.last()), "https://example.com/a");
            if (row.path == Path::steering) {
                ASSERT_EQ(probe->seen.size(), 2);
                EXPECT_EQ(listed(probe->seen.first()), "");
            }
        }
    }
}

}  // namespace
