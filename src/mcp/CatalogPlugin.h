#pragma once

#include "mcp/MCPServer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The origins ("https://host") the catalog's endpoints and pages live on.
// The app uses published(); tests may put others in their place.
struct CatalogHosts {
    QString gmail;
    QString calendar;
    QString github;
    QString outlook;
    QString slack;
    QString contacts;
    QString learn;
    QString docs;
    QString sheets;
    QString slides;
    QString tasks;
    QString googleDevelopers;  // setup guides of Google
    QString githubPages;       // GitHub's repository pages
    QString slackDocs;
    QString microsoftLearn;    // Microsoft's reference pages

    static CatalogHosts published();
    static const CatalogHosts& current();
    // Replaces the hosts and rebuilds CatalogPlugin::all() on its next read.
    static void setCurrent(const CatalogHosts& hosts);
};

// One plugin the customization desk can connect.
struct CatalogPlugin {
    enum class Authorization { googleToken, githubToken, slackToken, outlookToken, driveAccount, localBrowser, chromeTab, none };

    QString id;
    QString name;
    QString summary;
    Authorization authorization = Authorization::none;
    std::optional<QUrl> endpoint;
    std::optional<QUrl> documentation;
    QString section;

    bool operator==(const CatalogPlugin&) const = default;

    // The settings key of the optional Outlook tenant (a UUID).
    static inline const QString outlookTenantKey = QStringLiteral("Tamsel.plugins.outlookTenant");

    // The fourteen plugins, built on first read from the current hosts and the
    // tenant in the standard settings.
    static const QList<CatalogPlugin>& all();
    static QList<CatalogPlugin> catalog(const CatalogHosts& hosts, const std::optional<QString>& outlookTenant);
    static QUrl outlookEndpoint(const CatalogHosts& hosts, const std::optional<QString>& tenant);

    // The setup pages the catalog's GitHub and Drive entries link to.
    static QUrl githubSetup(const CatalogHosts& hosts = CatalogHosts::current());
    static QUrl driveSetup(const CatalogHosts& hosts = CatalogHosts::current());

    // The catalog plugin the server was installed from: equal endpoint, first in order.
    static std::optional<CatalogPlugin> forServer(const MCPServer& server);
    static std::optional<CatalogPlugin> find(const QString& id);

    // Every whitespace-separated piece of the query is contained, case-insensitively,
    // in one of the texts; a blank query matches.
    static bool matches(const QString& query, const QStringList& texts);
    bool matches(const QString& query) const;

    // The plugin a chat text asks to connect ("帮我连接 Slack", "connect to GitHub"), by id, name or alias.
    static std::optional<CatalogPlugin> connectionRequest(const QString& text);
};
