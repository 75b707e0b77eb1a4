#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

class FetchNetwork;
class QNetworkAccessManager;
class UserDefaults;

// The keyless web lookup of a turn: web search, public page fetch and weather,
// offered as three function tools. The value is cheap to copy; every request of
// search and weather goes through its session.
class FastWebLookup {
public:
    enum class Tool { weather, search, fetch };

    // The service base URLs (scheme, host and port; paths are added here).
    struct Endpoints {
        QUrl bing;
        QUrl duckDuckGo;
        QUrl geocoding;
        QUrl forecast;

        // The public services the app uses.
        static Endpoints standard();
        // The public services, or every one at the base URL that the settings
        // key hostKey names (scheme, host and port, http or https).
        static Endpoints configured(const UserDefaults& defaults);
    };

    static inline const QString hostKey = QStringLiteral("Tamsel.webLookup.host");

    static constexpr qsizetype kResponseCap = 1'500'000;
    static constexpr int kRequestTimeoutMs = 6000;

    // Over the shared transport session and the system's network.
    explicit FastWebLookup(Endpoints endpoints = Endpoints::standard());
    FastWebLookup(Endpoints endpoints, QNetworkAccessManager* session, FetchNetwork* network = nullptr);

    const Endpoints& endpoints() const { return m_endpoints; }
    QNetworkAccessManager* session() const { return m_session; }
    FetchNetwork& network() const;

    // The shared session: no cache, cookies or credentials, no proxy, redirects refused.
    static QNetworkAccessManager* transport();

    // Tools: name, argument key, title, icon.
    static std::optional<Tool> tool(const QString& name);
    static QString name(Tool tool);
    static QString argument(Tool tool);
    static QString title(Tool tool);
    static QString icon(Tool tool);
    static bool requiresApproval(Tool tool, Access mode, const std::optional<QUrl>& url, const QSet<QUrl>& admitted);

    // The three function-tool schemas, in the order of Tool.
    static QList<QJsonObject> definitions();

    // The text under which two addresses count as the same page.
    static QString requestKey(const QUrl& url);

    // One bounded GET (6 s, 1,500,000 bytes, 2xx only, no redirects).
    QCoro::Task<QByteArray> data(QUrl url, CancellationToken cancellation = CancellationToken::none()) const;
    // GET of base + path with the query items.
    QCoro::Task<QByteArray> service(QUrl base, QString path, QList<QPair<QString, QString>> query,
                                    CancellationToken cancellation = CancellationToken::none()) const;

    // Web search: at most six result blocks.
    QCoro::Task<QString> search(QString query, CancellationToken cancellation = CancellationToken::none()) const;
    static QString bingRSSResults(const QByteArray& feed);
    static QString searchResults(const QByteArray& page);
    static QSet<QUrl> resultURLs(const QString& results);

    // Weather summary of a place for days (kept in 1 to 7).
    QCoro::Task<QString> weather(QString location, qint64 days,
                                 CancellationToken cancellation = CancellationToken::none()) const;
    // Whether the weather lookup knows name as a city (its own key rule).
    static bool isCity(const QString& name);

    // The digest of one public page, following at most three redirects.
    QCoro::Task<QString> fetch(QString address, CancellationToken cancellation = CancellationToken::none()) const;
    // The address rules of a fetch; throws WorkspaceError.
    static QUrl publicURL(const QString& address);

private:
    QCoro::Task<QString> queryServices(QString query, CancellationToken cancellation) const;

    Endpoints m_endpoints;
    QNetworkAccessManager* m_session = nullptr;
    FetchNetwork* m_network = nullptr;
};
