#pragma once

#include "trace/OperationCodePreview.h"
#include "trace/StreamingArtifactFence.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The partial arguments of a file-writing tool call kept after the reply
// stream broke off, continued chunk by chunk with continue_file_draft.
struct InterruptedFileDraft {
    static constexpr qsizetype maxBytes = 200000;
    static constexpr qsizetype previewCharacters = 36000;

    QString tool;  // save_text, write_text_file or edit_text_file
    OperationCodePreview preview;
    // The whole text received so far, kept when preview.content shows only its start.
    std::optional<QString> extendedPrefix;

    // What a draft is built from: the parts of an operation record it reads.
    struct Row {
        QString state;  // raw value: "draft", "applied", "failed", "interrupted"
        std::optional<OperationCodePreview> codePreview;
        std::optional<QString> draftToolName;
        QString detail;
    };

    // A draft from an unfinished record, or none.
    static std::optional<InterruptedFileDraft> fromRow(const Row& row);
    // A save_text draft for the file the streamed fence was writing, or none.
    static std::optional<InterruptedFileDraft> fromRow(const Row& row, const StreamingArtifactFence& fence);

    // The text the file has so far.
    QString prefix() const;
    // A save_text draft of a bare file name with some text already.
    bool canAppend() const;
    // The draft grown by one chunk, or none when the chunk may not be appended.
    std::optional<InterruptedFileDraft> appending(const QString& chunk, bool truncated) const;

    // The user message that shows the model where the draft ends.
    QJsonObject modelContext() const;
    // The continue_file_draft function tool for this draft.
    QJsonObject definition() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError for a missing or mistyped key.
    static InterruptedFileDraft fromJson(const QJsonValue& value);

    bool operator==(const InterruptedFileDraft&) const = default;
};

// Whether a stored run broke off while its reply streamed.
bool hadInterruptedStream(const QString& status, bool streamInterrupted, bool hasUnfinishedFile,
                          const QStringList& steps);
