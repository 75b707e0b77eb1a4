/*
 * Answers questions about a tool by its name alone: five of the checks look up a kind in the tool
 * traits, and the project check asks whether the name parses as a project action. No list is kept
 * here, so membership changes where those lookups are defined.
 */
#include "agent/calls/InterfaceTools.h"

#include "projects/ProjectAction.h"
#include "trace/ToolTraits.h"

namespace interfacetools {

bool isInterfaceTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::interface);
}

bool isChromeTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::chrome);
}

bool isLoopGuardFailureTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::loopGuardFailure);
}

bool isReadTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::readLike);
}

bool isProjectAction(const QString& name)
{
    return projectaction::fromRawValue(name).has_value();
}

bool isWebLookupTool(const QString& name)
{
    return tooltraits::is(name, tooltraits::Kind::webLookup);
}

}  // namespace interfacetools
