/*
 * Sorts a clicked address into one of four actions and carries it out: open it, map a local page
 * to its address first, reveal a file, or ask the user. The decision itself opens nothing, though
 * it looks at the file system for local files. Every opening goes through openExternally, which
 * turns a reported failure into a workspace notice.
 */
#include "ui/window/ChatLinkOpener.h"
#include "ui/kit/PlainText.h"

#include "base/Errors.h"
#include "store/Workspace.h"
#include "platform/ExternalBrowser.h"
#include "platform/FileManager.h"
#include "ui/kit/AlertWidth.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

bool isLaunchable(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // Tested first, so a desktop entry counts whether or not it is executable. isFile then leaves
    // out folders, which usually carry the execute bit too.
    if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    return info.isFile() && info.isExecutable();
}

}  // namespace

ChatLinkOpener::ChatLinkOpener(Workspace& workspace, QWidget* window)
    : QObject(window), m_workspace(workspace), m_window(window)
{
    m_open = externalbrowser::open;
    m_reveal = filemanager::reveal;
}

void ChatLinkOpener::setOpener(std::function<bool(const QUrl&)> open)
{
    // Adapts the yes-or-no opener to the callback form. An empty function opens nothing and
    // reports nothing.
    m_open = [open = std::move(open)](const QUrl& url, std::function<void(const QString&)> onFailure) {
        if (open && !open(url))
            onFailure(externalbrowser::noBrowser);
    };
}

ChatLinkOpener::Action ChatLinkOpener::decide(const QUrl& url, const LocalWebLink& local)
{
    // Local pages come first, so a handled http link is still mapped through destination. A web
    // address without a host falls through to the question.
    if (local.handles && local.handles(url))
        return Action::localPage;
    const QString scheme = url.scheme().toLower();
    if ((scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty())
        return Action::open;
    if (scheme == QStringLiteral("mailto"))
        return Action::open;
    if (isLaunchable(url))
        return Action::reveal;
    return Action::ask;
}

void ChatLinkOpener::openExternally(const QUrl& url)
{
    if (!m_open)
        return;
    // The failure may be reported after this call has returned, when the workspace could be gone.
    QPointer<Workspace> workspace(&m_workspace);
    m_open(url, [workspace](const QString& message) {
        if (workspace)
            workspace->setNotice(message);
    });
}

void ChatLinkOpener::open(const QUrl& url)
{
    switch (decide(url, m_local)) {
    case Action::localPage:
        try {
            openExternally(m_local.destination(url));
        } catch (const UserFacingError& error) {
            m_workspace.setNotice(error.message());
        }
        return;
    case Action::open:
        openExternally(url);
        return;
    case Action::reveal:
        if (m_reveal)
            m_reveal(url.toLocalFile());
        return;
    case Action::ask:
        break;
    }
    const QString address = url.toString(QUrl::FullyEncoded);
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Tamsel"), QStringLiteral("要打开这个地址吗？"),
                                QMessageBox::NoButton, m_window);
    box->setObjectName(QStringLiteral("OpenLinkConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(address);
    plaintext::labelsOf(box);
    alertwidth::keepTitleWhole(*box);
    QPushButton* open = box->addButton(QStringLiteral("打开"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // The box does not block, so the address is copied into the closure. Closing it other than by
    // the open button opens nothing.
    connect(box, &QMessageBox::finished, this, [this, box, open, url] {
        if (box->clickedButton() == open)
            openExternally(url);
    });
    box->open();
    emit asking(address);
}
