#pragma once

#include "trace/InspectorFileItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// What the inspector document offers around its file: the rollback control
// with its confirmation, and the group of file actions. The views draw these;
// the rules and texts live here.
namespace inspectordocument {

inline const QString kRollbackTitle = QStringLiteral("回退此文件快照");
inline const QString kRollbackSymbol = QStringLiteral("arrow.uturn.backward.circle");
inline const QString kRollbackFailedTitle = QStringLiteral("回退未完成");
inline const QString kOpenFailedTitle = QStringLiteral("打开网页失败");

// The document shows the live preview: not rolled back, not being written,
// and the user's choice, else the automatic rule, says so.
bool inPreviewMode(const InspectorFileItem& item, const QList<QUrl>& roots, bool restored,
                   std::optional<bool> previewChoice);

// The rollback control is offered: not rolled back yet, the file is there and
// may be rolled back within roots.
bool offersRollback(const InspectorFileItem& item, const QList<QUrl>& roots, bool restored);

struct Confirmation {
    QString title;
    QString message;
    QString confirm;  // the destructive button
    QString cancel;
};
Confirmation confirmation(const InspectorFileItem& item);

struct Action {
    enum class Kind { refreshPreview, copyCode, reveal, openInBrowser };
    Kind kind;
    QString title;  // also the tooltip and the accessibility label
    QString symbol;
};
// The header's actions, left to right.
QList<Action> actions(const InspectorFileItem& item, bool previewMode);

// The recorded text of the turn that "复制代码" copies, not the file on disk.
QString copiedText(const InspectorFileItem& item);

// The address to open the existing page at in the browser. Throws
// WorkspaceError with the text for the "打开网页失败" alert.
QUrl browserDestination(const InspectorFileItem& item);

}  // namespace inspectordocument
