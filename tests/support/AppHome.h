#pragma once

#include "base/Async.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "support/TempHome.h"
#include "ui/app/TamselApp.h"

#include <memory>

class Keychain;

// The windowed app as main makes it, over a fresh home: the home's in-memory
// defaults, its history in workspace.json there, the version 1.2.3 and no
// update check. For window tests that go through the app's own wiring; only
// the ui tests, which link the app, include it.
class AppHome {
public:
    TempHome home;

    QString historyPath() const { return home.path() + QStringLiteral("/workspace.json"); }

    // Writes history where the app reads it.
    void writeHistory(const History& history) const
    {
        home.writeFile(QStringLiteral("workspace.json"), historydocument::encode(history));
    }

    TamselApp::Options options(Keychain* keychain = nullptr)
    {
        TamselApp::Options options;
        options.defaults = &home.defaults();
        options.historyOverride = historyPath();
        options.keychain = keychain;
        options.version = QStringLiteral("1.2.3");
        options.checkUpdates = false;
        return options;
    }

    // The app made, not started.
    TamselApp& make(Keychain* keychain = nullptr)
    {
        m_app = std::make_unique<TamselApp>(options(keychain));
        return *m_app;
    }

    // The app made and started: the history loaded, the window shown.
    TamselApp& start(Keychain* keychain = nullptr)
    {
        TamselApp& app = make(keychain);
        async::runBlocking(app.start());
        return app;
    }

    TamselApp& app() const { return *m_app; }
    // Ends the app before the home goes.
    void end() { m_app.reset(); }

private:
    std::unique_ptr<TamselApp> m_app;
};
