#pragma once

#include "base/CancellationToken.h"
#include "store/ComposerContextChip.h"
#include "studio/StudioProjectIndex.h"
#include "trace/ChatOperation.h"
#include "trace/TurnChangedFiles.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// What a conversation's context chips are resolved from: a value snapshot
// taken on the main thread, read off it.
struct StudioContext {
    struct Document {
        QString name;
        QString body;
        bool operator==(const Document&) const = default;
    };

    static constexpr qsizetype kTotalBudget = 96000;
    static constexpr qsizetype kChipBudget = 48000;

    std::optional<QUrl> folder;  // the bound project folder
    QList<QUrl> roots;           // further folders whose files may be cited
    QList<QUrl> outputs;         // files delivered in the conversation
    QList<TurnChangedFile> files;
    std::optional<ChatOperation> latestCommand;
    // The terminal's recent text, "终端" when a session exists but its text was
    // not asked for, absent without a session.
    std::optional<QString> terminal;
    // The status line of latestCommand's verification; empty text without one.
    std::function<QString(const ChatOperation&)> verificationSummary;

    bool hasVerification() const;

    // One document per chip, in order, masked and within the budgets; the
    // first failure ends the whole resolution (WorkspaceError, Cancelled, or
    // the git and file readers' errors).
    QCoro::Task<QList<Document>> resolve(QList<ComposerContextChip> chips,
                                         CancellationToken cancellation = CancellationToken::none()) const;

    // The cited lines, numbered, under the anchor's reference.
    QString excerpt(const CodeSelectionAnchor& anchor) const;
    // The git status and the first diffs of the bound folder's changes, as the work tree holds them now: the
    // text made ahead by prepareGitDiff while nothing it came from changed (preparedgitdiff), else made now.
    QCoro::Task<QString> gitDiff(CancellationToken cancellation = CancellationToken::none()) const;
    // Begins making gitDiff's text ahead of a send.
    void prepareGitDiff() const;
    // gitDiff's text for folder, made now.
    static QCoro::Task<QString> gitDiffNow(QString folder, CancellationToken cancellation);

    // The chips the picker offers for query: the fixed ones first, then files.
    QList<ComposerContextChip> candidates(const StudioProjectIndex& index, const QString& query) const;

    // Whether file lies strictly inside root, links resolved.
    static bool contains(const QUrl& file, const QUrl& root);
};
