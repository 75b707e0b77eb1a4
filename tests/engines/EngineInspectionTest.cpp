/*
 * Checks how engines are found, how their version, log-in state and models are judged, and how a
 * result becomes an API connection. The fixture installs fake programs in a temporary home, where
 * files named after the program with the prefix version-, status- or models- steer what it does.
 * Inspections run against that home, and launchesOf() then shows which processes were really
 * started. The catalog tests pass cache bytes or cache files to enginecatalog, where an unusable
 * cache leads back to the built-in list.
 */
#include "EngineHome.h"

#include "base/Errors.h"

#include "engines/EngineCatalog.h"
#include "engines/EngineInspection.h"
#include "engines/EngineTable.h"
#include "engines/OfficialEngines.h"
#include "provider/ModelAPI.h"

#include <QJsonArray>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using E = OfficialCLIEngine;

// The order matters: built-in models found in a cache are returned in this order, whatever their
// order in the cache.
const QStringList kCodex = {"gpt-6.3-astra", "gpt-6.2-astra", "gpt-6.2-sol", "gpt-6.1-sol"};

// Tests here may change HOME and XDG_CONFIG_HOME, so the fixture saves both and puts them back for
// the rest of the process.
class Inspection : public EngineHome {
protected:
    void SetUp() override
    {
        EngineHome::SetUp();
        m_oldHome = qgetenv("HOME");
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        // isNull() tells an unset variable from an empty one, so an empty value is restored as
        // empty.
        if (m_oldXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldXdg);
        EngineHome::TearDown();
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        // write() cannot create folders, so names such as ".config/muse/auth.json" need their
        // parent made first.
        QDir().mkpath(QFileInfo(path(name)).path());
        write(name, bytes);
    }
    CLIInstallation inspect(E engine)
    {
        return async::runBlocking(engineinspection::inspect(locations, engine, CancellationToken::none()));
    }
    // The argument lists the fake started under a program name.
    QList<QStringList> launchesOf(const QString& name) const
    {
        // All fake programs share one log. Filtering by name keeps the calls of one engine in
        // their order and leaves out the others.
        QList<QStringList> list;
        for (const QJsonObject& launch : launches()) {
            if (launch.value("name").toString() != name)
                continue;
            QStringList argv;
            for (const QJsonValue& value : launch.value("argv").toArray())
                argv << value.toString();
            list << argv;
        }
        return list;
    }

private:
    QByteArray m_oldHome;
    QByteArray m_oldXdg;
};

CLIInstallation record(E engine, std::optional<QString> executable, std::optional<QString> version, bool ready, QStringList models)
{
    return CLIInstallation{engine, std::move(executable), std::move(version), ready, std::move(models)};
}

}  // namespace

// One home holding every way an inspection can end short of ready, and two ready engines.
TEST_F(Inspection, DiscoverReportsEveryEngineInItsPlace)
{
    // Codex is left out on purpose: its record must still appear, in first place and without an
    // executable.
    for (const char* name : {"claude", "agy", "gemini", "grok", "muse", "qwen", "kimi"})
        install(name);
    write("version-claude", "fail");
    write("version-gemini", "hang");  // past the 5 s version limit
    write("models-agy",
          "Fetching models...\nm1\tFirst model\nm1\tagain\nbad id\tblank\nm2 without a tab\nm3\tThird\n");
    // The credential file is looked for under home/.config even with a relative XDG_CONFIG_HOME.
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", "relative/config");
    // Nine bytes are just enough for a credential file to count, one more than the file that fails
    // for qwen.
    writeFile(".config/muse/auth.json", "123456789");
    writeFile(".qwen/oauth_creds.json", "12345678");  // 8 bytes are not enough
    // A failing listing closes the second way to be ready, so qwen could pass only if its file of
    // 8 bytes were accepted.
    write("status-qwen", "1");
    writeFile("big.json", QByteArray(4096, 'x'));
    QDir().mkpath(path(".kimi"));
    ASSERT_TRUE(QFile::link(path("big.json"), path(".kimi/auth.json")));  // a link never counts
    // The same holds for kimi: the linked file is large enough, so only the rule about links keeps
    // it from being ready.
    write("status-kimi", "1");

    const QString bin = path(".local/bin/");
    const QList<CLIInstallation> records =
        async::runBlocking(engineinspection::discover(locations, CancellationToken::none()));
    // The model column shows how far each inspection got. Without a version the list is empty;
    // with one it is the built-in catalog, ready or not. Only agy has a list of its own: "m1" is
    // taken once, "bad id" is dropped for its blank and "m2 without a tab" for its missing tab,
    // which leaves m1 and m3.
    const QList<CLIInstallation> expected = {
        record(E::codex, std::nullopt, std::nullopt, false, {}),
        record(E::claude, bin + "claude", std::nullopt, false, {}),
        record(E::antigravity, bin + "agy", "2.4.1", true, {"m1", "m3"}),
        record(E::gemini, bin + "gemini", std::nullopt, false, {}),
        record(E::grok, bin + "grok", "2.4.1", false, enginecatalog::builtIn(E::grok)),
        record(E::muse, bin + "muse", "2.4.1", true, enginecatalog::builtIn(E::muse)),
        record(E::qwen, bin + "qwen", "2.4.1", false, enginecatalog::builtIn(E::qwen)),
        record(E::kimi, bin + "kimi", "2.4.1", false, enginecatalog::builtIn(E::kimi)),
    };
    ASSERT_EQ(records.size(), expected.size());
    // Comparing one by one lets a failure name the engine and print its fields.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const CLIInstallation& got = records[i];
        EXPECT_TRUE(got == expected[i]) << officialengine::rawName(expected[i].engine).toStdString() << ": "
                                        << got.executable.value_or("-").toStdString() << " "
                                        << got.version.value_or("-").toStdString() << " " << got.ready << " "
                                        << got.models.join(',').toStdString();
    }
    // Credential engines start no log-in process; the others start exactly their check.
    EXPECT_EQ(launchesOf("grok"), QList<QStringList>({{"--version"}}));
    EXPECT_EQ(launchesOf("muse"), QList<QStringList>({{"--version"}}));
    EXPECT_EQ(launchesOf("qwen"), QList<QStringList>({{"--version"}, {"--list-models"}}));
    EXPECT_EQ(launchesOf("kimi"), QList<QStringList>({{"--version"}, {"catalog", "list", "--json"}}));
    EXPECT_EQ(launchesOf("agy"), QList<QStringList>({{"--version"}, {"models"}}));
}

TEST_F(Inspection, LogInChecksAndCredentialFiles)
{
    // launched holds the exact argument lists expected, so a row fails on an extra process as well
    // as on a missing one.
    struct Row {
        const char* name;
        E engine;
        std::function<void()> prepare;
        bool ready;
        QList<QStringList> launched;
    };
    const Row rows[] = {
        {"codex_logged_in", E::codex, [] {}, true, {{"--version"}, {"login", "status"}}},
        {"codex_logged_out", E::codex, [this] { write("status-codex", "1"); }, false,
         {{"--version"}, {"login", "status"}}},
        {"claude_logged_in", E::claude, [] {}, true, {{"--version"}, {"auth", "status"}}},
        {"gemini_logged_out", E::gemini, [this] { write("status-gemini", "2"); }, false,
         {{"--version"}, {"--list-models"}}},
        {"qwen_credentials", E::qwen, [this] { writeFile(".qwen/oauth_creds.json", "123456789"); }, true,
         {{"--version"}}},
        {"qwen_listing", E::qwen, [] {}, true, {{"--version"}, {"--list-models"}}},
        {"kimi_credentials", E::kimi, [this] { writeFile(".kimi/auth.json", "{\"token\":1}"); }, true,
         {{"--version"}}},
        {"grok_credentials", E::grok, [this] { writeFile(".grok/auth.json", "123456789"); }, true,
         {{"--version"}}},
        {"grok_eight_bytes", E::grok, [this] { writeFile(".grok/auth.json", "12345678"); }, false,
         {{"--version"}}},
    };
    // The rows share one home, so traces of earlier rows must go first. If the file from
    // qwen_credentials stayed, qwen_listing would be ready through it and would never start
    // "--list-models". Removing launch.log limits the comparison to this row's processes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(path(".qwen")).removeRecursively();
        QDir(path(".kimi")).removeRecursively();
        QDir(path(".grok")).removeRecursively();
        for (const char* name : {"status-codex", "status-gemini", "launch.log"})
            QFile::remove(path(name));
        const QString program = enginetable::binaryName(row.engine);
        install(program);
        // This must follow the clean-up, which would delete the files it writes.
        row.prepare();
        const CLIInstallation got = inspect(row.engine);
        EXPECT_EQ(got.version, "2.4.1");
        EXPECT_EQ(got.ready, row.ready);
        EXPECT_EQ(got.models, enginecatalog::builtIn(row.engine));
        EXPECT_EQ(launchesOf(program), row.launched);
    }
}

TEST_F(Inspection, SilentVersionAndEmptyListing)
{
    install("claude");
    // A program that is found but reports no version is treated like one whose version call fails:
    // the path is kept, and the models stay empty.
    write("version-claude", "silent");
    EXPECT_TRUE(inspect(E::claude) == record(E::claude, path(".local/bin/claude"), std::nullopt, false, {}));

    // A listing that exits 0 without a tabbed line: not ready, the fixed catalog.
    install("agy");
    write("models-agy", "Fetching models...\nnothing here\n");
    EXPECT_TRUE(inspect(E::antigravity) ==
                record(E::antigravity, path(".local/bin/agy"), "2.4.1", false, enginecatalog::builtIn(E::antigravity)));
    // A good listing that fails: not ready either.
    write("models-agy", "m1\tFirst\n");
    // The exit status outweighs the output: a proper tabbed line does not make the engine ready
    // when the listing fails.
    write("status-agy", "1");
    EXPECT_FALSE(inspect(E::antigravity).ready);
}

TEST_F(Inspection, ModelListingOfAnEngineConnectionFollowsTheInspection)
{
    install("codex");
    // The new model needs "list" visibility to be taken, while gpt-6.2-sol is built in and needs
    // none. It also comes first in the result, although the cache names it second.
    writeFile(".codex/models_cache.json", R"({"models":[{"slug":"gpt-7-new","visibility":"list"},{"slug":"gpt-6.2-sol"}]})");
    ModelAPI::setOfficialEngineRunner(std::make_shared<OfficialEngines>(locations));
    APIConnection connection;
    connection.baseURL = officialengine::address(E::codex);
    EXPECT_EQ(async::runBlocking(ModelAPI::models(connection, QString())), QStringList({"gpt-6.2-sol", "gpt-7-new"}));
    // The log-in check now fails, so the same call must report an error rather than fall back to a
    // model list.
    write("status-codex", "1");
    EXPECT_EQ(failureOf(ModelAPI::models(connection, QString())), "请先检查本机引擎与官方登录状态。");
    // The runner outlives the test unless it is removed, and the home it points to is about to be
    // deleted.
    ModelAPI::setOfficialEngineRunner(nullptr);
}

TEST(EngineCatalog, CodexCache)
{
    // A built-in slug counts whatever its visibility, and any other must be marked "list". In
    // builtins_first_each_once the cache order new-1, gpt-6.1-sol, new-1, gpt-6.3-astra becomes
    // gpt-6.3-astra, gpt-6.1-sol, new-1. A malformed slug such as "-dash" costs only its own
    // entry, but a missing slug or a wrong type rejects the whole cache, even when a good entry
    // comes before it.
    struct Row {
        const char* name;
        QByteArray cache;
        QStringList models;
    } rows[] = {
        {"not_json", "{", kCodex},
        {"no_models_array", R"({"models":{}})", kCodex},
        {"none_listed", R"({"models":[{"slug":"a","visibility":"hide"},{"slug":"b"}]})", kCodex},
        {"one_builtin_unlisted", R"({"models":[{"slug":"gpt-6.2-sol","visibility":"hide"}]})", {"gpt-6.2-sol"}},
        {"builtins_first_each_once",
         R"({"models":[{"slug":"new-1","visibility":"list"},{"slug":"gpt-6.1-sol","visibility":"list"},{"slug":"new-1","visibility":"list"},{"slug":"gpt-6.3-astra"}]})",
         {"gpt-6.3-astra", "gpt-6.1-sol", "new-1"}},
        {"bad_slugs_skipped",
         R"({"models":[{"slug":"-dash","visibility":"list"},{"slug":"with blank","visibility":"list"},{"slug":"ok/1:2","visibility":"list"}]})",
         {"ok/1:2"}},
        {"slug_missing_rejects_file", R"({"models":[{"slug":"gpt-6.2-sol"},{"visibility":"list"}]})", kCodex},
        {"slug_wrong_type", R"({"models":[{"slug":"gpt-6.2-sol"},{"slug":7}]})", kCodex},
        {"visibility_wrong_type", R"({"models":[{"slug":"gpt-6.2-sol","visibility":1}]})", kCodex},
        {"id_of_182", QByteArray(R"({"models":[{"slug":")") + QByteArray(182, 'a') + R"(","visibility":"list"}]})", kCodex},
    };
    for (const Row& row : rows) {
        // The decoder returns an empty list for a cache it cannot use. The fallback is applied
        // here by hand, so rows can simply expect kCodex.
        const QStringList decoded = enginecatalog::codexCacheModels(row.cache);
        EXPECT_EQ(decoded.isEmpty() ? kCodex : decoded, row.models) << row.name;
    }
}

TEST_F(Inspection, CodexCacheFile)
{
    const QByteArray good = R"({"models":[{"slug":"gpt-7","visibility":"list"}]})";
    EXPECT_EQ(enginecatalog::catalog(E::codex, locations), kCodex);  // no file
    writeFile("real.json", good);
    QDir().mkpath(path(".codex"));
    ASSERT_TRUE(QFile::link(path("real.json"), path(".codex/models_cache.json")));
    EXPECT_EQ(enginecatalog::catalog(E::codex, locations), kCodex);  // a link is not read
    // The link must be removed first; writing through it would change real.json and leave the link
    // in place.
    QFile::remove(path(".codex/models_cache.json"));
    writeFile(".codex/models_cache.json", good);
    EXPECT_EQ(enginecatalog::catalog(E::codex, locations), QStringList({"gpt-7"}));
    // The codex cache is present at this point and must not affect another engine's list.
    EXPECT_EQ(enginecatalog::catalog(E::claude, locations), QStringList({"sonnet", "opus", "haiku"}));
    // Valid JSON padded past 16 MiB.
    QByteArray padded = good;
    // The padding brings the file to 16777217 bytes, one over the limit. Trailing spaces are valid
    // JSON, so only the size can be the reason for the fallback.
    padded.append(QByteArray(16 * 1024 * 1024 + 1 - good.size(), ' '));
    writeFile(".codex/models_cache.json", padded);
    EXPECT_EQ(enginecatalog::catalog(E::codex, locations), kCodex);
    // One byte less makes exactly 16777216, which is still read: the limit itself is allowed.
    padded.chop(1);
    writeFile(".codex/models_cache.json", padded);
    EXPECT_EQ(enginecatalog::catalog(E::codex, locations), QStringList({"gpt-7"}));
}

TEST(EngineInspection, ConnectionUpdating)
{
    const CLIInstallation ready = record(E::claude, "/x/claude", "1.0", true, {"b", "c"});
    APIConnection existing;
    existing.id = QUuid::createUuid();
    existing.name = "Mine";
    // Capitals and a trailing blank must not stop the address from matching, and the update leaves
    // it as the user wrote it.
    existing.baseURL = "TAMSEL-CLI://claude ";
    existing.models = {"a", "b"};
    existing.modelSettings = QMap<QString, ConnectionModelSettings>{{"a", ConnectionModelSettings{}}};
    APIConnection updated = ready.connection(existing);
    APIConnection want = existing;
    // Only the models change: "c" is added after the existing entries, "b" is not repeated, and
    // "a" stays although the inspection did not find it.
    want.models = {"a", "b", "c"};
    EXPECT_TRUE(updated == want);

    // Without an existing connection, a new id, the engine's display name and its plain address
    // are filled in, and the optional settings stay unset.
    const APIConnection fresh = ready.connection(std::nullopt);
    EXPECT_FALSE(fresh.id.isNull());
    EXPECT_EQ(fresh.name, "Claude Code");
    EXPECT_EQ(fresh.baseURL, "tamsel-cli://claude");
    EXPECT_EQ(fresh.models, QStringList({"b", "c"}));
    EXPECT_FALSE(fresh.modelSettings || fresh.protocolOverride || fresh.tsOwnerID);

    // Both copies are complete connections except for the address, so the address alone must cause
    // the refusal.
    APIConnection http = existing;
    http.baseURL = "https://api.example.test/v1";
    APIConnection other = existing;
    other.baseURL = "tamsel-cli://codex";
    struct Row {
        const char* name;
        // The member shares its name with the helper function, but the row values below lie
        // outside the struct and still call the function.
        CLIInstallation record;
        std::optional<APIConnection> existing;
    } rows[] = {
        {"not_ready", record(E::claude, "/x/claude", "1.0", false, {"b"}), std::nullopt},
        {"no_executable", record(E::claude, std::nullopt, "1.0", true, {"b"}), std::nullopt},
        {"http_connection", ready, http},
        {"other_engine", ready, other},
    };
    for (const Row& row : rows) {
        // The message stays empty when nothing is thrown, so a wrongly accepted row fails the
        // comparison under its own name.
        QString message;
        try {
            row.record.connection(row.existing);
        } catch (const WorkspaceError& error) {
            message = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(message, "请先完成本机引擎的官方登录。") << row.name;
    }
}

TEST_F(Inspection, CancelledDiscoveryStillListsEveryEngine)
{
    install("codex");
    // The hanging version call keeps the discovery busy, so that the cancellation arrives while it
    // is running.
    write("version-codex", "hang");
    CancellationToken token;
    // The lambda holds a copy of the token, so this relies on copies sharing one cancelled state.
    // 300 ms is well before the 5 s version limit, which would otherwise end the call.
    QTimer::singleShot(300, [token] { token.cancel(); });
    const QList<CLIInstallation> records = async::runBlocking(engineinspection::discover(locations, token));
    // Cancelling neither throws nor shortens the list: there is one record for each engine, in the
    // order of allCases().
    ASSERT_EQ(records.size(), 8);
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].engine, officialengine::allCases()[i]);
        EXPECT_FALSE(records[i].ready);
    }
    // The program had been found before the cancellation, so its path is kept while the version
    // stays unknown.
    EXPECT_EQ(records[0].executable, path(".local/bin/codex"));
    EXPECT_FALSE(records[0].version);
}
