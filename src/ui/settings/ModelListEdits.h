#pragma once

#include "provider/APIConnection.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <variant>

// One opening of the model editor.
struct ModelEditorItem {
    QUuid id = QUuid::createUuid();
    QUuid connectionID;
    std::optional<QString> original;  // absent: adding
};

// The model editor's and the sync panel's changes to a stored connection.
namespace modellistedits {

inline const QString noNewModels = QStringLiteral("没有可添加的新模型 ID。");
inline const QString unusableModel = QStringLiteral("请填写单个且不重复的模型 ID。");

struct EditorInput {
    std::optional<QString> original;
    bool batch = false;
    bool removing = false;
    QString model;
    ConnectionModelSettings settings;
};

// The record to save, or the message to show.
std::variant<APIConnection, QString> editorResult(const APIConnection& stored, const EditorInput& input);

// The sync panel's rows: ids containing the query, ignoring case.
QStringList visibleModels(const QStringList& models, const QString& query);
// The stored record with the ticked ids that it lacks appended in list order.
APIConnection withSelected(const APIConnection& stored, const QStringList& models, const QSet<QString>& selected);

}  // namespace modellistedits
