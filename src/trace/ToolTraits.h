#pragma once

#include <QFlags>
#include <QList>
#include <QSet>
#include <QString>

// What the run loop and the trace views know of each built-in tool, by its
// exact name: the kinds it belongs to, the step row's action and icon, and
// the progress texts shown while its arguments stream and while it runs.
// Names without a row (MCP tools and the like) belong to no kind.
namespace tooltraits {

enum class Kind : unsigned {
    fileChanging = 1u << 0,  // creates, writes, moves or removes files
    readLike = 1u << 1,      // the reads the repeat-read guard watches
    interface = 1u << 2,     // holds the app-wide interface lock while it runs
    chrome = 1u << 3,        // the Chrome extension tools
    inAppBrowser = 1u << 4,  // the in-app browser's page tools
    desktop = 1u << 5,       // the desktop application tools
    engineering = 1u << 6,   // local files, project actions and the other engineering tools
    repair = 1u << 7,        // what a studio repair round keeps
};
Q_DECLARE_FLAGS(Kinds, Kind)
Q_DECLARE_OPERATORS_FOR_FLAGS(Kinds)

struct Row {
    QString name;
    Kinds kinds;
    QString action;  // the step row's title; empty when the tool has none of its own
    QString icon;
    QString preparing;  // while the call's arguments stream; empty when none of its own
    QString doing;      // while the call runs
};

// Every row, in the table's order.
const QList<Row>& rows();
// The row of a name, none when the table has no row for it.
const Row* find(const QString& name);
// Whether the named tool is of the kind.
bool is(const QString& name, Kind kind);
// The names of one kind.
const QSet<QString>& names(Kind kind);

}  // namespace tooltraits
