/*
 * Puts a chat widget in a vertical splitter and adds or removes a terminal pane below it. Changes
 * of the chat, the sessions or the visible chats all lead to refresh, which compares the wanted
 * state with the present one and builds, updates or removes the pane.
 */
#include "ui/projects/ChatTerminalLayout.h"

#include "projects/ProjectTerminals.h"
#include "ui/projects/ProjectTerminalPane.h"

#include <QSplitter>
#include <QVBoxLayout>

ChatTerminalLayout::ChatTerminalLayout(ProjectTerminals& terminals, QWidget* content, std::function<void()> reopen,
                                       QWidget* parent)
    : QWidget(parent), m_terminals(terminals), m_content(content), m_reopen(std::move(reopen))
{
    setObjectName(QStringLiteral("ChatTerminalLayout"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setChildrenCollapsible(false);
    m_content->setMinimumHeight(kContentMinimum);
    m_split->addWidget(m_content);
    layout->addWidget(m_split);
    connect(&m_terminals, &ProjectTerminals::sessionsChanged, this, &ChatTerminalLayout::refresh);
    connect(&m_terminals, &ProjectTerminals::visibleChatsChanged, this, &ChatTerminalLayout::refresh);
}

void ChatTerminalLayout::setChat(std::optional<QUuid> chat, std::optional<QString> folder)
{
    m_chat = std::move(chat);
    m_folder = std::move(folder);
    refresh();
}

void ChatTerminalLayout::refresh()
{
    std::shared_ptr<ProjectTerminalSession> session;
    if (m_chat && m_folder && m_terminals.visibleChats().contains(*m_chat))
        session = m_terminals.session(*m_folder, m_chat);
    if (!session) {
        if (m_holder) {
            // Hidden at once because deleteLater waits for the event loop. Clearing the pointers
            // makes the next refresh build a new pane.
            m_holder->hide();
            m_holder->deleteLater();
            m_holder = nullptr;
            m_pane = nullptr;
        }
        return;
    }
    // Reusing the pane for another session leaves the divider where the user put it.
    if (m_pane) {
        m_pane->setSession(session);
        return;
    }
    m_holder = new QWidget(m_split);
    auto* around = new QVBoxLayout(m_holder);
    around->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // The close callback reads the chat and folder when it runs, so it stays right after setChat
    // has changed them under a reused pane.
    m_pane = new ProjectTerminalPane(session, m_reopen, [this] {
        if (m_chat && m_folder)
            m_terminals.close(*m_folder, m_chat);
    }, m_holder);
    m_pane->setMinimumHeight(kPaneMinimum);
    around->addWidget(m_pane);
    m_holder->setMinimumHeight(kPaneMinimum + 2 * kMargin);
    m_split->addWidget(m_holder);
    // A splitter 600 high is divided into 410 and 190. Before layout its height may be tiny, so at
    // least 370 is assumed and the sizes stay positive.
    const int total = std::max(m_split->height(), kContentMinimum + kPaneIdeal + 2 * kMargin);
    m_split->setSizes({total - kPaneIdeal - 2 * kMargin, kPaneIdeal + 2 * kMargin});
}
