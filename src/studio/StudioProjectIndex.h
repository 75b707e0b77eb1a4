#pragma once

#include "base/CancellationToken.h"
#include "trace/OperationCodePreview.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// A snapshot of a project folder's files, each changed one marked with a git
// status letter. Built by a bounded scan; never stored.
struct StudioProjectIndex {
    struct Entry {
        QString path;                   // relative, "/"-joined
        std::optional<QString> status;  // one letter; never on folders
        bool isFolder = false;

        const QString& id() const { return path; }
        bool operator==(const Entry&) const = default;
    };

    static constexpr qsizetype kMaxItems = 6000;
    static constexpr qsizetype kMaxFiles = 1800;
    static constexpr int kMaxDepth = 20;
    static constexpr qsizetype kPreviewCharacters = 120000;

    QList<Entry> entries;
    bool isGit = false;   // inside a git work tree
    bool capped = false;  // a limit was hit or git's output was cut
    std::optional<QString> error;

    // Walks folder (off the main thread) and, with includeGit, merges git's
    // status. Never throws: failures land in error, isGit and capped.
    static QCoro::Task<StudioProjectIndex> scan(QString folder, bool includeGit,
                                                CancellationToken cancellation = CancellationToken::none());

    // Project-relative path to status letter from `git status --porcelain=v1 -z`
    // output, for a folder at prefix inside its repository. A name that is not
    // UTF-8 (held as rawname keeps it) is left out, as the walk leaves it out.
    static QHash<QString, QString> porcelain(const QString& output, const QString& prefix);

    // The entries to show: files matching query (whole path, case ignored) or,
    // with changesOnly, only changed ones, under their ancestor folders; a
    // collapsed folder hides its subtree unless a query is given.
    QList<Entry> filtered(const QString& query, bool changesOnly, const QSet<QString>& collapsed) const;

    // The file's text (first 120,000 characters) for read-only display, read
    // through the checked gate. Throws WorkspaceError.
    static QCoro::Task<OperationCodePreview> source(QString relativePath, QString folder);
    static OperationCodePreview sourceNow(const QString& relativePath, const QString& folder);

    // Entries for sorted file paths: each file after its not yet listed ancestors.
    static QList<Entry> build(QStringList files, const QHash<QString, QString>& statuses);

    bool operator==(const StudioProjectIndex&) const = default;
};
