#pragma once

#include "projects/LocalProject.h"

#include <QWidget>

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

private:
    void buildArchive();
    void buildSearch();
    void buildTree();
    QWidget* heading(const QString& title, bool DesktopViewStateFlag, std::function<void()> toggle);
    void projectGroup(const LocalProject& project);
    void emptyLine(const QString& text);

    DesktopView& m_view;
    class QVBoxLayout* m_layout;
    Mode m_mode = Mode::tree;
};
