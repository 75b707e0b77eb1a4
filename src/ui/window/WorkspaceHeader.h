#pragma once

#include <QWidget>

class DesktopView;
class QToolButton;

// The bar above the chat: sidebar toggle, where the user is (project, title,
// git branch, members or role) and the conversation's actions.
class WorkspaceHeader : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceHeader(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();
    // Entries of the more-actions menu in order (a divider as an empty text).
    QStringList moreActionTitles() const;

private:
    void showDetails(QToolButton* anchor);

    DesktopView& m_view;
    class QMenu* m_more = nullptr;
};
