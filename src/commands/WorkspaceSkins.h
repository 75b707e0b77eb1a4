#pragma once

#include "skins/AppSkin.h"
#include "skins/ChatSkinEdit.h"
#include "skins/GeneratedSkin.h"
#include "skins/SkinChanges.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class Workspace;
struct Message;

// The workspace's skin operations: the skins on offer, the one in use and
// storing a designed skin. Main thread only.
namespace workspaceskins {

// The built-in skins, then the generated ones in stored order.
QList<AppSkin> availableSkins(const Workspace& workspace);
// The skin the stored id names; classic when it names none. The key is never rewritten here.
AppSkin currentSkin(const Workspace& workspace);
// The stored id as it stands, "classic" when absent (it may name no skin).
QString currentSkinID(const Workspace& workspace);
// Writes the id of the skin in use.
void selectSkin(Workspace& workspace, const QString& id);

// The user's edits of a skin; every field absent when it has none.
SkinChanges changes(const Workspace& workspace, const QString& skinID);
// How the composer text relates to the skin in use; prior is the message before it.
ChatSkinEdit::Scope skinEditScope(const Workspace& workspace, const QString& text, const Message* prior);

inline const QString editNotSaved = QStringLiteral("皮肤修改没有保存，已保留原来的外观。");
// Applies the decision to the skin's edits and saves; the decision's own
// errors store nothing. When the save fails, only this skin's entry is put
// back as it was and WorkspaceError (editNotSaved) is thrown.
QCoro::Task<QString> applySkinEdit(Workspace& workspace, SkinEditDecision decision, AppSkin skin);

// Puts the skin first in the generated list and saves. When the save fails,
// only this skin is taken out again (other changes made meanwhile stay) and
// WorkspaceError "皮肤未能保存，当前外观没有更改。" is thrown.
QCoro::Task<> storeGeneratedSkin(Workspace& workspace, GeneratedSkin skin);

}  // namespace workspaceskins
