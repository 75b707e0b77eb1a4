#pragma once

#include "base/CancellationToken.h"
#include "projects/git/ProjectGit.h"
#include "projects/process/ProjectResult.h"
#include "review/GitChange.h"
#include "review/GitPatch.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>

// A snapshot of a working tree under review, and the git operations on it.
// Every operation asks git again for the state of the files it touches; the
// snapshot itself never changes. Operations end with their result or throw
// (WorkspaceError with a ready message, Cancelled, FileError).
class GitReviewRepository {
public:
    static constexpr double kTimeoutSeconds = 120;
    static constexpr qsizetype kMaxPromptBytes = 240000;

    QString root;    // the repository's top-level folder
    QString folder;  // the folder it was loaded for, at or below root: git shows nothing else
    QList<GitChange> changes;
    // The status listing was cut at the runner's limit; changes may miss files.
    bool truncated = false;

    // The repository holding folder, with the changes at or below folder.
    static QCoro::Task<GitReviewRepository> load(QString folder, CancellationToken cancellation = CancellationToken::none());

    // One section per side with a change: staged first, then the working tree; one for an untracked file.
    QCoro::Task<QList<GitPatchSection>> patchSections(GitChange change,
                                                      CancellationToken cancellation = CancellationToken::none()) const;
    // The sections as text, each under its side's label.
    QCoro::Task<QString> diff(GitChange change, CancellationToken cancellation = CancellationToken::none()) const;
    // What diff() gives for a change, or what it threw, thrown again when taken.
    struct Diff {
        QString text;
        std::exception_ptr error;
        QString take() const;
    };
    // Each change's diff, every git command of them run side by side in one confinement.
    QCoro::Task<QList<Diff>> diffs(QList<GitChange> changes, CancellationToken cancellation = CancellationToken::none()) const;
    // Stages hunk id of a working-tree section, or unstages it from a staged one, after checking
    // that the side's diff is still exactly the one shown. The working tree is never touched.
    QCoro::Task<> applyHunk(QString path, GitPatchSection section, qint64 id,
                            CancellationToken cancellation = CancellationToken::none()) const;
    // Stages (true) or unstages whole files of the snapshot whose paths are in selection.
    QCoro::Task<> setStaged(bool staged, QSet<QString> selection,
                            CancellationToken cancellation = CancellationToken::none()) const;
    // One review prompt over the selected files' diffs.
    QCoro::Task<QString> reviewPrompt(QSet<QString> selection,
                                      CancellationToken cancellation = CancellationToken::none()) const;

    // The options every run adds after the safe ones of gitcommand::arguments.
    static QStringList commonPrefix();
    // The options that fix the unified diff text whatever the user's configuration.
    static QStringList diffOptions();

    // One git run (projectgit::run) in directory: the common prefix, then arguments; a status outside
    // accepted throws "git <sub> 执行失败\n退出码 N\n" followed by what git printed.
    static QCoro::Task<ProjectResult> git(QStringList arguments, QString directory, QList<qint32> accepted,
                                          CancellationToken cancellation, projectgit::Access access = {});
    // git in root, showing folder alone of the work tree.
    QCoro::Task<ProjectResult> gitAtTop(QStringList arguments, QList<qint32> accepted, CancellationToken cancellation,
                                        bool writes = false, QStringList readable = {}) const;
};
