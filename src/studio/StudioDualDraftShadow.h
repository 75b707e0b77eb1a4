#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace StudioDualDraft {

// One draft slot's copy of the project: its folder, what every copied file
// held at copy time (the baseline of every staged write; the same map in
// both slots), and the file list shown to the slot's model.
struct Shadow {
    static constexpr qsizetype kMaxFiles = 1200;
    static constexpr qsizetype kMaxBytes = 16777216;
    static constexpr qsizetype kListingBytes = 12000;
    static constexpr double kGitTimeoutSeconds = 8;

    QString root;                      // the slot folder: parent + "A" or "B"
    QHash<QString, QString> original;  // project-relative path -> copy-time text
    QString listing;

    // Makes the slot folders "A" and "B" in parent (an existing folder) and
    // copies into both the project's readable text files, limited to those
    // git tracks or would track when the project is in a repository. No
    // project: two empty copies. Returns slot A's record, then slot B's.
    // Throws the file system's error, WorkspaceError (the index's error,
    // "无法核对 Git 忽略规则，未复制项目文件。", the runner's "命令执行超时。")
    // and Cancelled. Nothing is rolled back: the caller removes parent.
    static QCoro::Task<QList<Shadow>> prepare(std::optional<QString> project, QString parent,
                                              CancellationToken cancellation = CancellationToken::none());

    // The paths git lists in project (tracked, and untracked but not
    // ignored) and whether the list may be cut; none outside a repository.
    struct GitPaths {
        QSet<QString> paths;
        bool partial = false;
    };
    static QCoro::Task<std::optional<GitPaths>> gitPaths(QString project, CancellationToken cancellation);
};

}  // namespace StudioDualDraft
