/*
 * Turns the schemas contributed by all families into the tool list of one request. build either
 * picks the few file tools of an artifact-only turn by name, or filters the schemas with offers
 * and sorts them by slot. names reads the function names back out of such a list.
 */
#include "tools/ToolCatalogue.h"

#include "tools/ToolSchemas.h"

#include <algorithm>

namespace toolcatalogue {

bool offers(ToolSlot slot, const ToolListRequest& request, const LiveState& state)
{
    switch (slot) {
    case ToolSlot::chromeTabs:
        return request.includeBrowser && state.chromeManifestInstalled;
    case ToolSlot::inAppBrowser:
        return request.includeBrowser && state.browserPluginConnected;
    case ToolSlot::terminal:
    case ToolSlot::savedCommands:
    case ToolSlot::projectActions:
        return request.directory.has_value();
    case ToolSlot::desktop:
    case ToolSlot::windowText:
        return request.includeDesktop;
    case ToolSlot::mcp:
        return request.includeMCP;
    case ToolSlot::artifactSaves:
    case ToolSlot::workingFolder:
    case ToolSlot::projectInspection:
    case ToolSlot::shell:
    case ToolSlot::localFiles:
    case ToolSlot::driveSearch:
    case ToolSlot::pluginConnection:
        return true;
    }
    // The switch has no default, so a compiler can warn about a new slot without a case; until it
    // gets one, it is not offered.
    return false;
}

namespace {

// The conditions build on each other: without a folder only write_text_file passes, with one also
// edit_text_file, and move_item needs renaming as well.
bool passesReduced(const QString& name, const ToolListRequest& request)
{
    if (name == u"write_text_file")
        return true;
    if (!request.directory)
        return false;
    if (name == u"edit_text_file")
        return true;
    if (!request.allowArtifactRename)
        return false;
    return name == u"move_item";
}

}  // namespace

QList<QJsonObject> build(const QList<SlottedSchema>& contributions, const ToolListRequest& request,
                         const LiveState& state)
{
    QList<QJsonObject> list;
    // Two passes put save_text first wherever its family stands; offers is not consulted here.
    if (request.standaloneArtifact) {
        for (const auto& [slot, schema] : contributions) {
            if (slot == ToolSlot::artifactSaves && toolschemas::functionName(schema) == u"save_text")
                list.append(schema);
        }
        for (const auto& [slot, schema] : contributions) {
            if (slot == ToolSlot::localFiles && passesReduced(toolschemas::functionName(schema), request))
                list.append(schema);
        }
        return list;
    }
    QList<SlottedSchema> ordered;
    for (const SlottedSchema& entry : contributions) {
        if (offers(entry.first, request, state))
            ordered.append(entry);
    }
    // The order in which ToolSlot declares its values is the order of the list. The sort must be
    // stable so that schemas of one slot keep their contributed order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SlottedSchema& a, const SlottedSchema& b) { return a.first < b.first; });
    for (const SlottedSchema& entry : ordered)
        list.append(entry.second);
    return list;
}

QSet<QString> names(const QList<QJsonObject>& tools)
{
    QSet<QString> result;
    for (const QJsonObject& tool : tools) {
        const QString name = toolschemas::functionName(tool);
        // Schemas without a function name are skipped, so an empty name never counts as offered.
        if (!name.isEmpty())
            result.insert(name);
    }
    return result;
}

}  // namespace toolcatalogue
