#pragma once

// Needs tamsel_chrome_harness: the real host started by a fake Chrome that
// answers the extension's side of each request on a thread of its own.

#include "BridgeHome.h"
#include "FakeChrome.h"
#include "FrameIo.h"
#include "web/ChromeTabPlugin.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FakeChromeBridge {
public:
    // The reply body for one request, or none to stay silent.
    using Handler = std::function<std::optional<std::string>(const QJsonObject& request, const std::string& body)>;

    // A fresh home whose bridge folder the app's side finds too; no host yet.
    FakeChromeBridge()
    {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_home.dataHome()));
        QDir().mkpath(root() + QStringLiteral("/bin"));
    }

    ~FakeChromeBridge()
    {
        stop();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString root() const { return QString::fromStdString(m_home.root()); }
    QString bridge() const { return QString::fromStdString(m_home.bridge()); }
    const chromehost::test::BridgeHome& home() const { return m_home; }

    // Where the app's side looks: this bridge folder, manifests under the
    // home, the real host, an extension folder with its manifest.json.
    ChromeTabPlugin::Setup setup() const
    {
        ChromeTabPlugin::Setup setup;
        setup.folder = bridge();
        setup.manifests = {root() + QStringLiteral("/config/google-chrome/NativeMessagingHosts/com.tamsel.chrome.json"),
                           root() + QStringLiteral("/config/chromium/NativeMessagingHosts/com.tamsel.chrome.json")};
        setup.helper = QStringLiteral(TAMSEL_CHROME_HOST);
        setup.extension = root() + QStringLiteral("/ChromeExtension");
        setup.origin = QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN);
        setup.reveal = {};
        // A browser is installed; nothing is ever launched.
        setup.chrome = [] { return std::optional<QString>(QStringLiteral("/usr/bin/chromium")); };
        setup.launch = {};
        return setup;
    }

    // Writes the manifests, as a prepared bridge has them.
    void writeManifests() const
    {
        for (const QString& path : setup().manifests) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("{}");
        }
    }

    // Starts the host as Chrome does and serves each request with handler.
    void start(Handler handler)
    {
        m_chrome = std::make_unique<chromehost::test::FakeChrome>(m_home);
        const auto ready = m_chrome->readFrame();
        if (!ready || *ready != chromehost::test::kReadyBody)
            throw std::runtime_error("the host did not become ready");
        m_thread = std::thread([this, handler = std::move(handler)] {
            while (const auto body = m_chrome->readFrame(600000)) {
                const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(*body)).object();
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(request);
                    m_bodies.push_back(*body);
                }
                if (const auto reply = handler(request, *body))
                    m_chrome->answer(*reply);
            }
        });
    }

    // Answers every request with result, echoing its id.
    void startAnswering(const QString& result)
    {
        start([result](const QJsonObject& request, const std::string&) {
            return std::optional<std::string>(reply(request, result));
        });
    }

    // Ends the host (its socket goes) and the serving thread.
    void stop()
    {
        if (!m_chrome)
            return;
        m_chrome->signal(SIGTERM);
        if (m_thread.joinable())
            m_thread.join();
        m_chrome->finish();
        m_chrome.reset();
    }

    std::vector<QJsonObject> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }

    // A reply body that echoes the request's id with a result text.
    static std::string reply(const QJsonObject& request, const QString& result)
    {
        QJsonObject object{{QStringLiteral("id"), request.value(QStringLiteral("id"))},
                           {QStringLiteral("result"), result}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }

private:
    chromehost::test::BridgeHome m_home;
    QByteArray m_savedDataHome;
    std::unique_ptr<chromehost::test::FakeChrome> m_chrome;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<QJsonObject> m_requests;
    std::vector<std::string> m_bodies;
};
