/*
 * Checks the function names made for MCP tools, the normalising of their parameter schemas, and
 * the registry that stores servers and performs calls. Names and schemas are tested as tables of
 * inputs and expected outputs. The registry tests use a temporary home and an in-memory keychain,
 * and most of them save a server that runs the fake script and discover its tools before using
 * them. A call goes through an approval callback that records what it was shown, and the script's
 * log tells whether the server was reached. The last test takes one stored server through a chain
 * of changes.
 */
#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "mcp/MCPParameterSchema.h"

#include "MCPTestSupport.h"
#include "base/Json.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mcptest::failureOf;
using mcptest::fakeServer;

namespace {

// Text that does not hold a JSON object gives an empty object and no error.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A name consists of "mcp_", up to 22 characters of the cleaned tool name, an underscore and 20
// hex digits, at most 4 + 22 + 1 + 20 = 47 characters. The digest keeps tools apart whose visible
// part is the same, such as two Chinese names of equal length.
TEST(MCPFunctionNameTest, SanitisedPrefixAndStableDigest)
{
    const QUuid server = QUuid::fromString(QStringLiteral("{6F1A2B3C-0000-4000-8000-000000000001}"));
    const QUuid other = QUuid::fromString(QStringLiteral("{6F1A2B3C-0000-4000-8000-000000000002}"));
    struct Row {
        const char* name;
        QString tool;
        QString middle;
    } rows[] = {
        {"short ASCII stays", QStringLiteral("read_file"), QStringLiteral("read_file")},
        {"Chinese becomes underscores", QStringLiteral("读取文件"), QString(12, QLatin1Char('_'))},
        {"40 bytes keep 22, punctuation replaced", QStringLiteral("files.read-text-file.with-a-long-tail-x"),
         QStringLiteral("files_read_text_file_w")},
        {"a character cut at 22 bytes", QStringLiteral("abcdefghijklmnopqrstu读"), QStringLiteral("abcdefghijklmnopqrstu_")},
    };
    // The limit counts UTF-8 bytes, not characters. Four Chinese characters take 12 bytes and
    // become 12 underscores. In the last row 21 letters leave room for one byte of a three-byte
    // character, and that byte becomes a single underscore.
    for (const auto& row : rows) {
        const QString name = MCPTools::functionName(server, row.tool);
        // The hash covers the server id in upper case without braces, a colon and the unchanged
        // tool name. QUuid prints lower case, so dropping the conversion to upper case would
        // change the names of existing tools.
        const QByteArray digest = QCryptographicHash::hash(
            (QStringLiteral("6F1A2B3C-0000-4000-8000-000000000001:") + row.tool).toUtf8(), QCryptographicHash::Sha256);
        EXPECT_EQ(name, QStringLiteral("mcp_") + row.middle + QLatin1Char('_') + QString::fromLatin1(digest.left(10).toHex()))
            << row.name;
        EXPECT_LE(name.size(), 47) << row.name;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^mcp_[A-Za-z0-9_]{1,22}_[0-9a-f]{20}$")).match(name).hasMatch()) << row.name;
        // The two ids differ in their last digit alone, so the same tool on two servers must still
        // get two names.
        EXPECT_NE(name, MCPTools::functionName(other, row.tool)) << row.name;
    }
}

TEST(MCPSchemaTest, NormalisedParameters)
{
    // A reference to a direct entry of $defs or definitions is replaced by that entry, and a
    // description beside the reference is kept. A reference back to an entry that is being
    // expanded, or one that points elsewhere or deeper, turns into a plain object.
    struct Row {
        const char* name;
        const char* schema;
        // True selects the stricter variant, which also drops minimum, maximum and
        // additionalProperties. Names directly under properties are not keywords, so a property
        // that is called minimum stays.
        bool gemini;
        const char* expected;
    } rows[] = {
        {"reference into $defs with own description",
         R"({"$ref":"#/$defs/A","description":"top","$defs":{"A":{"type":"object","properties":{"q":{"type":"string"}}}}})", false,
         R"({"type":"object","description":"top","properties":{"q":{"type":"string"}}})"},
        {"cyclic reference resolves once",
         R"({"$ref":"#/definitions/N","definitions":{"N":{"type":"object","properties":{"next":{"$ref":"#/definitions/N"}}}}})", false,
         R"({"type":"object","properties":{"next":{"type":"object"}}})"},
        {"reference elsewhere or deeper becomes a plain object",
         R"({"type":"object","properties":{"a":{"$ref":"#/components/X"},"b":{"$ref":"#/$defs/A/B"}}})", false,
         R"({"type":"object","properties":{"a":{"type":"object"},"b":{"type":"object"}}})"},
        {"property named minimum survives Gemini, the keyword does not",
         R"({"type":"object","properties":{"minimum":{"type":"integer","minimum":1,"maximum":3}},"additionalProperties":false})", true,
         R"({"type":"object","properties":{"minimum":{"type":"integer"}}})"},
        {"plain variant keeps the keywords",
         R"({"type":"object","properties":{"n":{"type":"integer","minimum":1}},"additionalProperties":false,"$schema":"x"})", false,
         R"({"type":"object","properties":{"n":{"type":"integer","minimum":1}},"additionalProperties":false})"},
        {"missing type and properties are added", R"({"description":"d"})", false,
         R"({"type":"object","properties":{},"description":"d"})"},
        {"ninth level is replaced, even a string",
         R"({"type":"object","properties":{"a":{"items":{"items":{"items":{"items":{"items":{"items":{"items":{"type":"string"}}}}}}}}}})", false,
         R"({"type":"object","properties":{"a":{"items":{"items":{"items":{"items":{"items":{"items":{"items":{"type":{"type":"object"}}}}}}}}}}})"},
    };
    // Both sides are compared as parsed objects, so spacing and the order of members do not
    // matter. In the depth row, counting "a" as level 1, the seven nested items reach level 8; the
    // value of type is on the ninth and is replaced although it is a plain string.
    for (const auto& row : rows)
        EXPECT_EQ(MCPParameterSchema::normalized(parse(row.schema), row.gemini), parse(row.expected)) << row.name;

    // The node budget bounds a huge schema.
    QJsonObject properties;
    // QJsonObject keeps its keys sorted, so padding the numbers to four digits makes p0000 the
    // first property and p4999 the last, the one that the budget no longer reaches.
    for (int i = 0; i < 5000; ++i)
        properties.insert(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("x"));
    const QJsonObject big{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), properties}};
    const QJsonObject normalised = MCPParameterSchema::normalized(big, false).value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(normalised.value(QStringLiteral("p0000")).toString(), QStringLiteral("x"));
    // A value beyond the budget is not left out: a plain object takes its place, as beyond the
    // depth limit.
    EXPECT_EQ(normalised.value(QStringLiteral("p4999")).toObject(), QJsonObject({{QStringLiteral("type"), QStringLiteral("object")}}));
}

// Holds the three texts that the approval callback received for one request.
struct Approval {
    QString action;
    QString target;
    QString icon;
};

// Plays the user's answer to an approval. The request is recorded first, then "during" can change
// the registry while perform is still waiting, and the answer comes last.
QCoro::Task<> recordApproval(std::shared_ptr<QList<Approval>> seen, bool allow, std::function<void()> during, QString action,
                             QString target, QString icon)
{
    seen->append({action, target, icon});
    if (during)
        during();
    // A refusal is reported by an exception; returning normally means consent.
    if (!allow)
        throw ApprovalDeclined(action);
    // Without this statement the function would have no coroutine keyword and could not return a
    // Task as written.
    co_return;
}

class MCPToolsModelTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one gets its own home, keychain and log
    // directory.
    TempHome home;
    InMemoryKeychain keychain;
    QTemporaryDir dir;
    QString log() const { return dir.filePath(QStringLiteral("lines.log")); }

    // Discovery changes the stored server, including its revision and tools, so the copy that
    // saveLocal returned is out of date afterwards. The current one is read again by id.
    MCPServer addFake(MCPTools& tools, const QString& mode, const QString& name = QStringLiteral("Fake"))
    {
        const MCPServer server = async::runBlocking(tools.saveLocal(std::nullopt, name, QUrl::fromLocalFile(fakeServer()), {mode, log()}));
        async::runBlocking(tools.discover(server.id));
        return *tools.server(server.id);
    }
    // Counts a piece of raw text, which relies on the client writing compact JSON without a space
    // after the colon. The log is not cleared in between, so the calls of one test add up.
    int callsReceived() const
    {
        QFile file(log());
        file.open(QIODevice::ReadOnly);
        return int(file.readAll().count("\"method\":\"tools/call\""));
    }
};

TEST_F(MCPToolsModelTest, DiscoveryStoresThePagedListAndDefinitionsFollowTheRegistry)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer before = async::runBlocking(tools.saveLocal(std::nullopt, QStringLiteral("Fake"), QUrl::fromLocalFile(fakeServer()), {QStringLiteral("basic"), log()}));
    async::runBlocking(tools.discover(before.id));
    const MCPServer server = *tools.server(before.id);
    EXPECT_EQ(server.discovered, true);
    // The copy taken before discovery can be told from the current server by its revision.
    EXPECT_NE(server.revision, before.revision);
    ASSERT_EQ(server.tools.size(), 3);

    const QJsonArray definitions = tools.definitions();
    ASSERT_EQ(definitions.size(), 3);
    const QJsonObject first = definitions.at(0).toObject().value(QStringLiteral("function")).toObject();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), MCPTools::functionName(server.id, QStringLiteral("alpha")));
    // The description starts with the server's name and the tool's name, so the model can tell
    // apart tools of several servers; the tool's own text follows on the next line.
    EXPECT_EQ(first.value(QStringLiteral("description")).toString(), QStringLiteral("Fake · alpha\nfirst"));
    EXPECT_EQ(first.value(QStringLiteral("parameters")).toObject(), parse(R"({"type":"object","properties":{"x":{"type":"string"}}})"));
    const QString betaName = MCPTools::functionName(server.id, QStringLiteral("beta"));
    EXPECT_TRUE(tools.handles(betaName));

    EXPECT_TRUE(tools.relevant(QStringLiteral("check my GMAIL")));
    // The server is stored as "Fake" and the tool as "gamma", so this line and the next show that
    // matching ignores case.
    EXPECT_TRUE(tools.relevant(QStringLiteral("ask fake about it")));
    EXPECT_TRUE(tools.relevant(QStringLiteral("use Gamma")));
    EXPECT_FALSE(tools.relevant(QStringLiteral("what is the weather")));

    // Switching off withdraws names and definitions at once, while the server itself stays
    // registered, as the discovery below needs.
    tools.setEnabled(false, server.id);
    EXPECT_FALSE(tools.handles(betaName));
    EXPECT_TRUE(tools.definitions().isEmpty());
    // A disabled server can still be discovered.
    async::runBlocking(tools.discover(server.id));
    tools.setEnabled(true, server.id);
    EXPECT_TRUE(tools.handles(betaName));

    // An id that the registry does not know is reported in the same way as a deleted server.
    EXPECT_EQ(failureOf(tools.discover(QUuid::createUuid())), QStringLiteral("服务已删除。"));
}

// One registry and one log serve the whole test, so the expected counts build on each other: 1
// after the approved call, 2 after the one with full access, and still 2 after the refusals.
TEST_F(MCPToolsModelTest, CallAfterApprovalAndItsRefusals)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer server = addFake(tools, QStringLiteral("basic"));
    const QString alpha = MCPTools::functionName(server.id, QStringLiteral("alpha"));
    const QJsonObject arguments{{QStringLiteral("x"), QStringLiteral("a/b")}};

    auto seen = std::make_shared<QList<Approval>>();
    // The lambda is not a coroutine itself. It passes its capture as an argument to one, whose
    // frame holds a copy, so the waiting approval does not depend on the lambda object.
    auto allow = [seen](QString a, QString t, QString i) { return recordApproval(seen, true, {}, a, t, i); };
    EXPECT_EQ(async::runBlocking(tools.perform(alpha, arguments, Access::scoped, allow)), QStringLiteral("called"));
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).action, QStringLiteral("调用 MCP 工具「alpha」"));
    // The target shows the server's name and program, then on a new line the arguments as indented
    // JSON, hence the space after the colon.
    EXPECT_TRUE(seen->at(0).target.startsWith(QStringLiteral("Fake · ") + fakeServer() + QLatin1Char('\n')));
    EXPECT_TRUE(seen->at(0).target.contains(QStringLiteral("\"x\": \"a/b\"")));
    EXPECT_EQ(seen->at(0).icon, QStringLiteral("wrench.and.screwdriver"));
    EXPECT_EQ(callsReceived(), 1);

    // Full access asks nothing.
    EXPECT_EQ(async::runBlocking(tools.perform(alpha, arguments, Access::full, allow)), QStringLiteral("called"));
    EXPECT_EQ(seen->size(), 1);

    // A declined approval never reaches the server.
    auto decline = [seen](QString a, QString t, QString i) { return recordApproval(seen, false, {}, a, t, i); };
    EXPECT_EQ(failureOf(tools.perform(alpha, arguments, Access::ask, decline)),
              QStringLiteral("你已拒绝「调用 MCP 工具「alpha」」，任务已停止。"));
    EXPECT_EQ(callsReceived(), 2);

    // Disabling the server while the card is open.
    MCPTools* registry = &tools;
    const QUuid id = server.id;
    // Consent is given, but the server is switched off before the answer gets back. perform
    // therefore has to look at the registry again after the approval and not rely on what it read
    // before.
    auto disableMeanwhile = [seen, registry, id](QString a, QString t, QString i) {
        return recordApproval(seen, true, [registry, id] { registry->setEnabled(false, id); }, a, t, i);
    };
    EXPECT_EQ(failureOf(tools.perform(alpha, arguments, Access::ask, disableMeanwhile)),
              QStringLiteral("MCP 连接配置已变化，请重新执行。"));
    EXPECT_EQ(callsReceived(), 2);
    // Here the server is already off when the call begins, which gives a different text from a
    // change made during the approval.
    EXPECT_EQ(failureOf(tools.perform(alpha, arguments, Access::full, allow)), QStringLiteral("此 MCP 工具已停用或删除。"));
}

// Listing works in this mode and the process goes away at the call. The transport's text must
// arrive unchanged. The empty approval callback will do because full access does not ask.
TEST_F(MCPToolsModelTest, ServerThatExitsMidCallFailsTheCall)
{
    MCPTools tools(home.defaults(), keychain);
    const MCPServer server = addFake(tools, QStringLiteral("exit-mid-call"));
    const QString alpha = MCPTools::functionName(server.id, QStringLiteral("alpha"));
    EXPECT_EQ(failureOf(tools.perform(alpha, {}, Access::full, {})),
              QStringLiteral("本地 MCP 已退出或关闭了输出，请核对程序和启动参数。"));
}

}  // namespace

// What the model is offered follows every change of the registry at once,
// whether or not the pool has made the changed listing yet.
TEST_F(MCPToolsModelTest, WhatIsOfferedFollowsEachChangeBeforeAndAfterThePoolMadeIt)
{
    // Written directly into the settings before the registry is created, so the first step starts
    // from a stored server and needs no discovery.
    MCPServer stored;
    stored.id = QUuid::createUuid();
    stored.revision = QUuid::createUuid();
    stored.name = QStringLiteral("Tracker");
    stored.endpoint = QUrl::fromLocalFile(QStringLiteral("/usr/bin/true"));
    stored.arguments = QStringList();
    stored.discovered = true;
    for (const char* name : {"alpha", "beta"})
        stored.tools.append(MCPFunction{QString::fromLatin1(name), QStringLiteral("d"), R"({"type":"object"})"});
    home.defaults().setValue(MCPTools::storageKey,
                             QJsonDocument(QJsonArray{stored.toJson()}).toJson(QJsonDocument::Compact));
    const QString alpha = MCPTools::functionName(stored.id, QStringLiteral("alpha"));
    const QString beta = MCPTools::functionName(stored.id, QStringLiteral("beta"));
    const QString gamma = MCPTools::functionName(stored.id, QStringLiteral("gamma"));

    // The steps build on one another: each change meets the registry as the step before left it,
    // so their order matters.
    struct Step {
        const char* name;
        std::function<void(MCPTools&)> change;
        QStringList offered;  // function names, in order
        QString descriptionStart;
        bool betaHandled;  // exposed, even while its schema is not offered
    };
    // Wraps an edit of the stored server as a step. The returned lambda owns copies of the id and
    // the edit, because it runs long after this call has ended.
    const auto amend = [id = stored.id](std::function<void(MCPServer&)> change) {
        return [id, change](MCPTools& tools) { tools.amend(id, change); };
    };
    // Holding back alpha leaves it in the list, so tools[1] is still beta when its schema is
    // broken. From then on gamma alone is offered, and switching off and on must bring back just
    // gamma.
    const Step steps[] = {
        {"as stored", [](MCPTools&) {}, {alpha, beta}, QStringLiteral("Tracker · alpha"), true},
        {"renamed", amend([](MCPServer& s) { s.name = QStringLiteral("Board"); }), {alpha, beta},
         QStringLiteral("Board · alpha"), true},
        {"a tool added", amend([](MCPServer& s) { s.tools.append(MCPFunction{QStringLiteral("gamma"), QStringLiteral("d"), "{}"}); }),
         {alpha, beta, gamma}, QStringLiteral("Board · alpha"), true},
        {"a tool held back", amend([](MCPServer& s) { s.staleToolNames = QStringList{QStringLiteral("alpha")}; }),
         {beta, gamma}, QStringLiteral("Board · beta"), true},
        {"a schema no longer JSON", amend([](MCPServer& s) { s.tools[1].schema = "{"; }), {gamma},
         QStringLiteral("Board · gamma"), true},
        {"switched off", [id = stored.id](MCPTools& tools) { tools.setEnabled(false, id); }, {}, QString(), false},
        {"switched on", [id = stored.id](MCPTools& tools) { tools.setEnabled(true, id); }, {gamma},
         QStringLiteral("Board · gamma"), true},
        {"removed", [id = stored.id](MCPTools& tools) { async::runBlocking(tools.remove(*tools.server(id))); }, {},
         QString(), false},
    };
    MCPTools tools(home.defaults(), keychain);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(tools);
        // The same expectations are checked twice, straight after the change and again after the
        // event loop has run, so a listing that arrives later must agree with the first answer.
        for (const char* when : {"at once", "once the pool made it"}) {
            SCOPED_TRACE(when);
            QStringList offered;
            for (const QJsonValue& definition : tools.definitions())
                offered.append(definition.toObject().value(u"function").toObject().value(u"name").toString());
            EXPECT_EQ(offered, step.offered);
            // Once beta's schema is broken, exposedNames leaves it out, while handles still
            // accepts it.
            EXPECT_EQ(tools.exposedNames(), QSet<QString>(step.offered.begin(), step.offered.end()));
            if (!step.offered.isEmpty())
                EXPECT_TRUE(tools.definitions().first().toObject().value(u"function").toObject().value(u"description")
                                .toString().startsWith(step.descriptionStart));
            EXPECT_EQ(tools.handles(alpha), step.offered.contains(alpha));
            EXPECT_EQ(tools.handles(gamma), step.offered.contains(gamma));
            EXPECT_EQ(tools.handles(beta), step.betaHandled);
            // The match depends on the server's current name, so it holds in the first step alone;
            // after the change to "Board" no later step brings "Tracker" back.
            EXPECT_EQ(tools.relevant(QStringLiteral("ask tracker")), QString(step.name) == "as stored");
            QElapsedTimer clock;
            clock.start();
            // Runs the event loop for about 300 ms so that results queued from other threads can
            // be delivered before the next checks.
            while (clock.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
}
