#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class DesktopView;
class IntegrityShieldButton;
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
    // The shield of the latest run of the selected conversation, none without a receipt.
    IntegrityShieldButton* shield() const;

private:
    void showDetails(QToolButton* anchor);
    void placeShield();

    DesktopView& m_view;
    class QMenu* m_more = nullptr;
    // Kept across redraws while it shows the same run.
    QPointer<IntegrityShieldButton> m_shield;
    QUuid m_shieldRun;
};
