#pragma once

#include "attachments/ComposerAttachmentInput.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class Workspace;

// Brings files and pasted pictures into the composer of the conversation
// shown when they were attached: each input is read off the main thread, one
// after another, and filed into that conversation's attachments, even when
// another conversation is shown meanwhile. At most three a message.
class WorkspaceAttachments : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype limit = 3;

    using Reader = std::function<Attachment(const ComposerAttachmentInput&)>;
    using Recognizer = std::function<QString(const QByteArray& imageData)>;

    // reader / recognize default to the attachment reader and on-device recognition.
    explicit WorkspaceAttachments(Workspace& workspace, Reader reader = {}, Recognizer recognize = {});

    // The workspace's one instance, made on first use with the default reader.
    static WorkspaceAttachments& of(Workspace& workspace);

    // Starts reading for the shown conversation; one batch at a time per conversation.
    void receive(const QList<ComposerAttachmentInput>& inputs);
    void remove(const QUrl& url);
    // Replaces an image attachment by the text recognised in it.
    void extractText(const Attachment& attachment);

    // The task of the last batch or recognition started (for tests and callers that wait).
    QCoro::Task<> load(QList<ComposerAttachmentInput> inputs, std::optional<QUuid> owner);
    QCoro::Task<> recognize(Attachment attachment, std::optional<QUuid> owner);

private:
    // The owner's list now, and whether it is kept anywhere.
    std::optional<QList<Attachment>> target(const std::optional<QUuid>& owner) const;
    bool file(const std::optional<QUuid>& owner, Attachment attachment);
    void finish(const std::optional<QUuid>& owner);

    QPointer<Workspace> m_workspace;
    Reader m_reader;
    Recognizer m_recognize;
};
