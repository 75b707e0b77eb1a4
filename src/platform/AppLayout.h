#pragma once

#include <QString>

// Where the app's companions live, found from the folder of the running program.
// Installed (<prefix>/bin/tamsel): the host in <prefix>/lib/tamsel, the data files
// (the browser extension, the demonstration pages) in <prefix>/share/tamsel.
// In the build tree (build/bin/Tamsel): all of them beside the program. The
// modules loaded on first use are in <prefix>/lib/tamsel/modules, or build/lib/tamsel/modules,
// and the git runner and the server keeper in <prefix>/lib/tamsel, or build/lib/tamsel.
struct AppLayout {
    bool installed = false;
    QString chromeHost;       // the TamselChromeHost program
    QString chromeExtension;  // the unpacked browser extension's folder
    QString dataFolder;       // the folder that holds ChromeExtension/ and DemoPages/
    QString modulesFolder;    // the app's loadable modules
    QString gitRunner;        // the TamselGitRunner program, beside the modules folder
    QString serverKeeper;     // the TamselServerKeeper program, beside it

    // An installed layout when <programFolder>/../share/tamsel is a folder.
    static AppLayout of(const QString& programFolder);
    // The layout of the running program; empty paths before the application object exists.
    static AppLayout current();
};
