/*
 * Checks which connection and model are in use, how that choice is stored and repaired, and how a
 * connection draft turns into a configuration. The fixture saves two connections in in-memory
 * stores, and the tests then change the connections or defaults behind the selection and look at
 * what it reports and writes. Async calls are run to their end with runBlocking, so each step sees
 * the finished result of the one before. The draft test needs no stores and works on values alone.
 */
#include "base/Async.h"
#include "QtPrinters.h"

#include "base/Json.h"
#include "platform/UserDefaults.h"
#include "provider/ConnectionDraft.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "support/InMemoryKeychain.h"

#include <gtest/gtest.h>

namespace {

APIConnection connection(const QString& name, const QString& baseURL, const QStringList& models)
{
    APIConnection c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.baseURL = baseURL;
    c.models = models;
    return c;
}

// Members are built in the order declared: connections refers to the two stores and selection
// refers to connections, so this order must stay.
struct Fixture {
    MemoryUserDefaults defaults;
    InMemoryKeychain keychain;
    Connections connections{defaults, keychain};
    ModelSelection selection{connections, defaults};
    APIConnection openAI = connection("OpenAI", "https://api.openai.com/v1", {"gpt-4o", "o1"});
    APIConnection relay = connection("Relay", "https://relay.example.com/v1", {"claude-opus-4"});

    Fixture()
    {
        // openAI is saved first, and the tests rely on a repaired choice landing on its first
        // model, gpt-4o.
        async::runBlocking(connections.save(openAI, std::nullopt));
        async::runBlocking(connections.save(relay, std::nullopt));
    }
};

TEST(ModelSelection, RefreshRepairsAVanishedChoice)
{
    Fixture f;
    f.selection.refreshChoice();
    ASSERT_TRUE(f.selection.choice());
    EXPECT_EQ(f.selection.choice()->model, "gpt-4o");
    EXPECT_EQ(f.defaults.string(ModelSelection::currentConnectionKey), json::idString(f.openAI.id));

    f.selection.use(ModelChoice{f.relay, "claude-opus-4"});
    APIConnection renamed = f.relay;
    renamed.name = "Relay 2";
    async::runBlocking(f.connections.save(renamed, std::nullopt));
    // Removing only the model key makes a write visible: the refresh must pick up the new name and
    // still leave this key absent.
    f.defaults.remove(ModelSelection::currentModelKey);
    f.selection.refreshChoice();
    EXPECT_EQ(f.selection.choice()->connection.name, "Relay 2");
    EXPECT_FALSE(f.defaults.contains(ModelSelection::currentModelKey));  // a plain refresh writes nothing

    // With the last setting false, the relay's one model can no longer be chosen, so the refresh
    // moves to openAI and this time stores the new model.
    renamed.modelSettings = QMap<QString, ConnectionModelSettings>{{"claude-opus-4", {"", "", false}}};
    async::runBlocking(f.connections.save(renamed, std::nullopt));
    f.selection.refreshChoice();
    EXPECT_EQ(f.selection.choice()->connection.id, f.openAI.id);
    EXPECT_EQ(f.defaults.string(ModelSelection::currentModelKey), "gpt-4o");

    async::runBlocking(f.connections.remove(f.openAI));
    async::runBlocking(f.connections.remove(renamed));
    f.selection.refreshChoice();
    EXPECT_FALSE(f.selection.choice());
}

TEST(ModelSelection, SmokeRunsDoNotWriteTheChoice)
{
    Fixture f;
    f.selection.setWritesDefaults(false);
    f.selection.use(ModelChoice{f.relay, "claude-opus-4"});
    EXPECT_TRUE(f.selection.choice());
    // The choice holds in memory for this run, but the defaults stay untouched.
    EXPECT_FALSE(f.defaults.contains(ModelSelection::currentConnectionKey));
}

TEST(ModelSelection, ReasoningControlsActOnTheEffectiveModel)
{
    Fixture f;
    f.selection.use(ModelChoice{f.openAI, "gpt-4o"});
    f.selection.setReasoningEffort(ReasoningEffort::high);  // gpt-4o takes no level
    EXPECT_EQ(f.selection.reasoningPreferences().effort, ReasoningEffort::automatic);
    f.selection.setFastMode(true);
    EXPECT_TRUE(f.selection.reasoningPreferences().fastMode);

    // The checks run both ways: gpt-4o has fast mode but no effort level, o1 the reverse, and a
    // setting the model lacks reads back as its default.
    f.selection.use(ModelChoice{f.openAI, "o1"});
    f.selection.setFastMode(true);  // o1 has no priority processing
    EXPECT_FALSE(f.selection.reasoningPreferences().fastMode);
    f.selection.setReasoningEffort(ReasoningEffort::high);
    EXPECT_EQ(f.selection.reasoningPreferences().effort, ReasoningEffort::high);

    // A role whose preferred model cannot be resolved leaves no effective model.
    f.selection.setRoleModelLookup([] { return ModelSelection::RolePreferredModel{}; });
    EXPECT_TRUE(f.selection.reasoningPreferences().isDefault());
    EXPECT_FALSE(f.selection.supportsFastMode());
    EXPECT_EQ(f.selection.fastModeDetail(), "请先选择模型。");
    const ModelChoice preferred{f.openAI, "gpt-4o"};
    f.selection.setRoleModelLookup([preferred] { return ModelSelection::RolePreferredModel{preferred}; });
    // The chosen model is still o1, which has no fast mode, so a true here can come only from the
    // role's preferred model.
    EXPECT_TRUE(f.selection.supportsFastMode());
}

TEST(ModelSelection, ReviewerKey)
{
    Fixture f;
    APIConnection ollama = connection("Ollama", "http://127.0.0.1:11434/v1", {"llama3"});
    APIConnection local = connection("Local", "http://127.0.0.1:8080/v1", {"x"});
    APIConnection keyed = connection("Keyed", "http://localhost:11434/v1", {"x"});
    // The key is saved with blanks and a newline around it and must come back trimmed.
    async::runBlocking(f.connections.save(keyed, QStringLiteral("  sk-local \n")));
    EXPECT_EQ(async::runBlocking(f.selection.reviewerKey(ollama)), QString(""));
    // This differs from the ollama connection in its port, and neither is saved; here nullopt is
    // expected, while port 11434 gives a value.
    EXPECT_EQ(async::runBlocking(f.selection.reviewerKey(local)), std::nullopt);
    EXPECT_EQ(async::runBlocking(f.selection.reviewerKey(keyed)), QString("sk-local"));
    EXPECT_EQ(async::runBlocking(f.selection.reviewerKey(connection("Engine", "tamsel-cli://codex", {}))), QString(""));
}

TEST(ConnectionDraft, ModelListAndPriorityHost)
{
    ConnectionDraft draft;
    // Full-width commas, plain commas and newlines all separate; names are trimmed, and the second
    // "a" is dropped while the first keeps its place.
    draft.models = QStringLiteral("a，b, a\n  c");
    EXPECT_EQ(draft.modelIDs(), (QStringList{"a", "b", "c"}));
    draft.models = QStringLiteral(" , ,\n ");
    EXPECT_TRUE(draft.modelIDs().isEmpty());

    APIConnection gateway = connection("G", "https://relay.example.com/v1", {"m1", "m2"});
    gateway.gatewaySupportsPriority = true;
    gateway.reportsKeyQuota = false;
    const ConnectionDraft start(gateway, "sk");
    EXPECT_EQ(start.models, "m1, m2");
    ConnectionDraft edited = start;
    EXPECT_EQ(edited, start);
    // The priority flag belongs to the host it was set for, so another host drops it; the
    // upper-case spelling below is the same host and keeps it.
    edited.url = "https://other.example.com/v1";
    EXPECT_FALSE(edited.gatewayPriority());
    EXPECT_FALSE(edited.configuration().gatewaySupportsPriority.has_value());
    edited.url = "https://RELAY.example.com/v1";
    EXPECT_TRUE(edited.configuration().gatewaySupportsPriority.value_or(false));
    EXPECT_FALSE(edited.configuration().toJson().contains("reportsKeyQuota"));
    edited = start;
    edited.key = "sk-2";
    // The key alone makes two drafts differ, even when the connection fields are equal.
    EXPECT_NE(edited, start);
}

}  // namespace
