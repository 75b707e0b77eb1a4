/*
 * Lists which services the app left empty, by member name. Of the ten members, projectInstructions
 * and complete are left out because they have defaults; the size check above unset() stops the
 * build when a member of another total size is added.
 */
#include "agent/AgentServices.h"

// A service added to the record is added to unset() too.
static_assert(sizeof(AgentServices) == 9 * sizeof(std::function<void()>) + sizeof(std::shared_ptr<WebLookupTools>));

QStringList AgentServices::unset() const
{
    QStringList names;
    const auto check = [&names](bool given, const char* name) {
        if (!given)
            names.append(QString::fromLatin1(name));
    };
    check(bool(identity), "identity");
    check(bool(environmentSnapshot), "environmentSnapshot");
    check(bool(mcpRelevant), "mcpRelevant");
    check(bool(mcpExposed), "mcpExposed");
    check(bool(lookup), "lookup");
    check(bool(imageContent), "imageContent");
    check(bool(isCity), "isCity");
    check(bool(stageTitle), "stageTitle");
    return names;
}
