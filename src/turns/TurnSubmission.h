#pragma once

#include "provider/ModelChoice.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class TurnContextDelivery;
class TurnLifecycle;
class Workspace;

// Send and submit: the composer's content (or an edited message) becomes a
// user message and a queued turn that delivery takes. Part of one
// TurnLifecycle; main thread only.
class TurnSubmission {
public:
    using InvitationReader = std::function<std::optional<QList<GPTProfile>>(const QString& text)>;
    using InvitationCall = std::function<QCoro::Task<>(QList<GPTProfile> roles, QString text)>;
    using ReplyContinuation = std::function<std::optional<QUuid>()>;

    TurnSubmission(TurnLifecycle& turns, Workspace& workspace, TurnContextDelivery& contextDelivery)
        : m_turns(turns), m_workspace(workspace), m_contextDelivery(contextDelivery)
    {
    }

    void setInvitation(InvitationReader recognise, InvitationCall invite)
    {
        m_readInvitation = std::move(recognise);
        m_invite = std::move(invite);
    }
    void setReplyContinuation(ReplyContinuation resumableReply, std::function<void(QUuid)> continueReply)
    {
        m_resumableReply = std::move(resumableReply);
        m_continueReply = std::move(continueReply);
    }
    void setPartnerLookup(std::function<bool(const ModelChoice&)> lookup) { m_partnerAvailable = std::move(lookup); }

    void send();
    QCoro::Task<bool> submit(bool queue, std::optional<Message> revision, std::optional<QString> revisedText);
    void clearDraft(const QUuid& conversation);

private:
    QCoro::Task<> submitAfterStop(QUuid conversation, std::optional<QUuid> selected);
    // Reads the chosen model's key, when it was not read yet, before anything
    // of the turn is taken (the keyring may wait for its unlock meanwhile).
    // False, with the notice set, when the key cannot be read; false for a
    // send made while one waits.
    QCoro::Task<bool> keyReady(bool resend);

    TurnLifecycle& m_turns;
    Workspace& m_workspace;
    TurnContextDelivery& m_contextDelivery;
    InvitationReader m_readInvitation;
    InvitationCall m_invite;
    ReplyContinuation m_resumableReply;
    std::function<void(QUuid)> m_continueReply;
    std::function<bool(const ModelChoice&)> m_partnerAvailable;
    bool m_waitingForKey = false;
};
