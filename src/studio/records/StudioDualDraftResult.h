#pragma once

#include "base/StoredUrl.h"
#include "trace/ChatOperation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One held-back file write of a draft, with the hash of the text it started from.
struct StagedWrite {
    QString path;  // project-relative, "/" separated
    QString content;
    std::optional<QByteArray> baselineHash;  // 32 raw bytes; absent for a new file

    // SHA-256 of the text's UTF-8 bytes, as 32 raw bytes.
    static QByteArray hash(const QString& text);

    QJsonObject toJson() const;
    static StagedWrite fromJson(const QJsonObject& object);

    bool operator==(const StagedWrite&) const = default;
};

// One slot's draft: who made it, what it did and what it wants to write.
struct StudioDraftCandidate {
    QString slot;  // "A" or "B"
    QString model;
    QString displayName;
    QString connectionName;
    QString summaryText;
    QList<ChatOperation> operations;
    QList<StagedWrite> stagedWrites;  // one per path, by path
    std::optional<QString> error;

    QJsonObject toJson() const;
    static StudioDraftCandidate fromJson(const QJsonObject& object);

    bool operator==(const StudioDraftCandidate&) const = default;
};

// The outcome of a dual-draft turn, kept on its run.
struct StudioDualDraftResult {
    QString prompt;
    StudioDraftCandidate candidateA;
    StudioDraftCandidate candidateB;
    std::optional<StoredUrl> projectFolder;
    std::optional<QString> adoptedSlot;

    // The first of A, B whose slot is exactly this text.
    const StudioDraftCandidate* candidate(const QString& slot) const;

    QJsonObject toJson() const;
    static StudioDualDraftResult fromJson(const QJsonObject& object);

    bool operator==(const StudioDualDraftResult&) const = default;
};
