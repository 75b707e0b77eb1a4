#pragma once

#include <QMenu>
#include <functional>

struct ChatActions;
struct ComposerAttachmentInput;
class ComposerHost;
class Workspace;

// The composer's "+" menu: files and images, a local command, the tool and
// browser switches, the browser, the working folder, skills and MCP tools.
class ComposerAttachmentMenu : public QMenu {
    Q_OBJECT

public:
    using Receiver = std::function<void(const QList<ComposerAttachmentInput>& inputs)>;

    ComposerAttachmentMenu(ComposerHost& host, ChatActions& actions, Receiver receive, QWidget* parent);

    // Fills the menu afresh from the workspace's switches.
    void rebuild();

private:
    void pickFiles();

    ComposerHost& m_host;
    Workspace& m_workspace;
    ChatActions& m_actions;
    Receiver m_receive;
};
