#pragma once

#include "review/GitPatch.h"
#include "ui/review/GitCommentEditor.h"
#include "ui/review/LazyFill.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// What the comment editor works on: copies taken when it opened, so a reload
// of the pane's sections changes neither the lines offered nor what is handed back.
struct GitCommentTarget {
    QUuid id;
    GitPatchSection section;
    GitPatchHunk hunk;
    QList<GitChangedLine> lines;
};

// The diff pane of one file: a jump menu over its hunks and, per side, the
// hunks with stage, comment and review actions, or git's raw output. It
// holds no git logic; its owner feeds it state and runs the actions.
class GitPatchView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const GitPatchSection&, const GitPatchHunk&)> apply;
        std::function<void(const GitPatchSection&, const GitPatchHunk&)> review;
        std::function<void(const GitPatchSection&, const GitPatchHunk&, const GitChangedLine&, const QString&)> submitComment;
    };
    struct State {
        QList<GitPatchSection> sections;
        bool loading = false;
        std::optional<QString> error;
        bool busy = false;
    };

    GitPatchView(QString path, Actions actions, QWidget* parent = nullptr);

    // Redraws the body when the sections, loading or error changed; busy only enables or disables.
    void setState(State state);
    const QString& path() const { return m_path; }
    const State& state() const { return m_state; }

    // "取消暂存此块" for the index, "暂存此块" otherwise.
    static QString applyTitle(GitPatchSide side);
    // One entry per hunk of every reviewable section: "工作树 · 第 12 行".
    static QList<std::pair<QString, HunkAnchor>> jumpEntries(const QList<GitPatchSection>& sections);

    // The "跳至改动" button, hidden when nothing can be reviewed line by line.
    QToolButton* jumpButton() const { return m_jump; }
    // Scrolls so that the hunk's block lies at the top edge, building it first when it was not yet.
    void jumpTo(const HunkAnchor& anchor);
    // The hunk's block once built; hunks out of view wait as stand-ins until they come near it.
    QWidget* hunkBlock(const HunkAnchor& anchor) const { return m_blocks.value(anchor); }
    LazyFill* lazyFill() const { return m_fill; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Opens the comment editor on a hunk of a shown section.
    void openComment(const GitPatchSection& section, const GitPatchHunk& hunk);
    const std::optional<GitCommentTarget>& commentTarget() const { return m_commentTarget; }
    GitCommentEditor* commentEditor() const { return m_editor; }

private:
    void rebuild();
    void applyBusy();
    QWidget* hunkWidget(const GitPatchSection& section, const GitPatchHunk& hunk, QWidget* parent);
    void submitted(const GitChangedLine& line, const QString& comment);

    QString m_path;
    Actions m_actions;
    State m_state;
    bool m_built = false;
    std::optional<GitCommentTarget> m_commentTarget;
    QPointer<GitCommentEditor> m_editor;
    QToolButton* m_jump = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<HunkAnchor, QWidget*> m_blocks;
    QHash<HunkAnchor, QPointer<PendingPiece>> m_pending;
    LazyFill* m_fill = nullptr;
    QList<QWidget*> m_busyControls;
};
