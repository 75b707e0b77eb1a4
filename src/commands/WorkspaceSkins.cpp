/*
 * Reads and changes skin state held in two places: the id in use sits in the skin defaults, the
 * edits and the generated skins in the workspace's history. The reads build on each other, from
 * the stored id to the resolved skin to its edits. Both coroutines change the history first and
 * then await the save; if it fails they undo just their own entry and throw.
 */
#include "commands/WorkspaceSkins.h"

#include "base/Errors.h"
#include "platform/UserDefaults.h"
#include "skins/ChatSkinGeneration.h"
#include "skins/SkinChoice.h"
#include "skins/SkinCatalog.h"
#include "store/Workspace.h"

#include <QPointer>

namespace workspaceskins {

QList<AppSkin> availableSkins(const Workspace& workspace)
{
    return skincatalog::catalog(workspace.history().generatedSkins);
}

AppSkin currentSkin(const Workspace& workspace)
{
    return skincatalog::resolve(currentSkinID(workspace), availableSkins(workspace));
}

QString currentSkinID(const Workspace& workspace)
{
    return skinchoice::storedID(workspace.skinDefaults());
}

void selectSkin(Workspace& workspace, const QString& id)
{
    workspace.skinDefaults().setValue(skinchoice::key, id);
    workspace.skinDefaults().sync();
}

SkinChanges changes(const Workspace& workspace, const QString& skinID)
{
    const auto& map = workspace.history().skinChanges;
    return map ? map->value(skinID) : SkinChanges{};
}

ChatSkinEdit::Scope skinEditScope(const Workspace& workspace, const QString& text, const Message* prior)
{
    const AppSkin skin = currentSkin(workspace);
    const SkinChanges edits = changes(workspace, skin.id());
    bool hasFocus = false;
    // The focus counts only while its skin is in use and its slot still holds the same sticker; a
    // slot emptied or given another sticker since then drops it.
    if (prior && prior->stickerFocus() && prior->stickerFocus()->skin == skin.id()) {
        const std::optional<QString> held = edits.sticker(prior->stickerFocus()->slot);
        hasFocus = held && *held == prior->stickerFocus()->name;
    }
    return ChatSkinEdit::scope(text, edits, hasFocus);
}

QCoro::Task<QString> applySkinEdit(Workspace& workspace, SkinEditDecision decision, AppSkin skin)
{
    const QString id = skin.id();
    SkinChanges edited = changes(workspace, id);
    // Works on a local copy before the history is touched, so an error thrown here leaves nothing
    // to undo.
    const QString reply = decision.apply(edited, skin);

    bool mapWasAbsent = false;
    std::optional<SkinChanges> entryBefore;
    workspace.modifyHistory([&](History& history) {
        // Remembered so that a failed save can bring back an absent map instead of leaving an
        // empty one.
        mapWasAbsent = !history.skinChanges.has_value();
        QMap<QString, SkinChanges> map = history.skinChanges.value_or(QMap<QString, SkinChanges>{});
        if (map.contains(id))
            entryBefore = map.value(id);
        map.insert(id, edited);
        history.skinChanges = map;
    });
    // The workspace may be destroyed while the save is awaited; the reference is used afterwards
    // only if this pointer is still set.
    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (saved)
        co_return reply;
    if (self) {
        // Edits the history as it stands now, since other skins may have changed during the wait
        // and restoring a whole earlier copy would lose them.
        workspace.modifyHistory([&](History& history) {
            if (!history.skinChanges)
                return;
            if (entryBefore)
                history.skinChanges->insert(id, *entryBefore);
            else
                history.skinChanges->remove(id);
            if (mapWasAbsent && history.skinChanges->isEmpty())
                history.skinChanges.reset();
        });
    }
    throw WorkspaceError(editNotSaved);
}

QCoro::Task<> storeGeneratedSkin(Workspace& workspace, GeneratedSkin skin)
{
    bool listWasAbsent = false;
    workspace.modifyHistory([&](History& history) {
        listWasAbsent = !history.generatedSkins.has_value();
        QList<GeneratedSkin> list = history.generatedSkins.value_or(QList<GeneratedSkin>{});
        list.prepend(skin);
        history.generatedSkins = list;
    });
    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (saved)
        co_return;
    if (self) {
        workspace.modifyHistory([&](History& history) {
            if (!history.generatedSkins)
                return;
            // Found by id, not by position: a second skin prepended during the wait would have
            // moved this one from index 0 to 1.
            history.generatedSkins->removeIf([&](const GeneratedSkin& entry) { return entry.id == skin.id; });
            if (listWasAbsent && history.generatedSkins->isEmpty())
                history.generatedSkins.reset();
        });
    }
    throw WorkspaceError(ChatSkinGeneration::saveFailed);
}

}  // namespace workspaceskins
