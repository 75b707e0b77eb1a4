/*
 * Gives the store tests a Workspace that touches only a temporary home, an in-memory keychain and
 * a clock that stands still. A test can seed the history file first, then open() loads the
 * workspace and waits for its writes, and storedHistory() decodes what is on disk.
 */
#pragma once

#include "StoreTestSupport.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "platform/UserDefaults.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"

#include <memory>

namespace storetest {

// A home of its own, a fixed clock and a Workspace built over them.
struct WorkspaceHome {
    TempHome home;
    InMemoryKeychain keychain;
    // Tests rely on this exact time in file names, such as the stamp 20260304-050607.
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};

    QString appFolder() const { return home.dataHome() + QStringLiteral("/Halvex"); }
    QString historyPath() const { return appFolder() + QStringLiteral("/workspace.json"); }

    // The history's last queued write ends before the home goes.
    WorkspaceHome()
    {
        // The path is captured by value, so the callback needs nothing from this object while it
        // is being destroyed.
        home.beforeRemoval([history = historyPath()] { HistoryDiskWriter::shared().flush(history); });
    }

    // Hands out pointers to this home's members, so the home must outlive each workspace built
    // from it.
    WorkspaceEnvironment environment()
    {
        WorkspaceEnvironment environment;
        environment.appFolder = appFolder();
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.skinDefaults = &home.defaults();
        environment.clock = &clock;
        environment.keychain = &keychain;
        return environment;
    }
    void writeHistory(const History& history) const
    {
        // Relative to the home, and it must name the same file as historyPath().
        home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), historydocument::encode(history));
    }
    History storedHistory() const { return historydocument::decode(readFile(historyPath())); }

    std::unique_ptr<Workspace> open(WorkspaceEnvironment env)
    {
        auto workspace = std::make_unique<Workspace>(std::move(env));
        async::runBlocking(workspace->load());
        // The load may queue a save of its own; waiting here lets a test read the file right after
        // open().
        async::runBlocking(workspace->flushed());
        return workspace;
    }
    std::unique_ptr<Workspace> open() { return open(environment()); }
};

}  // namespace storetest
