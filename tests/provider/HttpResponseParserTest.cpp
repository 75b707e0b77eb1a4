/*
 * Checks that neither HttpResponseParser nor HttpContentDecoder lets the splitting of its input
 * change the result. parse() plays one connection into a fresh parser and gathers the outcome in a
 * Read, which is compared as a whole. The rows of parseCases() serve two tests: one holds each row
 * to its stated outcome, the other damages rows at random and can only compare one split with
 * another. The decoder is tested against bodies compressed here with zlib, decoded whole, byte by
 * byte, cut short and damaged.
 */
#include "provider/HttpContentDecoder.h"
#include "provider/HttpResponseParser.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using State = HttpResponseParser::State;
using Failure = HttpResponseParser::Failure;

// What a parser made of a whole connection.
struct Read {
    State state = State::head;
    Failure failure = Failure::none;
    bool head = false;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool reusable = false;

    // Compares every field, so a new field counts at once; operator<< below has to be extended by
    // hand for it to show in a failed comparison.
    bool operator==(const Read&) const = default;
};

// gtest finds this through the namespace of Read and prints both sides of a failed comparison with
// it.
std::ostream& operator<<(std::ostream& os, const Read& r)
{
    return os << "state " << int(r.state) << " failure " << int(r.failure) << " head " << r.head << " status " << r.status
              << " type '" << r.contentType.toStdString() << "' body '" << r.body.toStdString() << "' reusable "
              << r.reusable;
}

// Feeds the pieces, then the close when closes is set.
Read parse(const QList<QByteArray>& pieces, bool closes, bool headRequest = false)
{
    HttpResponseParser parser(headRequest);
    Read read;
    for (const QByteArray& piece : pieces) {
        parser.feed(piece);
        // Appending after each piece relies on takeBody() handing out only what was not taken
        // before; otherwise the bytewise runs would repeat body bytes.
        read.body += parser.takeBody();
    }
    // Read before the close, so it tells whether the connection could be kept once the last piece
    // was in. In UntilClose the body is still open at that point, hence false there although the
    // state ends as done.
    read.reusable = parser.reusable();
    if (closes) {
        parser.close();
        read.body += parser.takeBody();
    }
    read.state = parser.state();
    read.failure = parser.failure();
    read.head = parser.hasHead();
    // The status is asked for only once a head was read; 0 stands for none, as in CutInHead.
    read.status = parser.hasHead() ? parser.status() : 0;
    // The rows send "Content-Type", so the lookup has to ignore case.
    read.contentType = parser.header("content-type");
    return read;
}

QList<QByteArray> bytewise(const QByteArray& bytes)
{
    // Empty input gives no pieces at all, so parse() then feeds nothing, while the whole run feeds
    // one empty piece. ClosedWithoutAWord expects the same outcome from both.
    QList<QByteArray> pieces;
    for (const char c : bytes)
        pieces.append(QByteArray(1, c));
    return pieces;
}

struct ParseCase {
    // Also becomes the last part of the test's name, so it must be unique among the rows and hold
    // only letters, digits and underscores.
    const char* name;
    QByteArray bytes;
    bool closes;  // the peer closes after the bytes
    // The bytes alone can't tell that a body is left out: HeadHasNoBody announces 9 bytes, sends
    // none and is still done.
    bool headRequest;
    // The rows fill this by position: state, failure, head, status, content type, body, reusable.
    // A field added in the middle of Read shifts them all.
    Read expected;
    friend void PrintTo(const ParseCase& row, std::ostream* out) { *out << row.name; }
};

// Its 26 letters match the chunk size 1A in hexadecimal, 16 + 10, so a size read as decimal or
// without its letter digit fails the row.
const QByteArray kChunk26 = "abcdefghijklmnopqrstuvwxyz";

const QList<ParseCase>& parseCases()
{
    // Built once, so references to rows stay valid. Failed rows still expect whatever was read
    // before the fault: ChunkWithoutLineEnd keeps "ok", and ConflictingLengths keeps its head and
    // status. ChunkSizeOverflows sends 1 and sixteen zeros in hexadecimal, 2^64, one more than 64
    // bits hold. HugeHead repeats a line of 1,012 bytes 300 times, 303,600 bytes, to reach a bound
    // on the head as a whole instead of on one line.
    static const QList<ParseCase> cases{
        {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", false, false,
         {State::done, Failure::none, true, 200, "text/plain", "hello", true}},
        {"ChunkedWithExtensionsAndTrailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n1A\r\n" + kChunk26 +
             "\r\n0\r\nX-Trailer: t\r\n\r\n",
         false, false, {State::done, Failure::none, true, 200, "", "hello" + kChunk26, true}},
        {"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, false, {State::done, Failure::none, true, 200, "", "ok", true}},
        {"InterimAnswerSkipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", false, false,
         {State::done, Failure::none, true, 201, "", "x", true}},
        {"FoldedHeader", "HTTP/1.1 200 OK\r\nContent-Type: text/\r\n plain\r\nContent-Length: 0\r\n\r\n", false, false,
         {State::done, Failure::none, true, 200, "text/ plain", "", true}},
        {"NoContentHasNoBody", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, false,
         {State::done, Failure::none, true, 204, "", "", true}},
        {"HeadHasNoBody", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", false, true, {State::done, Failure::none, true, 200, "", "", true}},
        {"UntilClose", "HTTP/1.1 200 OK\r\n\r\nall of it", true, false, {State::done, Failure::none, true, 200, "", "all of it", false}},
        {"OtherCodingThenChunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", false, false,
         {State::done, Failure::none, true, 200, "", "z", true}},
        {"CodingWithoutChunkedReadsToClose", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nabc", true,
         false, {State::done, Failure::none, true, 200, "", "abc", false}},
        {"RepeatedEqualLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok", false, false,
         {State::done, Failure::none, true, 200, "", "ok", true}},
        {"ConnectionClose", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false, false,
         {State::done, Failure::none, true, 200, "", "ok", false}},
        {"OldVersionWithoutKeepAlive", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, false,
         {State::done, Failure::none, true, 200, "", "ok", false}},
        {"BytesAfterTheEnd", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP", false, false,
         {State::done, Failure::none, true, 200, "", "ok", false}},
        {"ErrorStatusWithBody", "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy", false, false,
         {State::done, Failure::none, true, 503, "", "busy", true}},
        {"CutInContentLengthBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, false,
         {State::failed, Failure::cutShort, true, 200, "", "abc", false}},
        {"CutInChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, false,
         {State::failed, Failure::cutShort, true, 200, "", "hel", false}},
        {"CutBeforeLastChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n", true, false,
         {State::failed, Failure::cutShort, true, 200, "", "he", false}},
        {"CutInHead", "HTTP/1.1 200 OK\r\nContent-Le", true, false, {State::failed, Failure::cutShort, false, 0, "", "", false}},
        {"ClosedWithoutAWord", "", true, false, {State::failed, Failure::cutShort, false, 0, "", "", false}},
        {"NotHttp", "SSH-2.0-server\r\n\r\n", false, false, {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"OtherVersion", "HTTP/2 200\r\n\r\n", false, false, {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"StatusNotDigits", "HTTP/1.1 2x0 OK\r\n\r\n", false, false, {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, false,
         {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"SwitchingProtocolsUnasked", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", false, false,
         {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"ConflictingLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false, false,
         {State::failed, Failure::malformed, true, 200, "", "", false}},
        {"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false,
         {State::failed, Failure::malformed, true, 200, "", "", false}},
        {"ChunkSizeNotHex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false,
         {State::failed, Failure::malformed, true, 200, "", "", false}},
        {"ChunkSizeOverflows", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", false, false,
         {State::failed, Failure::malformed, true, 200, "", "", false}},
        {"ChunkWithoutLineEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n0\r\n\r\n", false, false,
         {State::failed, Failure::malformed, true, 200, "", "ok", false}},
        {"EndlessHeaderLine", "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpResponseParser::maxLineBytes + 10, 'a'), false, false,
         {State::failed, Failure::malformed, false, 0, "", "", false}},
        {"EndlessChunkSizeLine",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(HttpResponseParser::maxLineBytes + 10, '0'), false,
         false, {State::failed, Failure::malformed, true, 200, "", "", false}},
        {"HugeHead", "HTTP/1.1 200 OK\r\n" + QByteArray("X-Filler: " + QByteArray(1000, 'f') + "\r\n").repeated(300), false, false,
         {State::failed, Failure::malformed, false, 0, "", "", false}},
    };
    return cases;
}

class HttpResponseParse : public testing::TestWithParam<ParseCase> {};

// Whole, a byte at a time and cut in two at every point: one outcome.
TEST_P(HttpResponseParse, AnyCutOfTheBytesReadsTheSame)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(parse({c.bytes}, c.closes, c.headRequest), c.expected);
    EXPECT_EQ(parse(bytewise(c.bytes), c.closes, c.headRequest), c.expected);
    // Responses under 800 bytes are cut at every point. Longer ones take steps of size / 400,
    // about 400 cuts, because trying each point of HugeHead would parse 300 kB some 300,000 times.
    for (qsizetype at = 1; at < c.bytes.size(); at += std::max<qsizetype>(1, c.bytes.size() / 400))
        ASSERT_EQ(parse({c.bytes.left(at), c.bytes.mid(at)}, c.closes, c.headRequest), c.expected) << "cut at " << at;
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpResponseParse, testing::ValuesIn(parseCases()),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Damaged responses: never more body than bytes, and the same outcome however the bytes arrive.
TEST(HttpResponseParser, DamagedResponsesReadTheSameInAnySplit)
{
    // The fixed seed repeats the same rounds on every run, so a reported round can be reproduced.
    QRandomGenerator random(68);
    for (int round = 0; round < 3000; ++round) {
        const ParseCase& base = parseCases().at(int(random.bounded(parseCases().size())));
        QByteArray bytes = base.bytes;
        // From 0 to 3 edits; with none the row goes through intact.
        const int edits = int(random.bounded(4));
        // An earlier removal can leave nothing, and then there is no position to draw.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random.bounded(int(bytes.size())));
            switch (random.bounded(3)) {
            case 0: bytes[at] = char(random.bounded(256)); break;
            case 1: bytes.remove(at, 1 + qsizetype(random.bounded(8))); break;
            // Seven characters that matter to lines, sizes and headers, NUL among them. The bound
            // of 7 leaves out the literal's own terminator and must follow any change to the list.
            default: bytes.insert(at, "\r\n0;:\x00 "[random.bounded(7)]); break;
            }
        }
        const bool closes = random.bounded(2);
        // The row's headRequest is not passed on, so HeadHasNoBody is read here as an ordinary
        // response with a missing body.
        const Read whole = parse({bytes}, closes);
        EXPECT_LE(whole.body.size(), bytes.size());
        // Without a close the parser may rightly still be waiting, for example when an edit turns
        // a length of 5 into 9.
        if (closes)
            EXPECT_TRUE(whole.state == State::done || whole.state == State::failed) << "a close ends every response";
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < bytes.size();) {
            // Pieces of 1 to 40 bytes; mid() shortens the last one when n runs past the end.
            const qsizetype n = 1 + qsizetype(random.bounded(40));
            pieces.append(bytes.mid(at, n));
            at += n;
        }
        ASSERT_EQ(parse(pieces, closes), whole) << "round " << round << ": " << bytes.toPercentEncoding().toStdString();
    }
}

// windowBits picks the wrapper: 15 + 16 writes gzip, 15 zlib, and -15 raw deflate without header
// or checksum.
QByteArray compressed(const QByteArray& data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream and gives the largest possible output, so a
    // single deflate() with Z_FINISH completes without a loop.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The decoded body of pieces of an encoded one; nullopt once the decoder refuses.
std::optional<QByteArray> decoded(const QByteArray& coding, const QList<QByteArray>& pieces)
{
    HttpContentDecoder decoder(coding);
    QByteArray out;
    for (const QByteArray& piece : pieces)
        if (!decoder.decode(piece, out))
            return std::nullopt;
    // A body cut short is a valid beginning, so decode() may accept each piece of it; only here is
    // it known that the end never came.
    if (!decoder.finish())
        return std::nullopt;
    return out;
}

TEST(HttpContentDecoder, UndoesGzipAndDeflateInAnySplitAndRefusesDamage)
{
    QByteArray text;
    // About 60 kB of repetitive text with multi-byte characters, so small encoded pieces expand a
    // lot and splits can fall inside a character.
    for (int i = 0; i < 2000; ++i)
        text += "data: {\"delta\":\"片段 " + QByteArray::number(i) + "\"}\n\n";
    struct Case {
        const char* name;
        QByteArray coding;
        QByteArray encoded;
    };
    // "X-GZIP" checks that the coding's name ignores case, and the two deflate rows that both the
    // zlib-wrapped and the raw form are understood under one name.
    const QList<Case> cases{
        {"gzip", "gzip", compressed(text, 15 + 16)},
        {"x-gzip", "X-GZIP", compressed(text, 15 + 16)},
        {"zlib deflate", "deflate", compressed(text, 15)},
        {"raw deflate", "deflate", compressed(text, -15)},
        {"identity", "identity", text},
        {"unknown coding passes through", "br", text},
        {"none", "", text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.coding, {c.encoded}), text) << c.name;
        EXPECT_EQ(decoded(c.coding, bytewise(c.encoded)), text) << c.name;
        // Passed-through bodies have no structure in which a cut or damage could be noticed.
        if (c.encoded == text)
            continue;
        EXPECT_EQ(decoded(c.coding, {c.encoded.left(c.encoded.size() / 2)}), std::nullopt) << c.name << " cut short";
        QByteArray damaged = c.encoded;
        // Inverting 16 bytes from a third of the way in changes each of them for certain and stays
        // clear of header and trailer. Raw deflate has no checksum, so its refusal rests on the
        // compressed data itself becoming invalid.
        for (qsizetype at = damaged.size() / 3; at < damaged.size() / 3 + 16; ++at)
            damaged[at] = char(~damaged[at]);
        EXPECT_EQ(decoded(c.coding, {damaged}), std::nullopt) << c.name << " damaged";
    }
    // With no pieces decode() is never called, so finish() must tell a body that never began from
    // one that broke off.
    EXPECT_EQ(decoded("gzip", {}), QByteArray()) << "an empty body is no damage";
}

}  // namespace
