// The tool lists sent with a request: byte-exact against golden files, the
// reduced lists of artifact-only turns, and the switches and live flags.
#include "ToolTestSupport.h"

#include "base/Json.h"
#include "projects/ProjectToolCalls.h"
#include "tools/ToolSchemas.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tooltest;

namespace {

// A family whose schemas sit at given slots and whose calls only count.
class StubFamily : public ToolFamily {
public:
    // The place applies to the whole family, but each schema carries its own slot. That is how the
    // project family below can spread its tools over two parts of the list.
    StubFamily(ToolPlace place, QList<SlottedSchema> schemas, ToolGate gate = ToolGate::none)
        : m_place(place), m_schemas(std::move(schemas)), m_gate(gate)
    {
    }
    ToolPlace place() const override { return m_place; }
    // The names are read from the schemas, so what the stub lists and what it handles cannot drift
    // apart.
    bool handles(const QString& name) const override
    {
        for (const auto& entry : m_schemas) {
            if (toolschemas::functionName(entry.second) == name)
                return true;
        }
        return false;
    }
    ToolGate gate(const QString&) const override { return m_gate; }
    // Ignores the request and returns everything. Tools that disappear from a list in these tests
    // were therefore filtered by the code around the family.
    QList<SlottedSchema> definitions(const ToolListRequest&) const override { return m_schemas; }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        ++*calls;
        co_return QStringLiteral("ran ") + call.name();
    }
    // Held by shared pointer so that a copy stays readable after the family has been moved into
    // the dispatcher.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

private:
    ToolPlace m_place;
    QList<SlottedSchema> m_schemas;
    ToolGate m_gate;
};

// Pairs each schema with the same slot and keeps the given order.
QList<SlottedSchema> at(ToolSlot slot, const QList<QJsonObject>& schemas)
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : schemas)
        list.append({slot, schema});
    return list;
}

// `QJsonObject` keeps its keys sorted, so the bytes do not depend on the order in which a schema
// was filled in. The order of the tools does count, because the array preserves it.
QByteArray serialised(const QList<QJsonObject>& tools)
{
    QJsonArray array;
    for (const QJsonObject& tool : tools)
        array.append(tool);
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Setting the environment variable rewrites the golden file from the current output and then
// compares it with itself. Such a run passes whatever the tools look like, so the changed file has
// to be read before it is kept.
void expectGolden(const QList<QJsonObject>& tools, const QString& name)
{
    // The data path is joined to the slash at compile time, so the macro has to expand to a string
    // literal.
    const QString path = QStringLiteral(TAMSEL_TEST_DATA "/") + name;
    const QByteArray bytes = serialised(tools);
    if (qEnvironmentVariableIsSet("TAMSEL_UPDATE_GOLDEN"))
        writeFile(path, bytes);
    EXPECT_EQ(bytes, readFile(path)) << name.toStdString();
}

// Keeps list order, which lets tests compare a whole list as one comma-joined string.
QStringList namesOf(const QList<QJsonObject>& tools)
{
    QStringList names;
    for (const QJsonObject& tool : tools)
        names.append(toolschemas::functionName(tool));
    return names;
}

class ToolCatalogueTest : public ToolFixture {
protected:
    // Takes the id from the caller instead of creating a random one, because a golden comparison
    // needs the same bytes in each run. The command is just returned; storing it in the history is
    // up to the caller.
    SavedProjectCommand saved(const QString& id, const QString& directory, const QString& title)
    {
        SavedProjectCommand command;
        command.id = QUuid(id);
        command.directory = StoredUrl::fromLocalPath(directory, true);
        command.title = title;
        command.command = QStringLiteral("true");
        return command;
    }

    // The families of the frame's own schemas, and the project family, as later issues register them.
    void registerEveryFamily()
    {
        // Each `add` hands ownership to the dispatcher. The order here is not the list order:
        // `connect_plugin` is registered ahead of the project family and still comes last in the
        // list expected below.
        dispatcher->add(std::make_unique<StubFamily>(ToolPlace::artifactSaves, at(ToolSlot::artifactSaves, toolschemas::artifactSaves())));
        dispatcher->add(std::make_unique<StubFamily>(ToolPlace::chromeTabs, at(ToolSlot::chromeTabs, toolschemas::chromeTabs()), ToolGate::chrome));
        dispatcher->add(std::make_unique<StubFamily>(ToolPlace::inAppBrowser, at(ToolSlot::inAppBrowser, toolschemas::inAppBrowser()), ToolGate::browser));
        dispatcher->add(std::make_unique<StubFamily>(ToolPlace::pluginConnection, at(ToolSlot::pluginConnection, {toolschemas::connectPlugin()})));
        QList<SlottedSchema> project;
        for (const QJsonValue& schema : ProjectToolCalls::definitions()) {
            const QString name = toolschemas::functionName(schema.toObject());
            // These two tools remain listed without a folder. The other project tools go to the
            // actions slot, which is absent from the no-folder list in the order test.
            const bool inspection = name == u"inspect_project" || name == u"search_project_text";
            project.append({inspection ? ToolSlot::projectInspection : ToolSlot::projectActions, schema.toObject()});
        }
        dispatcher->add(std::make_unique<StubFamily>(ToolPlace::project, project));
    }
};

// The include switches and both live flags are on and no directory is set, so the registered
// families and the missing folder are what shape this list.
TEST_F(ToolCatalogueTest, RegisteredFamiliesWithoutAFolder)
{
    ToolListRequest request;
    request.includeBrowser = true;
    request.includeDesktop = true;
    request.includeMCP = true;
    manifest = true;
    browserConnected = true;
    expectGolden(dispatcher->toolDefinitions(request), QStringLiteral("registered_no_folder.json"));
}

TEST_F(ToolCatalogueTest, SavedCommandsOfTheBoundFolderOnly)
{
    // Another sibling that shares the folder's prefix. It is not created on disk, as it serves
    // just as a stored location to compare.
    const QString other = folder + QStringLiteral("-other");
    // The foreign command sits between the two matching ones, so the filter has to skip it and
    // carry on, keeping the order of the rest.
    workspace->modifyHistory([&](History& history) {
        history.projectCommands = QList<SavedProjectCommand>{
            saved(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"), folder, QStringLiteral("开发服务")),
            saved(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000002}"), other, QStringLiteral("别处")),
            saved(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000003}"), folder, QStringLiteral("单元测试")),
        };
    });
    ToolListRequest request;
    // `folder` is temporary, so a fixed path is used to keep the golden list the same from run to
    // run.
    request.directory = QStringLiteral("/fixed/project");
    workspace->modifyHistory([&](History& history) {
        // Moves the two commands of `folder` to the fixed path. The middle one does not match the
        // comparison, keeps its own folder and must stay out of the list.
        for (SavedProjectCommand& command : *history.projectCommands) {
            if (command.directory == StoredUrl::fromLocalPath(folder, true))
                command.directory = StoredUrl::fromLocalPath(*request.directory, true);
        }
    });
    const QList<QJsonObject> tools = dispatcher->toolDefinitions(request);
    expectGolden(tools, QStringLiteral("registered_folder.json"));

    // A folder bound but none of its own: the terminal stays, the saved-command tool goes.
    request.directory = QStringLiteral("/fixed/elsewhere");
    const QStringList names = namesOf(dispatcher->toolDefinitions(request));
    EXPECT_TRUE(names.contains(QStringLiteral("read_terminal_output")));
    EXPECT_FALSE(names.contains(QStringLiteral("run_saved_project_command")));
}

TEST_F(ToolCatalogueTest, EveryFamilyInTheFixedOrder)
{
    registerEveryFamily();
    manifest = true;
    browserConnected = true;
    ToolListRequest request;
    request.includeBrowser = true;
    request.directory = QStringLiteral("/fixed/project");
    expectGolden(dispatcher->toolDefinitions(request), QStringLiteral("every_family_folder.json"));

    // Every switch off and no folder: saves, folder, project inspection, shell, files, plugins.
    const QStringList off = namesOf(dispatcher->toolDefinitions(ToolListRequest{}));
    // One string comparison checks order, presence and absence together. The manifest and the
    // plugin connection are still on from above, so it is the request's browser switch that hides
    // the browser tools.
    EXPECT_EQ(off.join(u','),
              QStringLiteral("save_workbook,save_document,save_text,bind_project_directory,inspect_project,"
                             "search_project_text,run_command,manage_background_command,create_directory,"
                             "list_directory,read_text_file,read_multiple_files,edit_text_file,write_text_file,"
                             "copy_item,move_item,trash_item,connect_plugin"));
}

TEST_F(ToolCatalogueTest, BrowserSlotsFollowTheSwitchTheManifestAndThePlugin)
{
    registerEveryFamily();
    // Read across the rows, Chrome tools need the switch and the manifest, and in-app tools need
    // the switch and the plugin. The second row, with switch on, manifest missing and plugin
    // connected, gives no `chrome_read` but does give `open_page`.
    struct Row {
        const char* name;
        bool includeBrowser;
        bool manifest;
        bool plugin;
        bool chrome;
        bool inApp;
    };
    const Row rows[] = {
        {"browser off hides both", false, true, true, false, false},
        {"manifest missing, plugin connected", true, false, true, false, true},
        {"manifest present, plugin off", true, true, false, true, false},
        {"both", true, true, true, true, true},
    };
    for (const Row& row : rows) {
        // Assigns the fixture's live flags, not the row's fields. The families are registered once
        // for all rows, so the flags must be looked up again for each list.
        manifest = row.manifest;
        browserConnected = row.plugin;
        ToolListRequest request;
        request.includeBrowser = row.includeBrowser;
        const QStringList names = namesOf(dispatcher->toolDefinitions(request));
        EXPECT_EQ(names.contains(QStringLiteral("chrome_read")), row.chrome) << row.name;
        EXPECT_EQ(names.contains(QStringLiteral("open_page")), row.inApp) << row.name;
        if (row.inApp && !row.chrome) {
            // The three save tools fill positions 0 to 2, so the first in-app tool lands at 3. The
            // position is checked just when the Chrome tools are absent.
            EXPECT_EQ(names.at(3), QStringLiteral("wait_for_browser_login")) << row.name;
        }
    }
}

TEST_F(ToolCatalogueTest, ReducedListsOfArtifactOnlyTurns)
{
    registerEveryFamily();
    struct Row {
        const char* name;
        bool folder;
        bool rename;
        const char* expected;
    };
    // Permission to rename has no effect by itself: `move_item` needs a folder as well, and so
    // does `edit_text_file`. That is why the first two rows expect the same list.
    const Row rows[] = {
        {"no folder", false, false, "save_text,write_text_file"},
        {"no folder, renaming allowed", false, true, "save_text,write_text_file"},
        {"folder", true, false, "save_text,edit_text_file,write_text_file"},
        {"folder and renaming", true, true, "save_text,edit_text_file,write_text_file,move_item"},
    };
    for (const Row& row : rows) {
        ToolListRequest request;
        request.standaloneArtifact = true;
        request.allowArtifactRename = row.rename;
        // Turned on to show that an artifact-only turn leaves these groups out even when they are
        // requested.
        request.includeBrowser = true;
        request.includeDesktop = true;
        request.includeMCP = true;
        if (row.folder)
            request.directory = folder;
        EXPECT_EQ(namesOf(dispatcher->toolDefinitions(request)).join(u','), QString::fromLatin1(row.expected)) << row.name;
    }
    // The rows compared names alone; this fixes the complete schemas of the longest reduced list.
    ToolListRequest request;
    request.standaloneArtifact = true;
    request.allowArtifactRename = true;
    request.directory = folder;
    expectGolden(dispatcher->toolDefinitions(request), QStringLiteral("reduced_folder_rename.json"));
}

TEST_F(ToolCatalogueTest, OnlyRegisteredFamiliesAreOffered)
{
    // Without the artifact family an artifact-only turn gets the file tools alone.
    ToolListRequest reduced;
    reduced.standaloneArtifact = true;
    EXPECT_EQ(namesOf(dispatcher->toolDefinitions(reduced)), QStringList{QStringLiteral("write_text_file")});

    ToolListRequest request;
    request.includeBrowser = true;
    request.includeDesktop = true;
    request.includeMCP = true;
    request.directory = folder;
    // With the switches, the flags and a folder all in place, the names below can be missing for
    // one reason: no family for them was registered.
    manifest = true;
    browserConnected = true;
    const QSet<QString> names = toolcatalogue::names(dispatcher->toolDefinitions(request));
    for (const char* absent : {"save_text", "chrome_read", "open_page", "inspect_project", "git_status", "connect_plugin"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(absent))) << absent;
}

TEST_F(ToolCatalogueTest, EverySchemaHasClosedParametersAndARequiredArray)
{
    registerEveryFamily();
    QList<QJsonObject> all = toolschemas::artifactSaves();
    all.append(toolschemas::chromeTabs());
    all.append(toolschemas::inAppBrowser());
    // The saved-command schema is built from a list of commands, so it is given one made-up entry.
    all.append({toolschemas::bindProjectDirectory(), toolschemas::readTerminalOutput(), toolschemas::connectPlugin(),
                toolschemas::runSavedProjectCommand({{QStringLiteral("A"), QStringLiteral("a")}})});
    for (const QJsonObject& tool : all) {
        // A missing key yields an empty object here, so a malformed schema shows up as a failed
        // expectation and not as a crash.
        const QJsonObject parameters = tool.value(QStringLiteral("function")).toObject().value(QStringLiteral("parameters")).toObject();
        // In JSON Schema this forbids arguments beyond those the tool declares. A missing key
        // fails too, as an undefined value does not equal false.
        EXPECT_EQ(parameters.value(QStringLiteral("additionalProperties")), QJsonValue(false)) << toolschemas::functionName(tool).toStdString();
        // An empty array passes; what matters is that the key is there even for tools without
        // mandatory arguments.
        EXPECT_TRUE(parameters.value(QStringLiteral("required")).isArray()) << toolschemas::functionName(tool).toStdString();
    }
}

}  // namespace
