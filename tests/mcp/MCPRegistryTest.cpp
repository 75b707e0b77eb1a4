/*
 * Runs the server registry of MCPTools through saves, removals and reloads, with its settings in a
 * temporary home and its tokens in an in-memory keychain. A test builds MCPTools over these two
 * stores, and a second instance over the same stores shows what survives a reload. The checks then
 * look at both sides, the JSON list in the settings and the item under the server's id in the
 * keychain, because a save or a removal has to keep them in step. Failures are compared by their
 * exact user-facing text.
 */
#include "base/Async.h"
#include "mcp/MCPTools.h"

#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "platform/KeychainStatus.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// One text covers every refused address, whatever the reason, so a row needs just a yes or no.
const QString kEndpointMessage = QStringLiteral("请输入 HTTPS 端点地址。连接本机服务可使用 http://127.0.0.1 或 localhost。");

// Gives an empty string when nothing is thrown, so comparing with an empty QString means success.
// Exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return {};
}

// The message of the failure a task ends with, awaited.
template <typename T>
QString errorOf(QCoro::Task<T> task)
{
    // The task is moved out when the lambda runs, so the lambda may be called once, as the
    // overload above does. The task's result is dropped; only its failure matters here.
    const std::function<void()> await = [&] { async::runBlocking(std::move(task)); };
    return errorOf(await);
}

// GoogleTest makes a new fixture for each test, so no entry or token carries over. A registry
// local to a test body is destroyed before the two stores it was given.
class MCPRegistryTest : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;

    // Reads the keychain directly rather than through the registry, so it shows what was really
    // written. No value means there is no item, which differs from an item with empty content.
    std::optional<QByteArray> secret(const QUuid& id)
    {
        return keychain.read(MCPKeychain::service, json::idString(id));
    }
    // The raw bytes of the saved list, or an empty array when the key was not written yet.
    QByteArray stored() { return home.defaults().value(MCPTools::storageKey).toByteArray(); }
};

struct AddressRow {
    const char* name;
    const char* address;
    bool accepted;
};

TEST_F(MCPRegistryTest, AcceptsHttpsAndLoopbackHttpOnly)
{
    const AddressRow rows[] = {
        {"https", "https://mcp.example.com/mcp", true},
        {"localhost with port and path", "http://localhost:3001/mcp", true},
        {"loopback address", "http://127.0.0.1:8080", true},
        {"bracketed IPv6 loopback", "http://[::1]:9000/mcp", true},
        {"upper-case scheme and host", "HTTPS://MCP.EXAMPLE.COM/x", true},
        {"surrounding white space", "  https://a.example/  ", true},
        {"plain http to a LAN address", "http://192.168.1.5/mcp", false},
        {"other scheme", "ftp://example.com/", false},
        {"user part", "https://user@example.com/", false},
        {"fragment", "https://example.com/mcp#x", false},
        {"no host", "https:///mcp", false},
        {"not a URL", "mcp server", false},
    };
    // All rows share this registry, so the accepted ones pile up under the same name "S"; a
    // repeated name is no reason to refuse a save.
    MCPTools tools(home.defaults(), keychain);
    for (const auto& row : rows) {
        const QString error = errorOf(tools.save(std::nullopt, QStringLiteral("S"), QString::fromUtf8(row.address), {}, false));
        // Success and acceptance must agree in both directions: an accepted row with an error
        // fails, and so does a refused row without one.
        EXPECT_EQ(error.isEmpty(), row.accepted) << row.name << ": " << error.toStdString();
        if (!row.accepted) {
            EXPECT_EQ(error, kEndpointMessage) << row.name;
        }
    }
}

TEST_F(MCPRegistryTest, NameAndTokenRules)
{
    MCPTools tools(home.defaults(), keychain);
    const QString nameMessage = QStringLiteral("请输入 1 至 100 个字符的服务名称。");
    const QString tokenMessage = QStringLiteral("Bearer 令牌格式无效。");
    const QString https = QStringLiteral("https://a.example/mcp");

    // White space around the name is cut before it is saved, so six typed characters become two.
    EXPECT_EQ(async::runBlocking(tools.save(std::nullopt, QStringLiteral("  名称  "), https, {}, false)).name, QStringLiteral("名称"));
    // The upper limit is inclusive: 100 characters pass and 101 do not.
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QString(100, QLatin1Char('n')), https, {}, false)), QString());
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QString(101, QLatin1Char('n')), https, {}, false)), nameMessage);
    // White space alone counts as an empty name, as nothing is left after trimming.
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QStringLiteral(" \n "), https, {}, false)), nameMessage);
    // Unlike the name, a token is not trimmed: the line break at its end makes it invalid.
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QStringLiteral("S"), https, QStringLiteral("abc\n"), false)), tokenMessage);
    // The longest accepted token has 16383 characters; one more is refused.
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QStringLiteral("S"), https, QString(16384, QLatin1Char('t')), false)), tokenMessage);
    EXPECT_EQ(errorOf(tools.save(std::nullopt, QStringLiteral("S"), https, QString(16383, QLatin1Char('t')), false)), QString());
    // An id the registry does not know is reported as a deleted server instead of being added as a
    // new one.
    EXPECT_EQ(errorOf(tools.save(QUuid::createUuid(), QStringLiteral("S"), https, {}, false)),
              QStringLiteral("服务已删除，请重新添加。"));
}

TEST_F(MCPRegistryTest, TokensFollowTheAddressAndInvalidateTools)
{
    MCPTools tools(home.defaults(), keychain);
    MCPServer server = async::runBlocking(tools.save(std::nullopt, QStringLiteral("S"), QStringLiteral("https://a.example/mcp"),
                                  QStringLiteral("secret-1"), false));
    EXPECT_TRUE(server.hasToken);
    // The field has three states: false for a plain token, true for a grant, and no value when the
    // server has no credential, as after the move below.
    EXPECT_EQ(server.browserGrant, false);
    EXPECT_EQ(secret(server.id), QByteArray("secret-1"));

    // Same address, empty token: token and tools are kept.
    MCPServer again = async::runBlocking(tools.save(server.id, QStringLiteral("S2"), QStringLiteral("https://a.example/mcp"), {}, false));
    EXPECT_TRUE(again.hasToken);
    // Changing the name alone is enough to give the entry a new revision.
    EXPECT_NE(again.revision, server.revision);
    EXPECT_EQ(again.discovered, false);

    // A new token clears the tool list even at the same address.
    MCPServer renewed = async::runBlocking(tools.save(server.id, QStringLiteral("S2"), QStringLiteral("https://a.example/mcp"),
                                   QStringLiteral("secret-2"), false));
    EXPECT_EQ(secret(server.id), QByteArray("secret-2"));
    EXPECT_EQ(renewed.discovered, false);

    // Another address: the saved token is not carried over.
    MCPServer moved = async::runBlocking(tools.save(server.id, QStringLiteral("S2"), QStringLiteral("https://b.example/mcp"), {}, false));
    EXPECT_FALSE(moved.hasToken);
    EXPECT_FALSE(moved.browserGrant.has_value());
    // The old token is deleted from the keychain, not merely unflagged in the entry, so it cannot
    // go to the new address.
    EXPECT_FALSE(secret(server.id).has_value());

    // A grant is stored instead of the token text.
    const QByteArray grant = R"({"access":"a","expires":0,"plugin":"github"})";
    // Both a token text and a grant are passed here; the grant wins and the text is stored
    // nowhere.
    MCPServer granted = async::runBlocking(tools.save(server.id, QStringLiteral("S2"), QStringLiteral("https://b.example/mcp"),
                                   QStringLiteral("ignored"), false, grant));
    EXPECT_EQ(granted.browserGrant, true);
    EXPECT_EQ(secret(server.id), grant);

    // A keychain failure saves nothing.
    keychain.failNextWith(keychainstatus::notAvailable);
    EXPECT_EQ(errorOf(tools.save(server.id, QStringLiteral("S3"), QStringLiteral("https://b.example/mcp"), QStringLiteral("t"), false)),
              QStringLiteral("无法把 MCP 令牌保存到钥匙串，此服务的更改未保存。系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串（例如 gnome-keyring）后重试。"));
    // The entry keeps the name S2 although the failed call asked for S3: a registry changed before
    // the keychain write would show S3 here.
    EXPECT_EQ(tools.server(server.id)->name, QStringLiteral("S2"));

    async::runBlocking(tools.remove(granted));
    EXPECT_TRUE(tools.servers().isEmpty());
    // Removing the entry deletes its keychain item as well, so no secret is left without an owner.
    EXPECT_FALSE(secret(server.id).has_value());
}

TEST_F(MCPRegistryTest, LocalProgramsAndTheirArguments)
{
    MCPTools tools(home.defaults(), keychain);
    const QString script = home.writeFile(QStringLiteral("bin/server"), "#!/bin/sh\n");
    // The file needs its execute bit to count as a program.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    QFile::link(script, home.path() + QStringLiteral("/bin/link"));
    // A folder usually has execute bits as well, so a test of permissions alone would let it
    // through.
    QDir(home.path()).mkpath(QStringLiteral("bin/folder"));
    const QString programMessage = QStringLiteral("请选择本机上可执行的程序文件。");
    const QString argumentMessage = QStringLiteral("本地 MCP 启动参数无效或过长。");

    MCPServer remote = async::runBlocking(tools.save(std::nullopt, QStringLiteral("R"), QStringLiteral("https://a.example/"),
                                  QStringLiteral("tok"), false));
    // Passing the remote server's id turns that entry into a local program. Its token has no
    // further use and must leave the keychain with the change.
    MCPServer local = async::runBlocking(tools.saveLocal(remote.id, QStringLiteral("L"), QUrl::fromLocalFile(home.path() + QStringLiteral("/bin/link")),
                                      {QString(), QStringLiteral("stdio")}));
    EXPECT_FALSE(local.hasToken);
    EXPECT_FALSE(secret(remote.id).has_value());
    // The path is kept as chosen: the link itself, not the script it points to.
    EXPECT_EQ(local.endpoint.toLocalFile(), home.path() + QStringLiteral("/bin/link"));
    // The empty first argument survives; dropping it would shift the ones after it.
    EXPECT_EQ(local.arguments, QStringList({QString(), QStringLiteral("stdio")}));
    EXPECT_EQ(local.discovered, false);

    EXPECT_EQ(errorOf(tools.saveLocal(std::nullopt, QStringLiteral("L"), QUrl::fromLocalFile(home.path() + QStringLiteral("/bin/folder")), {})),
              programMessage);
    EXPECT_EQ(errorOf(tools.saveLocal(std::nullopt, QStringLiteral("L"), QUrl(QStringLiteral("https://a.example/")), {})),
              programMessage);
    // 257 arguments are one too many; the last check of this test shows that 256 pass.
    EXPECT_EQ(errorOf(tools.saveLocal(std::nullopt, QStringLiteral("L"), QUrl::fromLocalFile(script), QStringList(257, QStringLiteral("a")))),
              argumentMessage);
    // Programs receive arguments as NUL-terminated strings, so a NUL inside one would cut it
    // short.
    EXPECT_EQ(errorOf(tools.saveLocal(std::nullopt, QStringLiteral("L"), QUrl::fromLocalFile(script), {QStringLiteral("a") + QChar(0)})),
              argumentMessage);
    EXPECT_EQ(errorOf(tools.saveLocal(std::nullopt, QStringLiteral("L"), QUrl::fromLocalFile(script), QStringList(256, QStringLiteral("a")))),
              QString());
}

TEST_F(MCPRegistryTest, StoredFormRoundTripsAndGuardsNoticeChanges)
{
    // Declared outside the block because the first registry ends with it; what is checked
    // afterwards comes from the saved settings.
    QUuid id;
    {
        MCPTools tools(home.defaults(), keychain);
        MCPServer server = async::runBlocking(tools.save(std::nullopt, QStringLiteral("S"), QStringLiteral("https://a.example/"), {}, false));
        id = server.id;
        tools.setEnabled(false, id);
    }
    const QJsonArray array = QJsonDocument::fromJson(stored()).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array.at(0).toObject();
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), json::idString(id));
    EXPECT_EQ(object.value(QStringLiteral("endpoint")).toString(), QStringLiteral("https://a.example/"));
    // Fields without content are left out, not written as null, since contains would also find a
    // null.
    EXPECT_FALSE(object.contains(QStringLiteral("arguments")));
    EXPECT_FALSE(object.contains(QStringLiteral("browserGrant")));

    MCPTools reloaded(home.defaults(), keychain);
    ASSERT_EQ(reloaded.servers().size(), 1);
    const MCPServer server = reloaded.servers().first();
    EXPECT_FALSE(server.enabled);
    EXPECT_TRUE(reloaded.browserConnected());

    const QByteArray before = stored();
    reloaded.setEnabled(true, QUuid::createUuid());
    // Enabling an unknown id neither throws nor rewrites the list; the saved bytes stay identical.
    EXPECT_EQ(stored(), before);

    // The entry is disabled. That passes with false as the second argument and fails with true,
    // with the same message as a changed entry.
    EXPECT_NO_THROW(reloaded.check(server, false, CancellationToken::none()));
    EXPECT_EQ(errorOf([&] { reloaded.check(server, true, CancellationToken::none()); }),
              QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    reloaded.setEnabled(true, id);
    // The copy was taken while the entry was disabled, so it no longer matches once the entry is
    // enabled, even with the looser check.
    EXPECT_EQ(errorOf([&] { reloaded.check(server, false, CancellationToken::none()); }),
              QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    CancellationToken cancelled;
    cancelled.cancel();
    // A fresh copy is passed, so the cancelled token is the one thing left that can make the check
    // throw.
    EXPECT_THROW(reloaded.check(*reloaded.server(id), false, cancelled), Cancelled);
}

// One record without a revision made the whole list unreadable; the next save
// used to overwrite it. The value is now kept under a backup key first.
TEST_F(MCPRegistryTest, UndecodableStoredListIsKeptBeforeItIsOverwritten)
{
    const QByteArray broken =
        R"([{"id":"6F1A2B3C-0000-4000-8000-000000000001","name":"A","endpoint":"https://a.example/","enabled":true,"hasToken":false,"tools":[]}])";
    // Has to be set before the registry is built, because the list is read in its constructor.
    home.defaults().setValue(MCPTools::storageKey, broken);

    MCPTools tools(home.defaults(), keychain);
    EXPECT_TRUE(tools.servers().isEmpty());
    ASSERT_TRUE(tools.notice().has_value());
    // The backup exists as soon as the registry is built, before any save could overwrite the
    // value.
    EXPECT_EQ(home.defaults().value(MCPTools::backupKey).toByteArray(), broken);

    async::runBlocking(tools.save(std::nullopt, QStringLiteral("New"), QStringLiteral("https://b.example/"), {}, false));
    EXPECT_EQ(home.defaults().value(MCPTools::backupKey).toByteArray(), broken);
    // The new list holds just the new server; nothing from the unreadable record is merged in.
    EXPECT_EQ(QJsonDocument::fromJson(stored()).array().size(), 1);

    // A second, different unreadable value does not replace the first backup.
    home.defaults().setValue(MCPTools::storageKey, QByteArray("not json"));
    MCPTools again(home.defaults(), keychain);
    EXPECT_EQ(home.defaults().value(MCPTools::backupKey).toByteArray(), broken);
    EXPECT_EQ(home.defaults().value(MCPTools::backupKey + QStringLiteral(".2")).toByteArray(), QByteArray("not json"));
}

TEST_F(MCPRegistryTest, KeychainMessagesSayWhatToDo)
{
    MCPKeychain items(keychain);
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(errorOf(items.read(id)), QStringLiteral("钥匙串中没有此服务的 MCP 令牌，请重新填写令牌或重新连接。"));
    // These two bytes are not valid UTF-8. They are written straight to the keychain to get past
    // the checks of a normal save.
    keychain.write(MCPKeychain::service, json::idString(id), QByteArray("\xff\xfe", 2));
    EXPECT_EQ(errorOf(items.read(id)), QStringLiteral("钥匙串中的 MCP 令牌不是有效的文本，请重新填写令牌。"));
    keychain.failNextWith(keychainstatus::interactionNotAllowed);
    EXPECT_EQ(errorOf(items.read(id)),
              QStringLiteral("未能从钥匙串读取 MCP 令牌。钥匙串已锁定，请解锁系统钥匙串（例如 GNOME 的“登录”钥匙串）后重试。"));
    async::runBlocking(items.remove(id));
    // The item is already gone, and removing it again still succeeds, so callers need not check
    // first.
    EXPECT_NO_THROW(async::runBlocking(items.remove(id)));
    keychain.failNextWith(keychainstatus::authFailed);
    EXPECT_EQ(errorOf(items.remove(id)), QStringLiteral("未能从钥匙串移除 MCP 令牌。钥匙串拒绝了此操作，请确认 Secret Service 钥匙串（例如 gnome-keyring）正在运行并已解锁后重试。"));
}

// The registry changes only once the keychain has the token: an entry removed
// while its token waited in the keychain (an unlock prompt) stays removed, and
// the token written meanwhile goes with it.
TEST_F(MCPRegistryTest, AnEntryRemovedWhileItsTokenWaitsStaysRemovedWithoutItsToken)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer server =
        async::runBlocking(tools.save(std::nullopt, QStringLiteral("S"), QStringLiteral("https://a.example/mcp"), {}, false));
    keychain.hold();
    // QCoro tasks start at once, so the save has already run up to the held keychain when the call
    // returns.
    QCoro::Task<MCPServer> saving =
        tools.save(server.id, QStringLiteral("S"), QStringLiteral("https://a.example/mcp"), QStringLiteral("late-token"), false);
    EXPECT_FALSE(tools.server(server.id)->hasToken) << "nothing changes before the keychain has the token";
    async::runBlocking(tools.remove(*tools.server(server.id)));
    EXPECT_TRUE(tools.servers().isEmpty());
    keychain.release();
    // The save resumes after the release, finds its entry gone and fails instead of adding it
    // again.
    EXPECT_EQ(errorOf(std::move(saving)), QStringLiteral("服务已删除，请重新添加。"));
    EXPECT_TRUE(tools.servers().isEmpty());
    EXPECT_FALSE(secret(server.id).has_value());
    // Counting all items also catches a token left under some other id.
    EXPECT_EQ(keychain.itemCount(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(stored()).array().size(), 0);
}

}  // namespace
