/*
 * Gathers tool schemas from the registered families and runs a single call by name. The families
 * sit in a vector ordered by place, and lookups take the first match in it. invoke refuses
 * unoffered names, widens the admitted addresses in the scoped mode, passes the gate and then
 * hands over to the family.
 */
#include "tools/ToolDispatcher.h"

#include "base/Errors.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolHost.h"

#include <algorithm>

void ToolCall::check(ToolGate gate) const
{
    // The boundary comes first, so an ended run reports that rather than a closed switch.
    host.checkActionBoundary(context);
    const ToolSwitches switches =
        host.switches(request.useTools, request.useBrowser, request.turnTools, request.turnBrowser);
    if (!toolgate::passes(gate, switches))
        throw WorkspaceError(toolgate::refusal(gate));
}

ToolDispatcher::ToolDispatcher(ToolHost& host) : m_host(host) {}

ToolDispatcher::~ToolDispatcher() = default;

void ToolDispatcher::add(std::unique_ptr<ToolFamily> family)
{
    const ToolPlace place = family->place();
    // upper_bound places a family after those of equal place, so among equals the one added first
    // is asked first.
    const auto at = std::upper_bound(m_families.begin(), m_families.end(), place,
                                     [](ToolPlace p, const std::unique_ptr<ToolFamily>& f) { return p < f->place(); });
    m_families.insert(at, std::move(family));
}

ToolFamily* ToolDispatcher::familyFor(const QString& name) const
{
    for (const auto& family : m_families) {
        if (family->handles(name))
            return family.get();
    }
    return nullptr;
}

QList<QJsonObject> ToolDispatcher::toolDefinitions(const ToolListRequest& request) const
{
    QList<SlottedSchema> contributions;
    for (const auto& family : m_families)
        contributions.append(family->definitions(request));
    toolcatalogue::LiveState state;
    state.chromeManifestInstalled = m_host.chromeManifestInstalled();
    state.browserPluginConnected = m_host.browserPluginConnected();
    return toolcatalogue::build(contributions, request, state);
}

std::optional<QJsonObject> ToolDispatcher::gatewayForm(const QJsonObject& definition) const
{
    for (const auto& family : m_families)
        if (std::optional<QJsonObject> form = family->gatewayForm(definition))
            return form;
    return std::nullopt;
}

QCoro::Task<QString> ToolDispatcher::invoke(ToolRequest request, ToolTurn& turn, RunContext context)
{
    // A name the app knows is still refused if this request's list lacked it; the one exception is
    // save_text for the internal draft save.
    const bool offered =
        request.offered.contains(request.name) || (request.internalDraftSave && request.name == u"save_text");
    ToolFamily* family = offered ? familyFor(request.name) : nullptr;
    if (!family)
        throw WorkspaceError(unsupported);

    QSet<QUrl> admitted = request.admitted;
    QSet<QString> artifacts;
    if (request.mode == Access::scoped) {
        admitted.unite(turn.grants.searchResults);
        artifacts = m_host.scopedArtifacts(request.conversation);
    }
    // The call only refers to request and turn. The request is a by-value parameter and lives as
    // long as this coroutine; the turn must be kept alive by the caller.
    ToolCall call{request, turn, context, m_host, std::move(admitted), std::move(artifacts)};
    const ToolGate gate = family->gate(request.name);
    if (gate != ToolGate::none)
        call.check(gate);
    co_return co_await family->perform(call);
}
