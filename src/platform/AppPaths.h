#pragma once

#include <QString>
#include <QStringList>

// The folders the app keeps its files in, after the XDG base-directory rules.
// Every call reads the environment afresh, so tests can point HOME elsewhere.
namespace apppaths {

QString home();
QString dataHome();    // $XDG_DATA_HOME or ~/.local/share
QString configHome();  // $XDG_CONFIG_HOME or ~/.config
QString cacheHome();   // $XDG_CACHE_HOME or ~/.cache

// $XDG_DATA_HOME/Halvex: the history, chat images, scheduled jobs.
QString appData();
// $XDG_DATA_HOME/Halvex/LibrarySpace: the document library.
QString librarySpace();
// $XDG_DATA_HOME/Tamsel/ChromeBridge: socket and lock of the Chrome host.
QString chromeBridge();
// The Chrome native-messaging host manifests, Google Chrome's first, then Chromium's:
// $XDG_CONFIG_HOME/{google-chrome,chromium}/NativeMessagingHosts/com.tamsel.chrome.json.
QStringList chromeManifests();
// Whether our host's manifest is in place for Google Chrome or Chromium: a file at one of chromeManifests().
bool chromeManifestInstalled();
// The user's documents folder (xdg-user-dirs), else ~/Documents.
QString documents();
// The user-defaults file: $XDG_CONFIG_HOME/halvex/com.halvex.desktop.conf.
QString settingsFile();

// Creates folder (and parents) for the user alone when missing; false on failure.
bool ensureFolder(const QString& folder);

}  // namespace apppaths
