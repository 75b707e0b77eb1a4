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
    webLookup = 1u << 8,     // the keyless web lookup tools
    loopGuardFailure = 1u << 9,  // a thrown failure counts as a failed attempt of the interface-loop guard
    inspection = 1u << 10,   // read-only: a turn of only these has changed nothing
    visualInspection = 1u << 11,  // looks at a page or window without acting on it (the monitor's summary)
    appWindow = 1u << 12,    // works on one application's window, which the monitor shows
    browserPage = 1u << 13,  // in-app browser tools the loop guard ties to the shown page's host
    checkCommand = 1u << 14,  // a command whose exit code tells whether the work passes
    commandStep = 1u << 15,  // a command step the studio counts as verification
    projectReceipt = 1u << 16,  // a project action whose outcome the turn's receipts keep
    textWriting = 1u << 17,  // writes a text file's content (a draft of it can be cut off)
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
