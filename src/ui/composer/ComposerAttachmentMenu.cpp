/*
 * Builds the entries of the composer's add menu and carries out the choice. Entries act on the
 * workspace, the host or a handler in the actions; picked files travel from a dialog to the
 * receiver given at construction. The labels show the switches as they were at the last rebuild,
 * which therefore has to run before the menu opens.
 */
#include "ui/composer/ComposerAttachmentMenu.h"

#include "attachments/ComposerAttachmentInput.h"
#include "base/Async.h"
#include "platform/AppPaths.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "ui/composer/ChatActions.h"
#include "ui/composer/ComposerHost.h"
#include "ui/kit/FileChooser.h"

#include <QFileDialog>
#include <QPointer>

ComposerAttachmentMenu::ComposerAttachmentMenu(ComposerHost& host, ChatActions& actions, Receiver receive,
                                               QWidget* parent)
    : QMenu(parent), m_host(host), m_workspace(host.workspace()), m_actions(actions), m_receive(std::move(receive))
{
}

void ComposerAttachmentMenu::rebuild()
{
    clear();
    addAction(QStringLiteral("添加文件或图片"), this, [this] { pickFiles(); });
    addAction(QStringLiteral("输入本机命令"), this, [this] {
        const QString prefix = QStringLiteral("/运行 ");
        // Choosing this twice does not stack prefixes: "ls" becomes "/运行 ls" and then stays so.
        if (!m_workspace.draft().startsWith(prefix))
            m_workspace.setDraft(prefix + m_workspace.draft());
    });
    const bool tools = m_workspace.toolsEnabled();
    addAction(tools ? QStringLiteral("仅对话（关闭工具）") : QStringLiteral("启用内置工具"), this,
              [this] { m_workspace.setToolsEnabled(!m_workspace.toolsEnabled()); });
    QAction* browser = addAction(
        m_workspace.browserEnabled() ? QStringLiteral("关闭本次浏览器工具") : QStringLiteral("启用浏览器工具"), this,
        [this] { m_workspace.setBrowserEnabled(!m_workspace.browserEnabled()); });
    // Turning the tools off greys this entry too, even while the browser switch is on.
    browser->setEnabled(tools && (m_host.browserPluginConnected() || apppaths::chromeManifestInstalled()));
    addAction(QStringLiteral("打开浏览器"), this, [this] { m_host.openBrowser(); });
    addSeparator();
    addAction(QStringLiteral("选择工作目录"), this, [this] {
        if (m_actions.pickFolder)
            m_actions.pickFolder();
    });
    addAction(QStringLiteral("选择技能"), this,
              [this] { m_host.openCustomization(CustomizationSelection::skills()); });
    addAction(QStringLiteral("MCP 工具"), this, [this] { m_host.openCustomization(CustomizationSelection::catalog()); });
}

void ComposerAttachmentMenu::pickFiles()
{
    // A handler supplied by the owner replaces the dialog below entirely.
    if (m_actions.pickAttachments) {
        m_actions.pickAttachments();
        return;
    }
    if (m_workspace.composer().loadingAttachments())
        return;
    // The parent is dereferenced, so the menu must have one; ComposerCard gives it the attachment
    // button.
    auto* dialog = new QFileDialog(parentWidget()->window(), QStringLiteral("添加文件或图片"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The conversation's project folder, where there is one.
    if (const std::optional<StoredUrl>& folder = m_workspace.history().directory; folder && folder->url().isLocalFile())
        dialog->setDirectory(folder->url().toLocalFile());
    // The lambda captures nothing because it is gone once this statement ends, while the coroutine
    // may go on; its parameters live in the coroutine's own frame. The guarded pointer turns null
    // if the menu is destroyed while the dialog is open.
    async::launch([](QPointer<ComposerAttachmentMenu> self, QFileDialog* dialog) -> QCoro::Task<> {
        const std::optional<QStringList> files = co_await filechooser::choose(dialog);
        if (!self || !files)
            co_return;
        QList<ComposerAttachmentInput> inputs;
        for (const QString& file : *files)
            inputs.append(ComposerAttachmentInput::file(QUrl::fromLocalFile(file)));
        self->m_receive(inputs);
    }(QPointer<ComposerAttachmentMenu>(this), dialog));
}
