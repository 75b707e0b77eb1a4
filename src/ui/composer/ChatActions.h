#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;
struct ComposerAttachmentInput;

// The turn operations the chat view and the composer call. The turn
// lifecycle supplies them; an unset operation does nothing (and a resend
// reports false), so the views work before every operation exists.
struct ChatActions {
    // Send the draft: continue, resume, steer into the live run or start one.
    std::function<void()> send;
    // Queue the draft behind the live run.
    std::function<void()> queue;
    std::function<void()> pauseGeneration;
    // The edited text of a user message becomes a new version of its turn.
    std::function<bool(const QUuid& message, const QUuid& conversation, const QString& text)> resendEdited;
    std::function<void(const QUuid& message, qint64 version)> selectMessageVersion;
    std::function<void(const QUuid& message)> removeQueued;
    std::function<void()> resumeSelectedQueue;
    std::function<void(const QUuid& reply)> resumeTask;
    std::function<std::optional<QUuid>()> resumableReplyID;
    std::function<std::optional<QUuid>()> resumableTaskReplyID;
    std::function<void(const QList<ComposerAttachmentInput>& inputs)> receiveAttachments;
    std::function<void()> pickAttachments;
    std::function<void()> pickFolder;
    std::function<void(const QUuid& message)> toggleLike;
    std::function<void(const QUuid& conversation)> fork;
    std::function<void(const QUuid& conversation)> exportConversation;

    // The operations that exist without the turn lifecycle and the window: likes and branches.
    static ChatActions basic(Workspace& workspace);
};
