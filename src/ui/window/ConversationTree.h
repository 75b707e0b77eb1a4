#pragma once

#include "projects/LocalProject.h"
#include "ui/window/ConversationRow.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class ConversationRowRun;
class DesktopView;

// The content of the chat sidebar's scroll area: the archive view, the
// search results, or the sections "置顶", "项目" (one group per project) and "最近".
class ConversationTree : public QWidget {
    Q_OBJECT

public:
    explicit ConversationTree(DesktopView& view, QWidget* parent = nullptr);
    // Which of the three views is shown.
    enum class Mode { archive, search, tree };
    Mode mode() const { return m_mode; }

    // Everything the tree is built from: while it is unchanged the built tree
    // stays (a streaming reply changes the history but none of this). The
    // selection is not among them: the made rows show it in place.
    struct Inputs {
        struct Row {
            QUuid id;
            QString title;
            bool pinned = false;
            bool archived = false;
            std::optional<QUuid> projectID;
            LiveRunMarks marks;
            bool operator==(const Row&) const = default;
        };
        struct Project {
            QUuid id;
            QString name;
            QString symbol;
            bool operator==(const Project&) const = default;
        };
        Mode mode = Mode::tree;
        QList<Row> rows;
        QList<Project> projects;
        QString skinID;
        bool pinnedExpanded = true;
        bool projectsExpanded = true;
        bool recentExpanded = true;
        QSet<QUuid> collapsedProjects;
        bool operator==(const Inputs&) const = default;
    };
    static Inputs inputsOf(const DesktopView& view);

    // Makes the rows that stand within the viewport or a viewport's height
    // above or below it; the rest are made when scrolled to.
    void fillVisible();
    // Moves the selection mark to the row of the selected conversation.
    void showSelection();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void addRows(const QList<Conversation>& conversations, int indent);
    void buildArchive();
    void buildSearch();
    void buildTree();
    QWidget* heading(const QString& title, bool DesktopViewStateFlag, std::function<void()> toggle);
    void projectGroup(const LocalProject& project);
    void emptyLine(const QString& text);

    DesktopView& m_view;
    class QVBoxLayout* m_layout;
    Mode m_mode = Mode::tree;
    QList<ConversationRowRun*> m_runs;
    QWidget* m_watchedParent = nullptr;
    bool m_filling = false;
};
