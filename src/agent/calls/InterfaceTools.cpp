#include "agent/calls/InterfaceTools.h"

#include "projects/ProjectAction.h"
#include "trace/ToolTraits.h"

namespace interfacetools {

const QSet<QString>& inAppBrowserTools()
{
    return tooltraits::names(tooltraits::Kind::inAppBrowser);
}

const QSet<QString>& desktopTools()
{
    return tooltraits::names(tooltraits::Kind::desktop);
}

const QSet<QString>& interfaceTools()
{
    return tooltraits::names(tooltraits::Kind::interface);
}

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
