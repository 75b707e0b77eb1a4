#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The function-tool schemas the catalogue builds itself (the families own
// the rest). Every one has "additionalProperties": false and a "required"
// array, also when empty.
namespace toolschemas {

// Property shapes: {"type": ...} only; an enumeration adds "enum".
QJsonObject stringProperty();
QJsonObject numberProperty();
QJsonObject integerProperty();
QJsonObject booleanProperty();
QJsonObject enumProperty(const QStringList& values);

// {"type": "function", "function": {name, description, parameters}}.
QJsonObject tool(const QString& name, const QString& description,
                 const QList<std::pair<QString, QJsonObject>>& properties, const QStringList& required);

// save_workbook, save_document, save_text.
QList<QJsonObject> artifactSaves();
// The fifteen Chrome-tab tools in list order.
QList<QJsonObject> chromeTabs();
// The six in-app browser tools in list order.
QList<QJsonObject> inAppBrowser();
QJsonObject bindProjectDirectory();
QJsonObject readTerminalOutput();
// One entry per saved command of the folder: its id and title, in stored order (at least one).
QJsonObject runSavedProjectCommand(const QList<std::pair<QString, QString>>& commands);
QJsonObject connectPlugin();

// The ids of the built-in plugin catalogue, in catalogue order.
const QStringList& catalogPluginIDs();

// The function name of a schema, empty when it has none.
QString functionName(const QJsonObject& schema);

}  // namespace toolschemas
