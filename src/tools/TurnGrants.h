#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// What one agent turn has been granted so far; the run loop makes one per
// turn and hands it to every call of the turn. Main thread only.
struct TurnGrants {
    QSet<QUrl> pages;          // pages fetched, opened, read or inspected
    QSet<QUrl> searchResults;  // addresses listed by web searches (scoped mode)
    QSet<QStringList> files;   // ask mode: approval action followed by the paths
    QSet<QString> localOrigins;  // scoped mode: Chrome origins on this machine or a private network the user allowed
};
