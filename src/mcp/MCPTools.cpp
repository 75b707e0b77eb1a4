/*
 * Keeps the user's list of MCP servers in memory, writes it to the settings store as one JSON
 * array, and checks what the user enters before it gets there. An edit works on a copy of a
 * record: secrets go to the keychain first, the record is looked up again after the wait, then
 * upsert() and persist() put it in place and serversChanged follows. A content change gives the
 * record a new revision, and check() compares revisions so that work begun with an older copy
 * stops. Sessions, model calls, reports and plugin connections are passed on to the helper objects
 * built in the constructor.
 */
#include "mcp/MCPTools.h"

#include "base/Errors.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/AppPaths.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPGrantRefresh.h"
#include "mcp/MCPModelBridge.h"
#include "mcp/MCPPluginConnector.h"
#include "mcp/MCPSessionRunner.h"
#include "mcp/MCPStatusReport.h"
#include "mcp/MCPToolListing.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kChanged = QStringLiteral("MCP 连接配置已变化，请重新执行。");

// Trims before counting, so a name of spaces alone counts as 0 and is refused. The count is in
// graphemes: an emoji built from several code points uses one of the 100 places.
QString validName(const QString& name)
{
    const QString trimmed = text::trimmed(name);
    const qsizetype count = text::graphemeCount(trimmed);
    if (count < 1 || count > 100)
        throw WorkspaceError(QStringLiteral("请输入 1 至 100 个字符的服务名称。"));
    return trimmed;
}

// Covers the C0 range, DEL and the C1 range. A line feed (0x0A) matches, a space (0x20) or an
// accented letter such as é (0xE9) does not.
bool hasControlCharacter(const QString& value)
{
    for (const QChar ch : value) {
        const ushort u = ch.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

QUrl remoteEndpoint(const QString& address)
{
    const QUrl url(text::trimmed(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // An address typed without a scheme, such as example.com, parses as a path with an empty host
    // and fails here. A user name or password inside the address is refused too, so the token
    // stays the one place for a secret.
    bool ok = url.isValid() && !host.isEmpty() && url.userName().isEmpty() && url.password().isEmpty()
        && !url.hasFragment();
    if (ok && scheme != QLatin1String("https")) {
        static const QStringList loopback{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("::1"), QStringLiteral("[::1]")};
        ok = scheme == QLatin1String("http") && loopback.contains(host);
    }
    if (!ok)
        throw WorkspaceError(QStringLiteral("请输入 HTTPS 端点地址。连接本机服务可使用 http://127.0.0.1 或 localhost。"));
    return url;
}

// The record is not in the registry yet; the caller has to upsert() it.
MCPServer freshRecord(const QUrl& endpoint, const QString& name)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.endpoint = endpoint;
    server.revision = QUuid::createUuid();
    server.name = name;
    return server;
}

// persist() writes a byte array, but a settings value may also come back as a string, so both
// forms are reduced to the same bytes. load() relies on this when it compares a backup with the
// stored value.
QByteArray storedBytes(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

}  // namespace

// Members are built in the order the header declares them, not the order written here. m_keychain,
// m_hooks and m_grants must stay declared before the helpers that take them.
MCPTools::MCPTools(UserDefaults& defaults, Keychain& keychain, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_keychain(keychain),
      m_grants(std::make_unique<MCPGrantRefresh>(*this, m_keychain, m_hooks)),
      m_sessions(std::make_unique<MCPSessionRunner>(*this, m_keychain, *m_grants)),
      m_model(std::make_unique<MCPModelBridge>(*this)),
      m_reports(std::make_unique<MCPStatusReport>(*this)),
      m_plugins(std::make_unique<MCPPluginConnector>(*this, m_hooks))
{
    m_chromePrepared = apppaths::chromeManifestInstalled();
    // With no stored value the browser counts as connected.
    m_browserConnected = m_defaults.boolean(browserConnectedKey).value_or(true);
    load();
    // The converted listings follow the registry, made ahead of the next turn.
    connect(this, &MCPTools::serversChanged, this, [this] { m_model->prepare(); });
    // load() emits no signal, so the first preparation has to be asked for by hand, once the list
    // is filled.
    m_model->prepare();
}

// Defined here and not in the header because the unique_ptr members need the complete helper types
// to destroy them.
MCPTools::~MCPTools() = default;

// Leaves the list empty when nothing is stored, fills it when the value decodes, and otherwise
// backs the raw bytes up and sets the notice.
void MCPTools::load()
{
    if (!m_defaults.contains(storageKey))
        return;
    const QVariant value = m_defaults.value(storageKey);
    const QByteArray bytes = storedBytes(value);
    try {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Valid JSON that is not an array, such as an object, takes the same path to the backup as
        // a syntax error.
        if (error.error != QJsonParseError::NoError || !document.isArray())
            throw JsonDecodeError(QStringLiteral("not a JSON array"));
        m_servers = json::decodeArray<MCPServer>(document.array(), MCPServer::fromJson);
        return;
    } catch (const JsonDecodeError&) {
    }
    // The list starts empty; the unreadable value is kept aside before any
    // save can replace it. An older different backup is not overwritten.
    QString key = backupKey;
    // Stops at the first key that is free or already holds these same bytes. With a different
    // backup under the plain key the next tries are ".2" and ".3"; starting again with the same
    // unreadable value reuses its key and adds no further copy.
    for (int n = 2; m_defaults.contains(key) && storedBytes(m_defaults.value(key)) != bytes; ++n)
        key = backupKey + QStringLiteral(".%1").arg(n);
    m_defaults.setValue(key, bytes);
    m_defaults.sync();
    m_servers.clear();
    m_notice = QStringLiteral("已保存的 MCP 服务列表无法读取，原内容已另存为备份（%1）。").arg(key);
}

// Rewrites the whole list and signals last, so a slot sees memory and store in agreement. Slots
// run inside this call and may change the list, so callers that loop over m_servers must leave the
// loop right after it.
void MCPTools::persist()
{
    const QJsonArray array = json::encodeArray(m_servers, [](const MCPServer& s) { return s.toJson(); });
    m_defaults.setValue(storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    m_defaults.sync();
    emit serversChanged();
}

// The pointer goes into m_servers. Copy the record before a co_await and look it up again
// afterwards, because another change may run during the wait.
const MCPServer* MCPTools::server(const QUuid& id) const
{
    for (const auto& server : m_servers)
        if (server.id == id)
            return &server;
    return nullptr;
}

// Replaces in place, which keeps the registry order, or appends. It neither stores nor signals;
// the caller follows with persist().
void MCPTools::upsert(const MCPServer& server)
{
    for (auto& stored : m_servers) {
        if (stored.id == server.id) {
            stored = server;
            return;
        }
    }
    m_servers.append(server);
}

void MCPTools::setBrowserConnected(bool connected)
{
    // An unchanged value returns early, so listeners hear of real changes only.
    if (m_browserConnected == connected)
        return;
    m_browserConnected = connected;
    emit browserConnectedChanged();
}

void MCPTools::setChromePrepared(bool prepared)
{
    if (m_chromePrepared == prepared)
        return;
    m_chromePrepared = prepared;
    emit chromePreparedChanged();
}

// The parameters are taken by value because the coroutine goes on using them after the caller's
// own variables may be gone. Input is checked in full before the keychain is touched.
QCoro::Task<MCPServer> MCPTools::save(std::optional<QUuid> id, QString name, QString address, QString token,
                                      bool clearToken, std::optional<QByteArray> grantJson)
{
    const QString trimmedName = validName(name);
    const QUrl endpoint = remoteEndpoint(address);
    // The longest token accepted is 16383 UTF-8 bytes. An empty one passes and means that no new
    // secret was entered.
    if (text::utf8Size(token) >= 16384 || hasControlCharacter(token))
        throw WorkspaceError(QStringLiteral("Bearer 令牌格式无效。"));

    MCPServer record;
    if (id) {
        const MCPServer* stored = server(*id);
        if (!stored)
            throw WorkspaceError(QStringLiteral("服务已删除，请重新添加。"));
        record = *stored;
    } else {
        record = freshRecord(endpoint, trimmedName);
    }

    // These four flags settle the whole edit before the first wait. Changing only the name leaves
    // all of them false: the keychain is not touched and the tool list stays. When a new token
    // comes together with clearToken, storing wins.
    const bool storesSecret = !token.isEmpty();
    const bool withGrant = storesSecret && grantJson.has_value();
    // A changed address without a new token drops the old secret, so a token entered for one
    // endpoint is not sent to another.
    const bool dropsSecret = !storesSecret && record.hasToken && (clearToken || record.endpoint != endpoint);
    const bool invalidated = clearToken || record.endpoint != endpoint || storesSecret;
    // The registry may be destroyed during the keychain wait. After it, no member may be used
    // until this pointer has been tested.
    const QPointer<MCPTools> self(this);
    if (storesSecret)
        co_await m_keychain.store(withGrant ? QString::fromUtf8(*grantJson) : token, record.id);
    else if (dropsSecret)
        co_await m_keychain.remove(record.id);
    if (!self)
        throw Cancelled();
    if (id) {
        // The entry may have changed or gone while the keychain was busy.
        const MCPServer* stored = server(*id);
        if (!stored) {
            // The entry was removed while the new secret was being written, so that secret would
            // stay in the keychain with no record pointing to it.
            if (storesSecret)
                co_await dropOrphan(record.id);
            throw WorkspaceError(QStringLiteral("服务已删除，请重新添加。"));
        }
        // Starts again from the current record, so a change made during the wait, such as
        // setEnabled(), is not undone by the older copy.
        record = *stored;
    }

    if (storesSecret) {
        // Tells credential readers how to take the stored item: true for a sign-in grant in JSON,
        // false for a plain token.
        record.browserGrant = withGrant;
        record.hasToken = true;
    } else if (dropsSecret) {
        record.browserGrant.reset();
        record.hasToken = false;
    }
    // The known tools were listed with the old endpoint and secret, so they go and the server
    // counts as not yet discovered.
    if (invalidated) {
        record.tools.clear();
        record.discovered = false;
        record.staleToolNames.reset();
    }
    record.name = trimmedName;
    // A record that was a local program until now must not keep its launch arguments.
    record.arguments.reset();
    record.endpoint = endpoint;
    // Copies taken before this save now fail check().
    record.revision = QUuid::createUuid();
    upsert(record);
    persist();
    co_return record;
}

QCoro::Task<MCPServer> MCPTools::saveLocal(std::optional<QUuid> id, QString name, QUrl executable, QStringList arguments)
{
    const QString trimmedName = validName(name);
    // A URL that is not a local file gives an empty path, which the leading slash test refuses.
    // cleanPath works on the text alone: /opt/a/../b becomes /opt/b.
    const QString path = executable.isLocalFile() ? QDir::cleanPath(executable.toLocalFile()) : QString();
    const QFileInfo info(path);
    // Directories can carry the executable bit as well, so the resolved target must be a regular
    // file. The resolved path serves this test only; the record keeps the path as chosen, symbolic
    // link included.
    const QFileInfo target(info.canonicalFilePath());
    if (!path.startsWith(QLatin1Char('/')) || !info.isExecutable() || info.canonicalFilePath().isEmpty()
        || !target.isFile())
        throw WorkspaceError(QStringLiteral("请选择本机上可执行的程序文件。"));
    const QUrl endpoint = QUrl::fromLocalFile(path);

    qsizetype bytes = 0;
    bool argumentsOk = arguments.size() <= 256;
    for (const auto& argument : arguments) {
        bytes += text::utf8Size(argument);
        // Program arguments are handed over as NUL-terminated strings, so an embedded NUL would
        // cut the argument short.
        if (argument.contains(QChar(0)))
            argumentsOk = false;
    }
    if (!argumentsOk || bytes > 65536)
        throw WorkspaceError(QStringLiteral("本地 MCP 启动参数无效或过长。"));

    MCPServer record;
    if (id) {
        const MCPServer* stored = server(*id);
        if (!stored)
            throw WorkspaceError(QStringLiteral("服务已删除，请重新添加。"));
        record = *stored;
    } else {
        record = freshRecord(endpoint, trimmedName);
        record.endpoint = QUrl();  // a new record always starts without a tool list
    }
    // A local program is started without a bearer token, so a secret left from a remote setup is
    // removed, and before the record changes.
    if (record.hasToken) {
        const QPointer<MCPTools> self(this);
        co_await m_keychain.remove(record.id);
        if (!self)
            throw Cancelled();
        const MCPServer* stored = server(record.id);
        if (!stored)
            throw WorkspaceError(QStringLiteral("服务已删除，请重新添加。"));
        record = *stored;
        record.browserGrant.reset();
        record.hasToken = false;
    }
    // Renaming alone keeps the tool list. Another path, other arguments or another order of them
    // clears it, and so does a record that had no arguments stored because it was remote.
    if (record.endpoint != endpoint || !record.arguments || *record.arguments != arguments) {
        record.tools.clear();
        record.discovered = false;
        record.staleToolNames.reset();
    }
    record.name = trimmedName;
    record.endpoint = endpoint;
    record.arguments = arguments;
    record.revision = QUuid::createUuid();
    upsert(record);
    persist();
    co_return record;
}

QCoro::Task<> MCPTools::remove(MCPServer server)
{
    const MCPServer* stored = this->server(server.id);
    // Asks the stored record and not the caller's copy, which may be older and not know of a
    // secret saved since.
    if (stored && stored->hasToken) {
        const QPointer<MCPTools> self(this);
        co_await m_keychain.remove(server.id);
        if (!self)
            co_return;
    }
    // Matches by id after the wait, so an entry that moved is still found and one already gone
    // does no harm.
    m_servers.removeIf([&](const MCPServer& s) { return s.id == server.id; });
    m_listingNotes.remove(server.id);
    persist();
    // A call under way with it ends now, not at its time-out.
    m_sessions->endSessions(server.id);
}

// Swallows WorkspaceError only, so that save() can go on to report the deleted entry; other
// exceptions still reach the caller.
QCoro::Task<> MCPTools::dropOrphan(QUuid id)
{
    // Best effort: the entry is gone, so nothing reads this item again.
    try {
        co_await m_keychain.remove(id);
    } catch (const WorkspaceError&) {
    }
}

void MCPTools::setEnabled(bool enabled, const QUuid& id)
{
    for (auto& server : m_servers) {
        if (server.id == id) {
            server.enabled = enabled;
            // Work that holds an earlier copy is refused by check() from here on, also after the
            // server is switched back on.
            server.revision = QUuid::createUuid();
            persist();
            return;
        }
    }
}

// Cancellation is tested first, so a cancelled call ends with Cancelled even when the server has
// changed as well. Discovery passes enabled as false, which lets a disabled server be listed.
void MCPTools::check(const MCPServer& server, bool enabled, const CancellationToken& token) const
{
    token.throwIfCancelled();
    const MCPServer* stored = this->server(server.id);
    if (!stored || stored->revision != server.revision || (enabled && !stored->enabled))
        throw WorkspaceError(kChanged);
}

// change receives a reference into m_servers and must not add or remove entries. The revision is
// left to change, which has to renew it when older copies should become invalid.
bool MCPTools::amend(const QUuid& id, const std::function<void(MCPServer&)>& change)
{
    for (auto& stored : m_servers) {
        if (stored.id == id) {
            change(stored);
            persist();
            return true;
        }
    }
    return false;
}

namespace {

// The session body of a discovery; a free function so its state lives in the frame.
QCoro::Task<> listInto(QPointer<MCPTools> tools, MCPServer record, CancellationToken token,
                       std::shared_ptr<MCPToolListing::Listing> out, MCPClient& client)
{
    // Runs between pages, when the registry may already be destroyed, so the pointer is tested
    // before check() is called through it.
    std::function<void()> validate = [tools, record, token] {
        if (!tools)
            throw Cancelled();
        tools->check(record, false, token);
    };
    *out = co_await MCPToolListing::fetch(client, validate);
}

}  // namespace

// Lists the tools in a session of its own and writes them to the record only if that record is
// still the one the listing began with.
QCoro::Task<> MCPTools::discover(QUuid id, CancellationToken token)
{
    const MCPServer* found = server(id);
    if (!found)
        throw WorkspaceError(QStringLiteral("服务已删除。"));
    const MCPServer record = *found;
    QPointer<MCPTools> self(this);
    auto fetched = std::make_shared<MCPToolListing::Listing>();
    // The lambda is no coroutine itself; it passes copies to listInto, whose frame then owns them
    // for as long as the listing runs.
    std::function<QCoro::Task<>(MCPClient&)> body = [self, record, token, fetched](MCPClient& client) {
        return listInto(self, record, token, fetched, client);
    };
    co_await withTransport(record, body, token);
    if (!self)
        throw Cancelled();
    // An edit during the session gives the stored record a new revision, and the fetched list is
    // then dropped here, note included.
    check(record, false, token);
    // The note is set before amend() signals, so a slot of serversChanged already reads the one
    // that belongs to the new list.
    if (const std::optional<QString> note = fetched->note())
        m_listingNotes.insert(id, *note);
    else
        m_listingNotes.remove(id);
    amend(id, [&fetched](MCPServer& stored) {
        stored.tools = fetched->tools;
        stored.discovered = true;
        stored.staleToolNames.reset();
        stored.revision = QUuid::createUuid();
    });
}

QCoro::Task<> MCPTools::withTransport(MCPServer server, std::function<QCoro::Task<>(MCPClient&)> body,
                                      CancellationToken token)
{
    // Hands on the runner's task without being a coroutine, so awaiting it awaits the session
    // itself.
    return m_sessions->run(std::move(server), std::move(body), std::move(token));
}

QCoro::Task<QString> MCPTools::credential(MCPServer server)
{
    return m_sessions->credential(std::move(server));
}

QJsonArray MCPTools::definitions() const
{
    return m_model->definitions();
}

QSet<QString> MCPTools::exposedNames() const
{
    return m_model->exposedNames();
}

std::optional<QJsonObject> MCPTools::gatewayForm(const QJsonObject& definition) const
{
    return m_model->gatewayForm(definition);
}

bool MCPTools::handles(const QString& name) const
{
    return m_model->handles(name);
}

bool MCPTools::relevant(const QString& text) const
{
    return m_model->relevant(text);
}

QString MCPTools::functionName(const QUuid& server, const QString& tool)
{
    return MCPModelBridge::functionName(server, tool);
}

QCoro::Task<QString> MCPTools::perform(QString name, QJsonObject arguments, Access mode, ApproveCallback approve,
                                       CancellationToken token)
{
    return m_model->perform(std::move(name), std::move(arguments), mode, std::move(approve), std::move(token));
}

QString MCPTools::configurationReport() const
{
    return MCPStatusReport::configuration(m_servers);
}

QCoro::Task<QString> MCPTools::connectionReport(CancellationToken token)
{
    return m_reports->connection(std::move(token));
}

const QSet<QString>& MCPTools::connecting() const
{
    return m_plugins->connecting();
}

QCoro::Task<CustomizationSelection> MCPTools::connectPlugin(CatalogPlugin plugin, bool reconnect, Login login,
                                                            CancellationToken token)
{
    return m_plugins->connect(std::move(plugin), reconnect, std::move(login), std::move(token));
}

QCoro::Task<QUuid> MCPTools::installCatalog(CatalogPlugin plugin, QString token, std::optional<DriveGrant> grant,
                                            CancellationToken cancel)
{
    return m_plugins->installCatalog(std::move(plugin), std::move(token), std::move(grant), std::move(cancel));
}

// Notes live in memory only. After a restart there is none until the server is discovered again.
std::optional<QString> MCPTools::listingNote(const QUuid& id) const
{
    if (auto it = m_listingNotes.constFind(id); it != m_listingNotes.constEnd())
        return it.value();
    return std::nullopt;
}
