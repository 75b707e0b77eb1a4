/*
 * Gives browser tests a real web engine: a Browser whose pages all use one shared profile, next to
 * a local HTTP server. A test puts a response made by page() on the server, loads it with open()
 * and looks inside with pageValue(). These calls run the event loop until they have their result,
 * so timers and other queued events of a test fire within them. The engine's flags have to be in
 * the environment before the profile is first touched, and SetUp keeps that order.
 */
#pragma once

#include "base/Async.h"
#include "base/Errors.h"
#include "support/EventPump.h"
#include "support/RawHttpServer.h"
#include "ui/browser/modules/BrowserProfile.h"
#include "ui/browser/modules/WebEngineBrowserPage.h"
#include "web/Browser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace enginetest {

// What a task threw, as its message; empty when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        async::runBlocking(std::move(task));
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// A static file server (python3 -m http.server) over a temporary folder.
class FileServer {
public:
    FileServer()
    {
        m_process.setProgram(QStringLiteral("python3"));
        // With -u Python does not buffer the line that names the port, and port 0 lets the system
        // pick a free one.
        m_process.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--directory"), m_folder.path()});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        QByteArray output;
        pumpUntil([&] {
            output += m_process.readAll();
            return output.contains("port ");
        });
        // Skips the five characters of "port " and reads up to the next space: "port 43210 ("
        // gives 43210.
        const qsizetype at = output.indexOf("port ") + 5;
        m_port = output.mid(at, output.indexOf(' ', at) - at).toInt();
    }
    ~FileServer()
    {
        // Waits for the process to end before the folder it serves is removed along with the
        // members.
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    void put(const QString& name, const QByteArray& content) const
    {
        QFile file(m_folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path)); }
    int port() const { return m_port; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

// The browser calls the factory for its pages; as they share a profile, they share cookies and
// cache too.
inline std::unique_ptr<Browser> makeBrowser()
{
    return std::make_unique<Browser>(
        [] { return std::make_unique<WebEngineBrowserPage>(browserprofile::shared()); });
}

// Needs a selected tab and a browser from makeBrowser(); a page of another type would make the
// cast null.
inline WebEngineBrowserPage& enginePage(const Browser& browser)
{
    return *qobject_cast<WebEngineBrowserPage*>(browser.selected()->page.get());
}

// Runs script in the page's own world and returns its value.
inline QVariant pageValue(const Browser& browser, const QString& script)
{
    QVariant value;
    bool done = false;
    // The value arrives in a later callback, which writes to these locals by reference, so the
    // function has to stay here until it has run.
    enginePage(browser).view()->page()->runJavaScript(script, 0, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    pumpUntil([&] { return done; });
    return value;
}

// The in-app browser's profile keeps its HTTP cache in memory: the engine
// writes a disk cache on its own schedule, after a test's home has gone.
inline void keepHttpCacheInMemory()
{
    browserprofile::shared().setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Flags already set from outside win. Chromium reads them once, when the engine starts, so
        // setting them after the next call would be too late.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        keepHttpCacheInMemory();
        browser = makeBrowser();
    }
    void TearDown() override
    {
        browser.reset();
        // Runs the event loop for 50 ms so that deferred deletions of the closed pages happen
        // before the next test.
        pumpUntil([] { return false; }, 50);
    }

    QString open(const QUrl& url, bool preview = false)
    {
        return failureOf(browser->open(url, preview));
    }

    static QByteArray html(const QByteArray& body, const QByteArray& title = "t")
    {
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
               "</body></html>";
    }
    static QByteArray page(const QByteArray& body, const QByteArray& title = "t")
    {
        return RawHttpServer::response(200, "text/html; charset=utf-8", html(body, title));
    }

    std::unique_ptr<Browser> browser;
    RawHttpServer server;
};

}  // namespace enginetest
