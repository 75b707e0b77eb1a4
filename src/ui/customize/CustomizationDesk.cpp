/*
 * Shows one of two desks, skills or plugin catalog, and replaces it when the navigation's
 * selection crosses between them. The two static functions act on the workspace instead of the
 * widget: useSkill() settles on a conversation and then adds the prompt to its draft, and
 * openBrowser() brings up the chat area and the browser.
 */
#include "ui/customize/CustomizationDesk.h"

#include "base/Async.h"
#include "store/ConversationActions.h"
#include "store/ConversationFolder.h"
#include "store/Workspace.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/schedule/SkillDesk.h"
#include "web/Browser.h"

#include <QDir>
#include <QVBoxLayout>

namespace {

QString standardized(const QString& path)
{
    // Works on the text alone, without looking at the disk: "/a/./b/" and "/a/b" compare equal,
    // but a symbolic link and its target do not.
    return QDir::cleanPath(path);
}

std::optional<QString> folderOf(const Conversation* conversation)
{
    // A folder that is not local counts as none, so it cannot match a skill's folder.
    if (!conversation || !conversation->projectFolder || !conversation->projectFolder->isLocalFile())
        return std::nullopt;
    return conversation->projectFolder->localPath();
}

const Conversation* shownConversation(const Workspace& workspace)
{
    const std::optional<QUuid> id = workspace.selected();
    return id ? workspace.history().conversation(*id) : nullptr;
}

}  // namespace

CustomizationDesk::CustomizationDesk(CustomizationNavigation& navigation, Workspace& workspace,
                                     PluginCatalogDesk::Services services, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_workspace(workspace), m_services(std::move(services)), m_ink(ink)
{
    setObjectName(QStringLiteral("CustomizationDesk"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_navigation, &CustomizationNavigation::selectionChanged, this, &CustomizationDesk::sync);
    // The signal reports only later changes, so the first desk is made here.
    sync();
}

void CustomizationDesk::sync()
{
    const bool skills = m_navigation.selection().kind == CustomizationSelection::Kind::skills;
    // Moving between selections other than skills keeps the same catalog desk, which has the
    // navigation itself. The m_shown test lets the first call through, when m_showsSkills is still
    // false.
    if (m_shown && skills == m_showsSkills)
        return;
    if (m_shown) {
        layout()->removeWidget(m_shown);
        m_shown->hide();
        m_shown->setParent(nullptr);
        // Deletion is put off because the selection may have been changed from within this very
        // desk, whose code would still be running.
        m_shown->deleteLater();
    }
    m_showsSkills = skills;
    if (skills) {
        Workspace* workspace = &m_workspace;
        const std::optional<StoredUrl>& directory = m_workspace.history().directory;
        // The folder is read when the desk is made; a later change of directory does not pass
        // through here.
        const std::optional<QString> folder =
            directory && directory->isLocalFile() ? std::optional<QString>(directory->localPath()) : std::nullopt;
        m_shown = new SkillDesk(m_workspace.library(), folder,
                                [workspace](const QString& prompt, const std::optional<QString>& folder) {
                                    useSkill(*workspace, prompt, folder);
                                },
                                m_ink, this);
    } else {
        m_shown = new PluginCatalogDesk(m_navigation, m_services, this);
    }
    layout()->addWidget(m_shown);
}

void CustomizationDesk::useSkill(Workspace& workspace, const QString& prompt, const std::optional<QString>& folder)
{
    const Conversation* current = shownConversation(workspace);
    // A skill without a folder fits any conversation.
    bool folderFits = true;
    if (folder) {
        const std::optional<QString> own = folderOf(current);
        folderFits = own && standardized(*own) == standardized(*folder);
    }
    const bool reuse = current && !current->isArchived() && current->projectID == workspace.activeProjectID() && folderFits;
    ConversationActions& actions = ConversationActions::of(workspace);
    if (!reuse) {
        const std::optional<QUuid> active = workspace.activeProjectID();
        const std::optional<LocalProject> project = active ? ConversationActions::findProject(workspace, *active)
                                                           : std::nullopt;
        // An active project that cannot be found leads to a chat without one.
        if (project)
            actions.newChat(*project);
        else
            actions.newChat();
        if (folder) {
            // The shown conversation is looked up again, since current was read before newChat().
            // The folder is attached only if the new chat does not already have it.
            const std::optional<QString> own = folderOf(shownConversation(workspace));
            if (!own || standardized(*own) != standardized(*folder)) {
                Workspace* store = &workspace;
                // The store and folder are parameters, not captures: a coroutine keeps its
                // parameters in its own frame, while captures would die with this temporary lambda
                // at the first suspension. The workspace must outlive the task.
                async::launch([](Workspace* store, StoredUrl chosen) -> QCoro::Task<> {
                    co_await conversationfolder::attach(*store, std::move(chosen));
                }(store, StoredUrl::fromLocalPath(*folder, true)));
            }
        }
    }
    if (const std::optional<QUuid> selected = workspace.selected())
        actions.select(*selected);
    const QString draft = workspace.draft();
    // Text already typed is kept: a draft "abc" and a prompt "xyz" give "abc", an empty line, then
    // "xyz".
    workspace.setDraft(draft.isEmpty() ? prompt : draft + QStringLiteral("\n\n") + prompt);
}

void CustomizationDesk::openBrowser(Workspace& workspace, Browser& browser, const std::optional<QUrl>& address)
{
    workspace.setArea(Area::chat);
    browser.show();
    if (!address)
        return;
    // A tab that has a page is left alone; one without an address is used as it is.
    if (browser.currentURL())
        browser.addTab();
    // Percent-encoding keeps characters such as spaces valid in the string, as "%20".
    browser.navigate(address->toString(QUrl::FullyEncoded));
}
