#pragma once

#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "store/ComposerContextChip.h"
#include "store/QueuedTurn.h"
#include "studio/StudioContext.h"
#include "turns/AgentTurnRequest.h"
#include "turns/RunTasks.h"
#include "turns/TurnClassifier.h"
#include "turns/TurnContextDelivery.h"
#include "turns/TurnDelivery.h"
#include "turns/TurnKinds.h"
#include "turns/TurnQueue.h"
#include "turns/TurnStart.h"
#include "turns/TurnStop.h"
#include "turns/TurnSubmission.h"
#include "turns/TurnWork.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class DraftMentions;
class Workspace;

// The road of a user turn on one Workspace: send and submit read the
// composer, deliver steers a live run, queues the turn or starts it, start
// records it and runs it as a session whose task ends as "已完成", "失败",
// "已拒绝" or "已停止"; stop, pause and resume act on the run of the shown
// conversation. Every run's own calls take its RunContext. Main thread only.
class TurnLifecycle : public QObject {
    Q_OBJECT

public:
    TurnLifecycle(Workspace& workspace, AgentTurnCall agentTurn, QObject* parent = nullptr);
    ~TurnLifecycle() override;

    Workspace& workspace() const { return m_workspace; }
    TurnClassifier& classifier() { return m_classifier; }
    // Kinds that later subsystems answer; tried in registration order.
    void addSpecialTurn(SpecialTurn kind) { m_specialTurns.append(std::move(kind)); }
    // Kinds are kept in the order of their ranks.
    void addWorkKind(TurnWorkKind kind) { m_work.addKind(std::move(kind)); }
    // A group invitation typed into the composer: recognise gives the roles a
    // text invites (none: no invitation; throws with the notice), invite
    // carries it out (throws with the notice).
    using InvitationReader = TurnSubmission::InvitationReader;
    using InvitationCall = TurnSubmission::InvitationCall;
    void setInvitation(InvitationReader recognise, InvitationCall invite)
    {
        m_submission.setInvitation(std::move(recognise), std::move(invite));
    }
    // Publishes the staged live frame of the run and shows activity as its step.
    void announce(const RunContext& context, const QString& activity);
    const AgentTurnCall& agentTurn() const { return m_work.agentTurn(); }
    // Continues a cut-off reply of the shown conversation; none: there is nothing to continue.
    using ReplyContinuation = TurnSubmission::ReplyContinuation;
    void setReplyContinuation(ReplyContinuation resumableReply, std::function<void(QUuid)> continueReply)
    {
        m_submission.setReplyContinuation(std::move(resumableReply), std::move(continueReply));
    }
    // Whether a dual-draft turn finds its second model; none: never.
    void setPartnerLookup(std::function<bool(const ModelChoice&)> lookup)
    {
        m_submission.setPartnerLookup(std::move(lookup));
    }
    // The in-app browser's task marks: begin when a session starts as the only
    // live one, end when the last live session closes. None: no browser.
    void setBrowserTaskPanel(std::function<void()> begin, std::function<void()> end)
    {
        m_beginBrowserTask = std::move(begin);
        m_endBrowserTask = std::move(end);
    }

    // The composer's send: resumes a paused run, replaces it with the composer
    // content, continues a cut-off reply, or submits.
    void send() { m_submission.send(); }
    // Turns the composer (or an edited message) into a turn and delivers it.
    QCoro::Task<bool> submit(bool queue = false, std::optional<Message> revision = std::nullopt,
                             std::optional<QString> revisedText = std::nullopt)
    {
        return m_submission.submit(queue, std::move(revision), std::move(revisedText));
    }
    void clearDraft(const QUuid& conversation) { m_submission.clearDraft(conversation); }

    QCoro::Task<bool> deliver(QueuedTurn turn, std::optional<ModelChoice> choice, bool queue, bool steering)
    {
        return m_delivery.deliver(std::move(turn), std::move(choice), queue, steering);
    }
    QCoro::Task<bool> start(QueuedTurn turn, std::optional<ModelChoice> choice)
    {
        return m_start.start(std::move(turn), std::move(choice));
    }
    // Creates the run record and starts the run task; returns at once. The
    // run's context, none when the conversation is not in the history.
    std::optional<RunContext> startSession(const QUuid& conversation, const QString& title, bool alwaysAsk,
                                           bool steerable, SessionWork work,
                                           std::optional<QUuid> continuingID = std::nullopt)
    {
        return m_start.startSession(conversation, title, alwaysAsk, steerable, std::move(work), continuingID);
    }

    // Hides the agent's pointer when the run of context's session drove the
    // interface last; called by stop, pause and at the end of every run. None:
    // no pointer.
    void setCursorRelease(std::function<void(const RunContext&)> release) { m_cursorRelease = std::move(release); }

    // Stops the shown conversation's run (the user's command).
    void stop();
    // The same for the run of context, whichever conversation is shown.
    void stop(const RunContext& context) { m_stop.stop(context); }
    void pause() { m_stop.pause(); }
    void resume() { m_stop.resume(); }

    // The queue.
    bool isAutomatic(const QUuid& messageID) const { return m_queue.isAutomatic(messageID); }
    void pauseQueue(const QUuid& conversation) { m_queue.pause(conversation); }
    QCoro::Task<> removeQueued(QUuid messageID) { return m_queue.remove(messageID); }
    QCoro::Task<> resumeSelectedQueue() { return m_queue.resumeSelected(); }
    QCoro::Task<> startNextQueued() { return m_queue.startNext(); }

    // A run's status line and step; the step shows as its activity. Saves.
    void updateRun(const RunContext& context, const QString& status, const std::optional<QString>& step);
    // Keeps the streamed trace of a run that ends early; does not save.
    void preserveInterruptedTrace(const RunContext& context, const QUuid& runID);

    // Waits until the run task of a conversation has ended (at once without one).
    QCoro::Task<> runEnded(QUuid conversation) { return m_runs.ended(conversation); }
    bool isBusy(const QUuid& conversation) const;

signals:
    void runFinished(QUuid conversation, QUuid run, QString status);

private:
    // Archiving a conversation pauses its queue.
    void noteArchived();

    Workspace& m_workspace;
    QPointer<Workspace> m_lookupOwner;  // to uninstall the composer lookup while the workspace lives
    DraftMentions* m_mentions;           // the draft's addressed roles for that lookup
    TurnClassifier m_classifier;
    QList<SpecialTurn> m_specialTurns;
    std::function<void()> m_beginBrowserTask;
    std::function<void()> m_endBrowserTask;
    TurnStop::CursorRelease m_cursorRelease;
    QSet<QUuid> m_archived;  // archived conversations as last seen
    TurnQueue m_queue{*this, m_specialTurns};
    RunTasks m_runs{*this, m_cursorRelease, m_endBrowserTask};
    TurnWork m_work;
    TurnDelivery m_delivery{*this, m_queue};
    TurnStart m_start{*this, m_specialTurns, m_beginBrowserTask, m_queue, m_work, m_runs};
    TurnContextDelivery m_contextDelivery{*this};
    TurnSubmission m_submission{*this, m_workspace, m_contextDelivery};
    TurnStop m_stop{*this, m_cursorRelease};
};
