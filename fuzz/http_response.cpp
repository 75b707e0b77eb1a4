// The HTTP/1.1 response reader and body decoder a streamed provider request
// reads its socket with, fed in pieces as a connection delivers them.
#include "FuzzInput.h"

#include "provider/HttpContentDecoder.h"
#include "provider/HttpResponseParser.h"

#include <QList>

namespace {

struct Outcome {
    HttpResponseParser::State state;
    HttpResponseParser::Failure failure;
    bool head;
    int status;
    QByteArray body;
    QByteArray coding;
    bool operator==(const Outcome&) const = default;
};

Outcome parse(const QList<QByteArray>& pieces, bool headRequest, bool closes)
{
    HttpResponseParser parser(headRequest);
    QByteArray body;
    for (const QByteArray& piece : pieces) {
        parser.feed(piece);
        body += parser.takeBody();
    }
    if (closes)
        parser.close();
    body += parser.takeBody();
    return {parser.state(), parser.failure(), parser.hasHead(), parser.hasHead() ? parser.status() : 0, body,
            parser.header("Content-Encoding")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const std::uint8_t step = input.byte();
    const QByteArray bytes = input.rest();
    const bool headRequest = mode & 1;
    const bool closes = mode & 2;

    const Outcome whole = parse({bytes}, headRequest, closes);
    FUZZ_CHECK(whole.body.size() <= bytes.size());
    FUZZ_CHECK(!closes || whole.state == HttpResponseParser::State::done || whole.state == HttpResponseParser::State::failed);
    FUZZ_CHECK(whole.state != HttpResponseParser::State::body || whole.head);
    // However the connection cuts the bytes, they read the same.
    QList<QByteArray> pieces;
    const qsizetype n = 1 + step % 17;
    for (qsizetype at = 0; at < bytes.size(); at += n)
        pieces.append(bytes.mid(at, n));
    FUZZ_CHECK(parse(pieces, headRequest, closes) == whole);

    // The body through the decoder, with the answer's own coding when it names
    // one, as the stream does: whole and in pieces, the same bytes, or refused both ways.
    const QByteArray coding = !whole.coding.isEmpty() ? whole.coding : QByteArray((mode & 4) ? "gzip" : "deflate");
    HttpContentDecoder once(coding);
    QByteArray onceOut;
    const bool onceOk = once.decode(whole.body, onceOut) && once.finish();
    HttpContentDecoder split(coding);
    QByteArray splitOut;
    bool splitOk = true;
    for (qsizetype at = 0; at < whole.body.size() && splitOk; at += n)
        splitOk = split.decode(QByteArrayView(whole.body).sliced(at, std::min(n, whole.body.size() - at)), splitOut);
    splitOk = splitOk && split.finish();
    FUZZ_CHECK(onceOk == splitOk);
    FUZZ_CHECK(!onceOk || onceOut == splitOut);

    // With a low safety threshold: never more than the ratio allows past it,
    // and what it gives is the start of what the default decoder gives.
    const qint64 threshold = 64 << (mode >> 4);
    HttpContentDecoder guarded(coding, threshold);
    QByteArray guardedOut;
    const bool guardedOk = guarded.decode(whole.body, guardedOut) && guarded.finish();
    if (guarded.active())
        FUZZ_CHECK(guardedOut.size() < threshold + 16384 ||
                   guardedOut.size() <= HttpContentDecoder::maxRatio * whole.body.size() + 16384);
    FUZZ_CHECK(onceOut.startsWith(guardedOut));
    FUZZ_CHECK(!guardedOk || (onceOk && guardedOut == onceOut));
    return 0;
}
