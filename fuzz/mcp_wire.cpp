// The MCP line reader and what the client decodes from a server's lines:
// requests it answers, the initialize result and the tool list pages.
#include "FuzzInput.h"

#include "base/Async.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPLineReader.h"
#include "mcp/MCPParameterSchema.h"
#include "mcp/MCPToolListing.h"
#include "mcp/MCPWire.h"

#include <algorithm>
#include <optional>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QList>

namespace {

// Serves the pages it was given, one per call.
class PageClient : public MCPClient {
public:
    explicit PageClient(QList<QJsonObject> pages) : m_pages(std::move(pages)) {}
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<QJsonObject> call(QString, QJsonObject) override
    {
        if (m_pages.isEmpty())
            throw WorkspaceError(QStringLiteral("no more pages"));
        co_return m_pages.takeFirst();
    }
    QCoro::Task<> stop() override { co_return; }

private:
    QList<QJsonObject> m_pages;
};

// Every line the reader delivers, and whether it ended with an error.
QList<QByteArray> drain(MCPLineReader& reader, bool& failed)
{
    QList<QByteArray> lines;
    while (true) {
        std::optional<QByteArray> line;
        try {
            line = async::runBlocking(reader.next());
        } catch (const WorkspaceError&) {
            failed = true;
            continue;  // the error comes once, then the plain end
        }
        if (!line)
            return lines;
        lines.append(*line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::size_t chunk = 1 + input.byte() % 64;
    const QByteArray bytes = input.rest();

    // Fed in chunks, drained after each: lines come out whole and in order.
    MCPLineReader reader(-1);
    QList<QByteArray> lines;
    bool failed = false;
    // A read that waits stays the pending one until later bytes or the end complete it.
    std::optional<QCoro::Task<std::optional<QByteArray>>> pending;
    bool ended = false;
    for (qsizetype at = 0; at < bytes.size() && !ended; at += qsizetype(chunk)) {
        reader.feed(QByteArrayView(bytes).sliced(at, std::min(qsizetype(chunk), bytes.size() - at)));
        while (!ended) {
            if (!pending)
                pending.emplace(reader.next());
            if (!pending->isReady())
                break;
            std::optional<QByteArray> line;
            bool threw = false;
            try {
                line = async::runBlocking(std::move(*pending));
            } catch (const WorkspaceError&) {
                failed = threw = true;  // the error comes once, then the plain end
            }
            pending.reset();
            if (line)
                lines.append(*line);
            else if (!threw)
                ended = true;
        }
    }
    reader.finish();
    if (pending) {
        try {
            if (const auto line = async::runBlocking(std::move(*pending)))
                lines.append(*line);
        } catch (const WorkspaceError&) {
            failed = true;
        }
        pending.reset();
    }
    lines += drain(reader, failed);
    FUZZ_CHECK(!reader.finish());

    QList<QByteArray> expected = bytes.split('\n');
    expected.removeLast();  // the unfinished last line is dropped at the end
    expected.removeAll(QByteArray());
    if (!failed)
        FUZZ_CHECK(lines == expected);
    else
        FUZZ_CHECK(lines.size() <= expected.size() && lines == expected.mid(0, lines.size()));

    QList<QJsonObject> pages;
    for (const QByteArray& line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonObject message = document.object();
        if (message.contains(QStringLiteral("method"))) {
            const QJsonObject reply = mcpwire::replyTo(message);
            FUZZ_CHECK(reply.value(QStringLiteral("jsonrpc")) == QStringLiteral("2.0"));
            FUZZ_CHECK(reply.contains(QStringLiteral("result")) != reply.contains(QStringLiteral("error")));
        }
        const QJsonObject result = message.value(QStringLiteral("result")).toObject();
        (void)mcpwire::supportedVersion(result);
        (void)mcpwire::declaresTools(result);
        pages.append(result);
    }
    PageClient client(pages);
    try {
        const MCPToolListing::Listing listing = async::runBlocking(MCPToolListing::fetch(client, [] {}));
        (void)listing.note();
        for (const MCPFunction& tool : listing.tools) {
            const QJsonObject schema = QJsonDocument::fromJson(tool.schema).object();
            (void)MCPParameterSchema::normalized(schema, false);
            (void)MCPParameterSchema::normalized(schema, true);
        }
    } catch (const UserFacingError&) {
    }
    return 0;
}
