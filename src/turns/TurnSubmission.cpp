/*
 * Turns the composer's content, or an edited message, into a user message and a QueuedTurn. send
 * decides between resuming a paused run, stopping it first, continuing a reply and a plain submit.
 * submit waits for the model's key, classifies the text, may handle it as an invitation, makes
 * sure a target conversation exists, and builds the message. The turn then goes to the lifecycle's
 * deliver, or to the context delivery when context chips must be resolved first. Several steps
 * suspend, so the lifecycle is tested through a QPointer after them.
 */
#include "turns/TurnSubmission.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"
#include "store/WorkspaceSessions.h"
#include "turns/SentDraft.h"
#include "studio/StudioConversationContext.h"
#include "trace/ChatImageReference.h"
#include "turns/TurnContextDelivery.h"
#include "turns/TurnLifecycle.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

// The first non-empty line of a text, cut to 24 characters and then marked
// with an ellipsis.
QString turnTitle(const QString& text, const QStringList& fallbacks)
{
    // The first line that is not empty, found without splitting the rest of a long text.
    const auto lineBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029 || u == 0x85 || u == 0x0B || u == 0x0C;
    };
    // Leading breaks are skipped, then the line runs to the next break. For "\n\nFix the
    // bug\nmore", begin is 2 and end is 13, which gives "Fix the bug".
    qsizetype begin = 0;
    while (begin < text.size() && lineBreak(text[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < text.size() && !lineBreak(text[end]))
        ++end;
    QString title = text.mid(begin, end - begin);
    // Fallbacks count only for an empty line, and the first one that is not empty wins, because
    // the title is no longer empty for those after it.
    for (const QString& fallback : fallbacks)
        if (title.isEmpty())
            title = fallback;
    if (title.isEmpty())
        title = QStringLiteral("新对话");
    return text::shortened(title, 24);
}

}  // namespace

// With a paused run, an empty composer means resume, while content means stop the run and send
// that content once it has ended. Otherwise a resumable reply is continued ahead of a normal
// submit.
void TurnSubmission::send()
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    const ConversationSession& session = sessions.shown().session();
    if (session.pauseGate.at && sessions.shown().isCurrentChatRunning()) {
        if (text::isBlank(m_workspace.draft()) && m_workspace.composer().contextChips().isEmpty() &&
            m_workspace.composer().attachments().isEmpty()) {
            m_turns.resume();
            return;
        }
        if (!session.active)
            return;
        // Both are read before the stop: one names the run to wait for, the other tells later
        // whether the user has moved to another conversation.
        const std::optional<QUuid> conversation = sessions.router().conversationOf(session);
        const std::optional<QUuid> selected = m_workspace.selected();
        m_turns.stop();
        if (conversation)
            async::launch(submitAfterStop(*conversation, selected));
        return;
    }
    if (m_resumableReply) {
        if (const std::optional<QUuid> reply = m_resumableReply(); reply && m_continueReply) {
            m_continueReply(*reply);
            return;
        }
    }
    // The pointer is passed as a parameter, not captured. Parameters are copied into the
    // coroutine's frame, whereas captures would be lost with the temporary lambda once the
    // coroutine suspends.
    async::launch([](QPointer<TurnLifecycle> self) -> QCoro::Task<> {
        if (self)
            co_await self->submit();
    }(QPointer<TurnLifecycle>(&m_turns)));
}

QCoro::Task<> TurnSubmission::submitAfterStop(QUuid conversation, std::optional<QUuid> selected)
{
    QPointer<TurnLifecycle> self(&m_turns);
    co_await m_turns.runEnded(conversation);
    // submit reads whatever conversation is selected, so after a change of selection the content
    // would go to the wrong place; the send is then dropped.
    if (!self || m_workspace.selected() != selected)
        co_return;
    co_await submit(false, std::nullopt, std::nullopt);
}

void TurnSubmission::clearDraft(const QUuid& conversation)
{
    // The draft text belongs to the shown conversation and is emptied only if that is still the
    // one sent from. Attachments and chips are stored by conversation and can be cleared either
    // way.
    if (m_workspace.selected() == conversation)
        m_workspace.setDraft(QString());
    ComposerContext& composer = m_workspace.composer();
    composer.setAttachments(conversation, {});
    QMap<ComposerContext::Key, QList<ComposerContextChip>> chips = composer.contextDrafts();
    if (chips.remove(conversation))
        composer.setContextDrafts(chips);
}

QCoro::Task<bool> TurnSubmission::keyReady(bool resend)
{
    const std::optional<ModelChoice> model = m_workspace.models().effectiveModel();
    Connections& connections = m_workspace.connections();
    // A key read or saved before goes on at once; the run reads it again on its own.
    if (!model || connections.knownKey(model->connection))
        co_return true;
    ComposerContext& composer = m_workspace.composer();
    // An empty composer does not trigger a keyring request. submit then returns false for it,
    // having nothing to send.
    if (!resend && text::trimmed(m_workspace.draft()).isEmpty() && composer.attachments().isEmpty() &&
        composer.contextChips().isEmpty())
        co_return true;
    // One wait at a time: a second send during the wait is refused, so the same content is not
    // submitted twice.
    if (m_waitingForKey)
        co_return false;
    QPointer<TurnLifecycle> self(&m_turns);
    m_waitingForKey = true;
    composer.setAwaitingKey(true);
    std::optional<QString> failure;
    try {
        co_await connections.keyForRequest(model->connection);
        // A keyring unlocked just now lets the other keys be known (a partner needs one).
        if (self)
            co_await connections.learnKeys();
    } catch (...) {
        // The failure is only noted here, so that the waiting flag and the composer's mark are
        // reset in one place for both outcomes before the notice is set.
        failure = async::describe(std::current_exception());
    }
    if (!self)
        co_return false;
    m_waitingForKey = false;
    composer.setAwaitingKey(false);
    if (failure) {
        m_workspace.setNotice(*failure);
        co_return false;
    }
    co_return true;
}

// True means the turn was delivered, an invitation was carried out, or the context delivery was
// launched. False means the content was not taken, and except for a lost lifecycle the composer
// keeps it.
QCoro::Task<bool> TurnSubmission::submit(bool queue, std::optional<Message> revision, std::optional<QString> revisedText)
{
    QPointer<TurnLifecycle> self(&m_turns);
    if (!co_await keyReady(revision.has_value()))
        co_return false;
    if (!self)
        co_return false;
    ComposerContext& composer = m_workspace.composer();
    // The content is taken only after the key wait, so edits made during the wait are part of the
    // turn.
    const std::optional<QUuid> selectedAtStart = m_workspace.selected();
    std::optional<StudioCollaboration> collaboration;
    // Drafts are keyed by an optional id, so a collaboration chosen with no conversation selected
    // is found under the empty key.
    if (const auto found = composer.collaborationDrafts().constFind(selectedAtStart);
        found != composer.collaborationDrafts().constEnd())
        collaboration = found.value();
    const bool dual = collaboration && collaboration->mode == StudioCollaborationMode::dualDraftOnce;

    // Prior images and attached text of a resent message, else the composer's attachments.
    QList<ChatImageReference> priorImages;
    QString priorAttachedText;
    QList<Attachment> attachments;
    QList<ComposerContextChip> chips;
    // A resent message brings its own images and text, and the composer's attachments and chips
    // stay out of it. So prior images and new attachments are never both present.
    if (revision) {
        priorImages = revision->images().value_or(QList<ChatImageReference>{});
        priorAttachedText = revision->attachedTextPayload();
    } else {
        attachments = composer.attachments();
        chips = composer.contextChips();
    }
    const bool extras =
        !priorImages.isEmpty() || !priorAttachedText.isEmpty() || !attachments.isEmpty() || !chips.isEmpty();
    const int attachedImages = int(priorImages.size() + std::count_if(attachments.begin(), attachments.end(),
                                                                      [](const Attachment& a) { return a.isImage(); }));
    const QString sentDraft = m_workspace.draft();
    const QString trimmed = text::trimmed(revisedText.value_or(sentDraft));
    // Loading attachments hold back a new send but not a resend, which does not use them. Empty
    // text is fine as long as there are extras.
    if ((!revision && composer.loadingAttachments()) || (trimmed.isEmpty() && !extras))
        co_return false;

    const Conversation* shown = selectedAtStart ? m_workspace.history().conversation(*selectedAtStart) : nullptr;
    TurnText input;
    input.text = trimmed;
    input.hasExtras = extras;
    input.priorAttachedText = !priorAttachedText.isEmpty();
    input.attachedImages = attachedImages;
    // Images count here as well: two images and one text file give attachedImages 2 and
    // attachedFiles 3.
    input.attachedFiles = int(priorImages.size() + attachments.size());
    input.queue = queue;
    input.dual = dual;
    input.conversation = shown;
    const TurnClassification kind = m_turns.classifier().classify(input, m_workspace.sessions().shown().canSteer());
    // Only bare text can be an invitation; attachments, a resend, a dual draft, a group request or
    // a batch command rule it out.
    if (!dual && !revision && !extras && !kind.groupRequest && !kind.batchCommand && m_readInvitation && m_invite) {
        std::optional<QList<GPTProfile>> invited;
        try {
            // No value means the text is not an invitation, and the submit goes on as an ordinary
            // turn.
            invited = m_readInvitation(trimmed);
            if (invited)
                co_await m_invite(*invited, trimmed);
        } catch (const UserFacingError& error) {
            if (self)
                m_workspace.setNotice(error.message());
            co_return false;
        }
        if (invited) {
            if (!self)
                co_return false;
            if (selectedAtStart)
                sentdraft::drop(m_workspace, *selectedAtStart, sentDraft);
            else
                m_workspace.setDraft(QString());
            co_return true;
        }
    }
    const bool partner = kind.model && m_partnerAvailable && m_partnerAvailable(*kind.model);
    if (const auto refusal = m_turns.classifier().check(input, kind, m_workspace.toolsEnabled(), partner)) {
        // A refusal without words opens the connections view instead of showing a notice.
        if (refusal->notice.isEmpty())
            m_workspace.setShowConnections(true);
        else
            m_workspace.setNotice(refusal->notice);
        co_return false;
    }

    // A target conversation: a new one when none (or a demo) is shown.
    if (!shown || shown->isDemo) {
        // The composer's content moves to the new conversation: it is emptied under the old
        // selection before select, then set again afterwards. Setting it earlier would leave it
        // with the conversation being left. The collaboration draft moves from the old key to the
        // new id in the same way.
        const QString kept = m_workspace.draft();
        Conversation created;
        created.id = QUuid::createUuid();
        created.title = QStringLiteral("新对话");
        created.projectFolder = shown ? shown->projectFolder : m_workspace.history().directory;
        created.projectID = shown ? shown->projectID : std::nullopt;
        if (shown)
            m_workspace.setDraft(QString());
        m_workspace.modifyHistory([&](History& history) { history.conversations.prepend(created); });
        QMap<ComposerContext::Key, StudioCollaboration> collaborations = composer.collaborationDrafts();
        collaborations.remove(selectedAtStart);
        if (collaboration)
            collaborations.insert(created.id, *collaboration);
        composer.setContextChips({});
        composer.setAttachments(selectedAtStart, {});
        ConversationActions::of(m_workspace).select(created.id);
        composer.setCollaborationDrafts(collaborations);
        m_workspace.setDraft(kept);
        composer.setAttachments(created.id, attachments);
        composer.setContextChips(chips);
    }
    // Looked up again, because adding a conversation changes the list that shown points into.
    const std::optional<QUuid> targetID = m_workspace.selected();
    const Conversation* target = targetID ? m_workspace.history().conversation(*targetID) : nullptr;
    if (!target)
        co_return false;

    // Two texts are built. For "Check" with notes.txt, the shown text is "Check", a blank line and
    // the attachment line naming notes.txt, while requestText carries the file's whole content
    // under its name.
    QString requestText = trimmed + priorAttachedText;
    QList<PreparedChatImage> newImages;
    QStringList labels;
    for (const Attachment& attachment : attachments) {
        if (const PreparedChatImage* image = attachment.image()) {
            newImages.append(*image);
        } else {
            requestText += QStringLiteral("\n\n附加文本「") + attachment.name() + QStringLiteral("」\n") + *attachment.text();
            labels.append(attachment.name());
        }
    }
    for (const ComposerContextChip& chip : chips)
        labels.append(chip.title());
    // New labels come first; a resent message without them falls back to the label it already had.
    const QString attachmentLine = !labels.isEmpty() ? QStringLiteral("附件：") + labels.join(QStringLiteral("、"))
                                   : revision        ? revision->attachedTextLabel()
                                                     : QString();
    QStringList shownParts;
    for (const QString& part : {trimmed, attachmentLine})
        if (!part.isEmpty())
            shownParts.append(part);

    // Images of a resent message are copied under new names; new ones are saved.
    QList<ChatImageReference> images;
    // The image files are written before the message is built, so a failure here returns without a
    // turn that refers to them.
    try {
        const ChatImageStore store(composer.imageFolder());
        images = priorImages.isEmpty() ? store.save(newImages) : store.duplicate(priorImages);
    } catch (const std::exception&) {
        m_workspace.setNotice(QStringLiteral("无法保存图片附件：") + async::describe(std::current_exception()));
        co_return false;
    }

    Message message;
    // A resent message keeps its id and version; a new one gets a fresh id and no version.
    message.id = revision ? revision->id : QUuid::createUuid();
    message.fromUser = true;
    message.text = shownParts.join(QStringLiteral("\n\n"));
    message.extras().version = revision ? revision->version() : std::nullopt;
    message.extras().requestText = requestText;
    // The typed text is kept apart only when an attachment line makes the shown text differ from
    // it.
    if (!attachmentLine.isEmpty())
        message.extras().composedText = trimmed;
    if (!labels.isEmpty())
        message.extras().attachedDocuments = labels;
    else if (revision)
        message.extras().attachedDocuments = revision->attachedDocuments();
    if (!images.isEmpty())
        message.extras().images = images;
    message.createdAt = Timestamp::fromDateTime(Clock::current().now());

    QStringList titleFallbacks;
    if (!attachments.isEmpty())
        titleFallbacks.append(attachments.first().name());
    if (!priorImages.isEmpty())
        titleFallbacks.append(priorImages.first().name);
    if (!chips.isEmpty())
        titleFallbacks.append(chips.first().title());

    QueuedTurn turn;
    turn.conversation = target->id;
    turn.message = message;
    turn.title = turnTitle(trimmed, titleFallbacks);
    turn.directory = target->projectFolder;
    turn.projectDirectories = workspaceprojects::turnFolders(m_workspace, *target);
    if (kind.model) {
        turn.connectionID = kind.model->connection.id;
        turn.model = kind.model->model;
        turn.preferences = m_workspace.connections().reasoningPreferences(*kind.model).toJson();
    }
    // The command is what follows the prefix: with a prefix of 3 characters and a text of 10, the
    // last 7 remain.
    if (kind.commandPrefix)
        turn.command = trimmed.mid(kind.commandPrefix->size());
    turn.useBrowser = m_workspace.browserEnabled();
    turn.useTools = m_workspace.toolsEnabled();
    // A command turn carries no addressed roles, even if the classification found some.
    if (!kind.addressedRoles.isEmpty() && !kind.commandPrefix)
        turn.addressedRoles = kind.addressedRoles;
    turn.collaboration = collaboration;

    if (!chips.isEmpty()) {
        // The composer keeps its content until the resolved turn is delivered.
        const bool withTerminal = std::any_of(chips.begin(), chips.end(), [](const ComposerContextChip& chip) {
            return chip.kind == ComposerContextChip::Kind::recentVerification;
        });
        ContextTurn job;
        job.turn = turn;
        job.chips = chips;
        job.composerText = m_workspace.draft();
        for (const Attachment& attachment : attachments)
            job.attachments.append(attachment.url);
        // The run is fixed now, since another session may be shown by the time the chips are
        // resolved.
        if (kind.steering)
            job.runToSteer = m_workspace.sessions().shown().currentRun();
        job.choice = kind.model;
        job.queue = queue;
        // The context is captured at the moment of sending, before the delivery runs.
        StudioContext context = studiocontext::snapshot(m_workspace, withTerminal);
        std::set<ComposerContext::Key> loads = composer.attachmentLoads();
        // Marks the conversation as loading while the launched delivery works; the existing loads
        // of other conversations are kept in the set.
        loads.insert(turn.conversation);
        composer.setAttachmentLoads(loads);
        async::launch(m_contextDelivery.deliver(std::move(job), std::move(context)));
        co_return true;
    }

    const bool delivered = co_await m_turns.deliver(turn, kind.model, queue, kind.steering);
    if (!self || !delivered)
        co_return false;
    // The composer is cleared only after delivery and only for a new message, as a resend took
    // nothing from it. The turn's conversation is named explicitly because the selection can
    // change during the wait.
    if (!revision) {
        sentdraft::drop(m_workspace, turn.conversation, sentDraft);
        clearDraft(turn.conversation);
    }
    co_return true;
}
