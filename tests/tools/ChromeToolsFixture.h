#pragma once

#include "ToolTestSupport.h"
#include "web/FetchNetwork.h"
#include "web/PublicAddress.h"

// What the Chrome tool fixtures share: a network of two named sites and the
// request of a turn with the browser.
namespace tooltest {

// Resolves a.example to a public address, router.example to a private one, an
// address literal to itself; nothing else.
class SitesNetwork : public FetchNetwork {
public:
    QCoro::Task<QStringList> resolve(QString host) override
    {
        if (host == u"a.example.")
            co_return QStringList{QStringLiteral("93.184.216.34")};
        if (host == u"router.example.")
            co_return QStringList{QStringLiteral("192.168.1.1")};
        if (publicaddress::isPublic(host).has_value())
            co_return QStringList{host};
        throw WorkspaceError(QStringLiteral("无法解析网页域名。"));
    }
    QCoro::Task<QSet<QString>> ownAddresses() override { co_return QSet<QString>{}; }
};

// The request a turn with the browser makes: offered everything the
// dispatcher lists with the browser's tools.
inline ToolRequest withBrowser(ToolRequest r, ToolDispatcher& dispatcher)
{
    r.useBrowser = true;
    ToolListRequest list;
    list.includeBrowser = true;
    r.offered = toolcatalogue::names(dispatcher.toolDefinitions(list));
    return r;
}

}  // namespace tooltest
