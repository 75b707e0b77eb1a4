/*
 * Feeds byte sequences to the server-sent event decoder and checks the payloads it returns. The
 * decoder can be driven a byte at a time with feed, or by pushing a chunk and calling next until
 * it is empty; the table runs each row both ways and expects the same result. finalModelEvent is
 * asked last, for an event the stream left without its closing blank line. Further tests cover
 * events spread over chunks and recovery after invalid UTF-8.
 */
#include "base/Errors.h"
#include "provider/ServerSentEventDecoder.h"

#include <QStringList>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Feeds the pieces in order and collects every payload, then the final flush.
struct Decoded {
    QStringList events;
    // Empty when the end of the stream left nothing usable.
    std::optional<QString> final;
};

Decoded decode(const QList<QByteArray>& pieces)
{
    ServerSentEventDecoder decoder;
    Decoded out;
    for (const QByteArray& piece : pieces)
        for (char byte : piece)
            if (auto payload = decoder.feed(byte))
                out.events.append(*payload);
    // Asked only after all the bytes are in, since it judges what is left over at the end.
    out.final = decoder.finalModelEvent();
    return out;
}

// The same, each piece pushed whole and read with next.
Decoded decodeChunks(const QList<QByteArray>& pieces)
{
    ServerSentEventDecoder decoder;
    Decoded out;
    for (const QByteArray& piece : pieces) {
        decoder.push(piece);
        // Reads until nothing is complete before the next push, as one piece may hold several
        // events or none.
        while (auto payload = decoder.next())
            out.events.append(*payload);
    }
    out.final = decoder.finalModelEvent();
    return out;
}

// Where the pieces are cut matters for the chunked run; by single bytes, the cuts make no
// difference.
struct Row {
    const char* name;
    QList<QByteArray> pieces;
    QStringList events;
    std::optional<QString> final;
};

TEST(ServerSentEventDecoder, SplitsEventsLikeTheStreamFormat)
{
    // The UTF-8 byte order mark, dropped only at the very start. On a later line it becomes part
    // of the field name, which is then unknown and ignored.
    const QByteArray bom = "\xEF\xBB\xBF";
    // Data lines are joined by a newline, so two empty ones give "\n", while a single empty one
    // gives no event. A line may end in LF, CR or CR LF, even with the pair cut between pieces. At
    // the end, [DONE] or a whole JSON object is accepted without a blank line, but cut JSON and an
    // array are not.
    const Row rows[] = {
        {"no space", {"data:x\n\n"}, {"x"}, {}},
        {"one space dropped", {"data: x\n\n"}, {"x"}, {}},
        {"only one space dropped", {"data:  x\n\n"}, {" x"}, {}},
        {"data lines joined", {"data: a\ndata: b\n\n"}, {"a\nb"}, {}},
        {"one empty data line dispatches nothing", {"data:\n\n"}, {}, {}},
        {"bare data field", {"data\ndata\n\n"}, {"\n"}, {}},
        {"other fields ignored", {"event: x\nid: 3\nretry: 10\n: comment\n\ndata: y\n\n"}, {"y"}, {}},
        {"CR LF split across feeds", {"data: a\r", "\n\r", "\n"}, {"a"}, {}},
        {"lone CR ends lines", {"data: a\r\r"}, {"a"}, {}},
        {"CR CR after data", {"data: a\rdata: b\r\r"}, {"a\nb"}, {}},
        {"BOM at the start removed", {bom + "data: a\n\n"}, {"a"}, {}},
        {"BOM on a later line kept", {"\n" + bom + "data: a\n\n"}, {}, {}},
        {"final DONE without blank line", {"data: 1\n\ndata: [DONE]"}, {"1"}, QStringLiteral("[DONE]")},
        {"final JSON without blank line", {"data: {\"a\":1}\n"}, {}, QStringLiteral("{\"a\":1}")},
        {"final cut JSON", {"data: {\"a\":"}, {}, {}},
        {"final non-object JSON", {"data: [1]"}, {}, {}},
        {"UTF-8 split across feeds", {"data: \xE4\xBD", "\xA0\n\n"}, {QStringLiteral("你")}, {}},
    };
    for (const auto& row : rows) {
        const Decoded decoded = decode(row.pieces);
        EXPECT_EQ(decoded.events, row.events) << row.name;
        EXPECT_EQ(decoded.final, row.final) << row.name;
        // A fresh decoder reads the same pieces, so the first run leaves nothing behind for this
        // one.
        const Decoded chunked = decodeChunks(row.pieces);
        EXPECT_EQ(chunked.events, row.events) << row.name << " (chunks)";
        EXPECT_EQ(chunked.final, row.final) << row.name << " (chunks)";
    }
}

TEST(ServerSentEventDecoder, AChunkOfManyEventsGivesThemInOrder)
{
    // One chunk ends in the middle of a line and of a CR LF pair; the rest comes later.
    ServerSentEventDecoder decoder;
    QStringList events;
    decoder.push("data: 1\n\ndata: 2\r\n\r\n: note\ndata: 3\ndata: 3b\n\ndata: 4\r");
    while (auto payload = decoder.next())
        events.append(*payload);
    // Event 4 is not out yet: its line has ended, but the blank line that closes the event has not
    // arrived.
    EXPECT_EQ(events, QStringList({"1", "2", "3\n3b"}));
    // The first LF completes the earlier CR LF pair, the next CR LF is the blank line that
    // releases 4, and then 5 follows whole.
    decoder.push("\n\r\ndata: 5\n\n");
    while (auto payload = decoder.next())
        events.append(*payload);
    EXPECT_EQ(events, QStringList({"1", "2", "3\n3b", "4", "5"}));
    EXPECT_FALSE(decoder.next());
}

TEST(ServerSentEventDecoder, ABadLineInAChunkFailsOnceAndReadingGoesOn)
{
    ServerSentEventDecoder decoder;
    // The bad line lies between good ones in a single chunk, so next has to fail in the middle of
    // the data it holds.
    decoder.push("data: a\n\ndata: \xFF\ndata: b\n\n");
    EXPECT_EQ(decoder.next(), QStringLiteral("a"));
    EXPECT_THROW(decoder.next(), WorkspaceError);
    // The throw used up the bad line. The next call goes on behind it and neither fails again nor
    // loses "b".
    EXPECT_EQ(decoder.next(), QStringLiteral("b"));
    EXPECT_FALSE(decoder.next());
}

TEST(ServerSentEventDecoder, InvalidUtf8FailsTheLineButKeepsEarlierData)
{
    ServerSentEventDecoder decoder;
    for (char byte : QByteArray("data: a\n"))
        decoder.feed(byte);
    // The bad byte itself must not throw, because a character may still be incomplete; the line is
    // checked as a whole when it ends.
    for (char byte : QByteArray("data: \xFF"))
        decoder.feed(byte);
    try {
        decoder.feed('\n');
        // FAIL returns from the test, so the checks below run only after the expected error.
        FAIL() << "no error";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("事件流的 UTF-8 编码无效。"));
    }
    std::optional<QString> payload;
    for (char byte : QByteArray("data: b\n\n"))
        if (auto p = decoder.feed(byte))
            payload = p;
    // The line before the error is still held and joins the one after it. The bad line adds
    // nothing, not even an empty line between them.
    EXPECT_EQ(payload, QStringLiteral("a\nb"));
}

}  // namespace
