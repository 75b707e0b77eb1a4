/*
 * Checks the editing rules behind the connection settings without any widgets. The first tests
 * call the draft functions directly on a ConnectionDraft, covering address changes, the model list
 * and the gateway priority; one looks at the presets. The later ones go through CredentialEdits,
 * which holds a draft, decides what happens to the key and commits to a Connections store with an
 * in-memory keychain. Drafts are handled as copies: a test takes draft(), changes it and gives it
 * back with setDraft().
 */
#include "base/Async.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "ui/settings/ConnectionDraftEdits.h"
#include "ui/settings/ConnectionPresets.h"
#include "ui/settings/CredentialEdits.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Fills every field that a change of origin should clear, so that a field left behind is noticed.
ConnectionDraft filled(const QString& url)
{
    ConnectionDraft draft;
    draft.url = url;
    draft.key = QStringLiteral("sk-1");
    draft.keyQuota = true;
    draft.anthropicWorkspaceID = QStringLiteral("wrkspc_1");
    // Has to follow the url assignment, since host() is derived from it.
    draft.priorityHost = draft.host();
    return draft;
}

struct AddressRow {
    const char* name;
    QString from;
    QString to;
    bool newOrigin;
    friend void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }
};

class ChangeAddress : public testing::TestWithParam<AddressRow> {};

// One flag drives all the checks: a new origin empties key and workspace and drops quota and
// priority, the same origin keeps all four. The url itself is replaced either way.
TEST_P(ChangeAddress, ClearsCredentialsOnlyForAnotherOrigin)
{
    ConnectionDraft draft = filled(GetParam().from);
    EXPECT_EQ(draftedits::changeAddress(draft, GetParam().to), GetParam().newOrigin);
    EXPECT_EQ(draft.url, GetParam().to);
    EXPECT_EQ(draft.key.isEmpty(), GetParam().newOrigin);
    EXPECT_EQ(draft.keyQuota, !GetParam().newOrigin);
    EXPECT_EQ(draft.anthropicWorkspaceID.isEmpty(), GetParam().newOrigin);
    EXPECT_EQ(draft.priorityHost.has_value(), !GetParam().newOrigin);
}

// Path and letter case of the host do not make a new origin, but scheme and host do. An explicit
// :443 counts as a change too, even though it is the default port of https, so the written port is
// what is compared.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChangeAddress,
    testing::Values(AddressRow{"OtherPathHostCase", "https://relay.example/v1", "https://RELAY.example/v2", false},
                    AddressRow{"OtherHost", "https://relay.example/v1", "https://other.example/v1", true},
                    AddressRow{"OtherScheme", "https://localhost/v1", "http://localhost/v1", true},
                    AddressRow{"ExplicitPort", "https://relay.example/v1", "https://relay.example:443/v1", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DraftEdits, UpdateModelAddsRenamesAndRefuses)
{
    ConnectionDraft draft;
    // Mixes a newline, a full-width comma and a duplicate: the list reads as a and b.
    draft.models = QStringLiteral("a\nb，a");
    EXPECT_FALSE(draftedits::updateModel(draft, std::nullopt, QStringLiteral("b"), {}));
    // A name containing a separator would fall apart into two models when the text is read again,
    // so it is refused.
    EXPECT_FALSE(draftedits::updateModel(draft, std::nullopt, QStringLiteral("x,y"), {}));
    EXPECT_FALSE(draftedits::updateModel(draft, std::nullopt, QStringLiteral("x，y"), {}));
    EXPECT_FALSE(draftedits::updateModel(draft, std::nullopt, QStringLiteral("x\ny"), {}));
    EXPECT_FALSE(draftedits::updateModel(draft, QStringLiteral("gone"), QStringLiteral("z"), {}));
    // Refused edits leave the text exactly as typed, without tidying separators or duplicates.
    EXPECT_EQ(draft.models, QStringLiteral("a\nb，a"));
    EXPECT_TRUE(draftedits::updateModel(draft, std::nullopt, QStringLiteral("  B c "), {}));
    // A successful edit rewrites the whole list: the duplicate a is gone, the separators are
    // uniform and the new name is trimmed. The space inside "B c" stays, and its capital letter
    // does no harm.
    EXPECT_EQ(draft.models, QStringLiteral("a, b, B c"));

    // Keeping the name is allowed and just stores the settings. The rename that follows must carry
    // them to a2 and leave no entry under a.
    EXPECT_TRUE(draftedits::updateModel(draft, QStringLiteral("a"), QStringLiteral("a"), {QStringLiteral("Alias"), {}, true}));
    EXPECT_TRUE(draftedits::updateModel(draft, QStringLiteral("a"), QStringLiteral("a2"), {QStringLiteral("Alias"), {}, true}));
    EXPECT_EQ(draft.models, QStringLiteral("a2, b, B c"));
    EXPECT_FALSE(draft.modelSettings.contains(QStringLiteral("a")));
    EXPECT_EQ(draft.modelSettings.value(QStringLiteral("a2")).alias, QStringLiteral("Alias"));
    // Settings equal to the defaults remove the entry instead of storing an empty one.
    EXPECT_TRUE(draftedits::updateModel(draft, QStringLiteral("a2"), QStringLiteral("a2"), {}));
    EXPECT_TRUE(draft.modelSettings.isEmpty());
}

TEST(DraftEdits, GatewayPriorityFollowsTheHost)
{
    ConnectionDraft draft;
    draft.url = QStringLiteral("not a url");
    // Without a valid host there is nothing to tie the priority to, so switching it on has no
    // effect.
    draftedits::setGatewayPriority(draft, true);
    EXPECT_FALSE(draft.gatewayPriority());
    draft.url = QStringLiteral("https://relay.example/v1");
    draftedits::setGatewayPriority(draft, true);
    EXPECT_TRUE(draft.gatewayPriority());
    // The url is assigned directly, so the remembered host is still relay.example. Priority reads
    // as off because that no longer matches the draft's host.
    draft.url = QStringLiteral("https://other.example/v1");
    EXPECT_FALSE(draft.gatewayPriority());
}

TEST(ConnectionPresets, FourteenInOrder)
{
    const auto& presets = connectionpresets::displayPresets();
    ASSERT_EQ(presets.size(), 14);
    EXPECT_EQ(presets.first().name, QStringLiteral("OpenAI"));
    EXPECT_EQ(presets.last().url, QStringLiteral("http://127.0.0.1:11434/v1"));
    EXPECT_TRUE(connectionpresets::isPresetName(QStringLiteral("智谱 GLM")));
    for (const auto& preset : presets)
        EXPECT_FALSE(preset.url.endsWith(QLatin1Char('/'))) << preset.name.toStdString();
}

// The order of the members matters: connections is built from home and keychain, so it must come
// after them, and it is destroyed before them.
struct Store {
    TempHome home;
    InMemoryKeychain keychain;
    Connections connections{home.defaults(), keychain};
};

// Three results are told apart: nullopt means there is no key to write, an empty string replaces
// the stored key with nothing, and any other text is the new key.
TEST(CredentialEdits, KeyToSaveCases)
{
    ConnectionDraft base = filled(QStringLiteral("https://relay.example/v1"));
    {
        CredentialEdits edits(base, true);
        EXPECT_FALSE(edits.keyToSave(false).has_value());
    }
    {
        CredentialEdits edits(base, true);
        // Moving to another origin gives up the stored key, so it is not carried over to a
        // different host.
        edits.changeAddress(QStringLiteral("https://other.example/v1"));
        EXPECT_FALSE(edits.usesStoredKey());
        EXPECT_EQ(edits.keyToSave(false), std::optional<QString>(QString()));
        EXPECT_FALSE(edits.keyToSave(true).has_value());
    }
    {
        CredentialEdits edits(base, false);
        EXPECT_FALSE(edits.keyToSave(false).has_value());  // same key for the same URL
        ConnectionDraft typed = edits.draft();
        // Whitespace around a typed key is cut off, so " sk-2\n" is saved as "sk-2".
        typed.key = QStringLiteral(" sk-2\n");
        edits.setDraft(typed);
        EXPECT_EQ(edits.keyToSave(false), std::optional<QString>(QStringLiteral("sk-2")));
    }
}

TEST(CredentialEdits, CommitNamesSavesAndKeepsStoredModels)
{
    Store store;
    ConnectionDraft fresh;
    CredentialEdits edits(fresh, false);
    ConnectionDraft typed = edits.draft();
    typed.key = QStringLiteral("sk-new");
    typed.models = QStringLiteral("m1");
    edits.setDraft(typed);
    edits.changeAddress(QStringLiteral("https://relay.example/v1"));
    // Takes a fresh copy, because the earlier one still has the empty url and would put it back.
    // The key is typed again since a change of origin clears it.
    typed = edits.draft();
    typed.key = QStringLiteral("sk-new");
    edits.setDraft(typed);
    const APIConnection saved = async::runBlocking(edits.commit(store.connections, true));
    // The name was left empty, so the commit fills it from the host, in the saved record and in
    // the draft alike.
    EXPECT_EQ(saved.name, QStringLiteral("relay.example"));
    EXPECT_EQ(edits.draft().name, QStringLiteral("relay.example"));
    EXPECT_TRUE(edits.usesStoredKey());
    // After the commit the key lives in the store alone. The draft forgets it and counts as
    // unchanged.
    EXPECT_TRUE(edits.draft().key.isEmpty());
    EXPECT_FALSE(edits.isDirty());
    EXPECT_EQ(async::runBlocking(store.connections.keyForRequest(saved)), QStringLiteral("sk-new"));

    // The sheets change the stored model list; the drawer must not undo it.
    APIConnection synced = store.connections.items().first();
    // Alters the stored record behind the back of the open edits. Saving with nullopt leaves the
    // key as it is, as the last check of this test shows.
    synced.models = {QStringLiteral("m1"), QStringLiteral("m2")};
    async::runBlocking(store.connections.save(synced, std::nullopt));
    EXPECT_EQ(async::runBlocking(edits.commit(store.connections, false)), synced);  // unchanged draft: stored record
    ConnectionDraft renamed = edits.draft();
    renamed.name = QStringLiteral("Relay");
    edits.setDraft(renamed);
    // The draft still knows only m1, but the result has m1 and m2: the new name comes from the
    // draft, the models from the store.
    const APIConnection second = async::runBlocking(edits.commit(store.connections, false));
    EXPECT_EQ(second.models, synced.models);
    EXPECT_EQ(async::runBlocking(store.connections.keyForRequest(second)), QStringLiteral("sk-new"));
}

TEST(CredentialEdits, CommitRefusesEnginesAndBadAddresses)
{
    Store store;
    // One address names an engine, the other uses plain http to a host beyond the local machine.
    // Both must throw before anything is stored.
    for (const QString& url : {QStringLiteral("tamsel-cli://codex"), QStringLiteral("http://10.0.0.2/v1")}) {
        ConnectionDraft draft;
        draft.url = url;
        CredentialEdits edits(ConnectionDraft{}, false);
        edits.setDraft(draft);
        EXPECT_THROW(async::runBlocking(edits.commit(store.connections, true)), UserFacingError) << url.toStdString();
        EXPECT_TRUE(store.connections.items().isEmpty());
    }
}

}  // namespace
