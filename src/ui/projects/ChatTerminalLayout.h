#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/projects/ProjectTerminalPane.h"
class ProjectTerminals;
class QSplitter;

// A chat above its terminal pane in a vertical split with a draggable
// divider. The pane is there only while the chat and its folder are given,
// the chat's terminal is shown and the store holds its session.
class ChatTerminalLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentMinimum = 180;
    static constexpr int kPaneMinimum = 88;
    static constexpr int kPaneIdeal = 180;
    static constexpr int kMargin = 5;

    ChatTerminalLayout(ProjectTerminals& terminals, QWidget* content, std::function<void()> reopen,
                       QWidget* parent = nullptr);

    // The chat shown and its project folder.
    void setChat(std::optional<QUuid> chat, std::optional<QString> folder);

    QWidget* content() const { return m_content; }
    QSplitter* splitter() const { return m_split; }
    ProjectTerminalPane* pane() const { return m_pane; }

private:
    void refresh();

    ProjectTerminals& m_terminals;
    QWidget* m_content;
    std::function<void()> m_reopen;
    QSplitter* m_split;
    QWidget* m_holder = nullptr;
    QPointer<ProjectTerminalPane> m_pane;
    std::optional<QUuid> m_chat;
    std::optional<QString> m_folder;
};
