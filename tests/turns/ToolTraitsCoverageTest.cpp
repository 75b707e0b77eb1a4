// Every tool a family of the app's stack offers or handles has a row in the
// tool traits, so labels, progress texts and kinds never silently fall back.
#include "TurnScenario.h"
#include "web/FakeBrowserPage.h"

#include "desktop/DesktopToolFamilies.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "tools/ChromeTabTools.h"
#include "tools/DriveSearchFamily.h"
#include "tools/InAppBrowserTools.h"
#include "tools/PluginConnectionFamily.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolSchemas.h"
#include "tools/WebLookupToolFamily.h"
#include "trace/ToolTraits.h"
#include "turns/save/SaveToolFamily.h"
#include "web/ChromeTabPlugin.h"
#include "web/FastWebLookup.h"

namespace {

using namespace turntest;

class ToolTraitsCoverageTest : public TurnScenario {
protected:
    FakeBrowser browser;
    std::unique_ptr<DriveLibraryAccount> drive;
    std::unique_ptr<MCPTools> mcp;
    std::vector<ToolFamily*> families;

    void SetUp() override
    {
        TurnScenario::SetUp();
        drive = std::make_unique<DriveLibraryAccount>(keychain, home.defaults(), DriveHosts::google());
        mcp = std::make_unique<MCPTools>(home.defaults(), keychain);
        ModelFileSaver::Services save;
        save.officeFile = [](const OutputContent&) { return QByteArray(); };

        ToolDispatcher& dispatcher = runtime->dispatcher();
        add(std::make_unique<WebLookupToolFamily>());
        add(std::make_unique<InAppBrowserTools>(browser.browser));
        add(std::make_unique<ChromeTabTools>(std::make_shared<ChromeTabPlugin>(ChromeTabPlugin::Setup{})));
        add(std::make_unique<DriveSearchFamily>(DriveChatPlugin(*drive, home.defaults())));
        add(std::make_unique<PluginConnectionFamily>(*mcp));
        add(std::make_unique<SaveToolFamily>(runtime->host(), std::move(save)));
        add(std::make_unique<DesktopToolFamily>(DesktopToolServices{}));
        add(std::make_unique<WindowTextToolFamily>(DesktopToolServices{}));
        for (const QString& name : {QStringLiteral("read_text_file"), QStringLiteral("run_command"),
                                    QStringLiteral("git_status")})
            families.push_back(dispatcher.familyFor(name));
    }

    void add(std::unique_ptr<ToolFamily> family)
    {
        families.push_back(family.get());
        runtime->dispatcher().add(std::move(family));
    }

    // The names the families offer with every switch on, and those they offer only while connected.
    QStringList offeredNames() const
    {
        ToolListRequest request;
        request.includeBrowser = true;
        request.includeDesktop = true;
        request.includeMCP = true;
        request.directory = home.path();
        QStringList names;
        for (const ToolFamily* family : families) {
            for (const SlottedSchema& schema : family->definitions(request))
                names.append(toolschemas::functionName(schema.second));
        }
        for (const QJsonObject& schema : FastWebLookup::definitions())
            names.append(toolschemas::functionName(schema));
        names.append(toolschemas::functionName(DriveChatPlugin::definition()));
        return names;
    }
};

TEST_F(ToolTraitsCoverageTest, EveryHandledNameHasARow)
{
    for (const ToolFamily* family : families)
        ASSERT_NE(family, nullptr);
    const QStringList names = offeredNames();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NE(runtime->dispatcher().familyFor(name), nullptr);
        EXPECT_NE(tooltraits::find(name), nullptr);
    }
}

}  // namespace
