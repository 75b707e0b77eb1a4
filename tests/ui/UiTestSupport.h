#pragma once

#include "base/Async.h"
#include "base/Clock.h"
#include "platform/UserDefaults.h"
#include "store/History.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "support/TempHome.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <memory>

namespace uitest {

inline Conversation conversation(const QString& title, QList<Message> messages = {})
{
    Conversation c;
    c.id = QUuid::createUuid();
    c.title = title;
    c.messages = std::move(messages);
    return c;
}

inline Message message(bool fromUser, const QString& text)
{
    return Message::make(fromUser, text);
}

inline LocalProject project(const QString& name, const QString& folder)
{
    LocalProject p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.folders = {StoredUrl::fromLocalPath(folder, true)};
    return p;
}

// A fresh home with a history written before the Workspace loads it.
struct WorkspaceHome {
    TempHome home;

    QString appFolder() const { return home.dataHome() + QStringLiteral("/Halvex"); }
    QString historyPath() const { return appFolder() + QStringLiteral("/workspace.json"); }

    // The history's last queued write ends before the home goes.
    WorkspaceHome()
    {
        home.beforeRemoval([history = historyPath()] { HistoryDiskWriter::shared().flush(history); });
    }

    void writeHistory(const History& history) const
    {
        home.writeFile(QStringLiteral(".local/share/Halvex/workspace.json"), historydocument::encode(history));
    }

    // A workspace's environment over this home; the Secret Service when keychain is null.
    WorkspaceEnvironment environment(Keychain* keychain = nullptr)
    {
        WorkspaceEnvironment environment;
        environment.appFolder = appFolder();
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.skinDefaults = &home.defaults();
        environment.keychain = keychain;
        return environment;
    }

    std::unique_ptr<Workspace> open()
    {
        auto workspace = std::make_unique<Workspace>(environment());
        async::runBlocking(workspace->load());
        async::runBlocking(workspace->flushed());
        return workspace;
    }
};

// Counts the style changes a widget receives: each set sheet repolishes it.
class StyleChanges : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// Runs the queued events (deferred refreshes, queued menu actions, saves).
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the application's event loop until the quit a row set off ends it;
// one that does not come ends it after boundMs with 7. What the quit left
// queued (the toolkit posts one more as the quit closes the last window) is
// dropped: processed later, with no application loop running, it would end
// every loop a later row runs at once.
inline int execUntilQuit(int boundMs)
{
    QObject bound;
    QTimer::singleShot(boundMs, &bound, [] { QCoreApplication::exit(7); });
    const int code = QCoreApplication::exec();
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    return code;
}

// Where the window tests keep their screenshots; a child run with a temporary
// folder of its own is told its parent's in TAMSEL_TEST_GRABS.
inline QString grabFolder()
{
    const QString folder = qEnvironmentVariable("TAMSEL_TEST_GRABS", QDir::tempPath() + QStringLiteral("/tamsel-ui-grabs"));
    QDir().mkpath(folder);
    return folder;
}

}  // namespace uitest
