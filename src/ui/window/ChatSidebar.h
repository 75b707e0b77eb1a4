#pragma once

#include "ui/kit/SkinPalette.h"
#include "ui/window/ConversationTree.h"
#include "ui/window/WorkspaceMenu.h"

#include <QWidget>

class DesktopView;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The sidebar of the chat module: back and forward, the heading with search,
// the new-chat line, the search field and the conversation tree.
class ChatSidebar : public QWidget {
    Q_OBJECT

public:
    explicit ChatSidebar(DesktopView& view, QWidget* parent = nullptr);

    void rebuild();
    // Null until the search first opens.
    QLineEdit* searchField() const { return m_searchField; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSearchBar();
    void syncFoot();
    void syncFootFade(bool shown);
    void syncWorkspaceMenu();

    DesktopView& m_view;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QWidget* m_headingRow = nullptr;
    QWidget* m_newChat = nullptr;
    QWidget* m_workspaceMenu = nullptr;
    QWidget* m_searchBar = nullptr;
    QWidget* m_account = nullptr;
    // The tree's fade above the account foot, while there is one.
    QWidget* m_footFade = nullptr;
    static constexpr int footFadeHeight = 8;
    // What the shown foot and menu were made with.
    std::optional<std::pair<SkinPalette, bool>> m_accountLook;
    std::optional<std::pair<SkinPalette, WorkspaceMenuItems>> m_menuLook;
    QLineEdit* m_searchField = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_lastArchive = false;
    // What the shown tree was built from.
    std::optional<ConversationTree::Inputs> m_treeInputs;
};
