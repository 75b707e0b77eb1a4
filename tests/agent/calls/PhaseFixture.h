#pragma once

#include "CallScenario.h"

#include "agent/AgentRound.h"
#include "agent/AgentTurnState.h"
#include "tools/ToolFamily.h"

#include <QJsonArray>
#include <functional>

namespace callscenario {

// A tool family of the test: perform answers the names it handles; the
// offered ones are listed at the local-file slot.
class ScriptedFamily : public ToolFamily {
public:
    using Perform = std::function<QString(ToolCall&)>;
    ScriptedFamily(ToolPlace place, QStringList names, Perform perform)
        : m_place(place), m_names(std::move(names)), m_perform(std::move(perform)) {}
    ToolPlace place() const override { return m_place; }
    bool handles(const QString& name) const override { return m_names.contains(name); }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override { return {}; }
    QCoro::Task<QString> perform(ToolCall& call) override { co_return m_perform(call); }

private:
    ToolPlace m_place;
    QStringList m_names;
    Perform m_perform;
};

QJsonObject definition(const QString& name, const QStringList& required = {});
// One tool call of a reply as the model client hands it over.
QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments);

// The phase run directly on rounds built by the test, over the fixture's
// workspace and dispatcher, in one live run.
class PhaseFixture : public CallScenario {
protected:
    QUuid chat;
    QUuid runID;
    RunContext context;
    ModelRunRequest request;
    AgentTurnState state;
    std::unique_ptr<AgentToolCallPhase> phase;

    void SetUp() override;
    void TearDown() override;

    // A round that offered the named definitions.
    AgentRound round(const QList<QJsonObject>& offered, bool toolsOn = true, bool browserOn = false);
    // Runs the reply's calls; the error text when the turn ended, else empty.
    QString runCalls(AgentRound& round, const QList<QJsonObject>& calls);
    // The tool messages appended since index from, as (id, content).
    QList<QPair<QString, QString>> toolAnswers(int from = 0) const;
};

}  // namespace callscenario
