/*
 * Measures how fast a chat-completions event stream is decoded, from a recorded body and from one
 * built in memory. The decoder is either fed byte by byte, handing back a payload when one is
 * complete, or pushed a chunk and then drained with next() until it has nothing more. Some
 * benchmarks hand each payload on to a ChatCompletionStream, so their cost over plain decoding is
 * that of accumulating the reply. The bodies are made outside the timed loops, and each iteration
 * starts with a new decoder, so nothing carries over from one pass to the next.
 */
#include "provider/ChatCompletionStream.h"
#include "provider/ServerSentEventDecoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// A recorded chat-completions stream, repeated to about 10 MB.
const QByteArray& stream()
{
    static const QByteArray body = [] {
        QFile file(QStringLiteral(TAMSEL_BENCH_DATA "/chat-stream.sse"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing chat-stream.sse");
        const QByteArray sample = file.readAll();
        QByteArray out;
        // Whole copies are added until 10 MiB is reached, so the body may pass it by less than one
        // copy. The sample must not be empty, as only its length ends the loop.
        while (out.size() < 10 * 1024 * 1024)
            out += sample;
        return out;
    }();
    return body;
}

void BM_DecodeEvents(benchmark::State& state)
{
    const QByteArray& body = stream();
    qint64 events = 0;
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        for (char byte : body)
            if (auto payload = decoder.feed(byte)) {
                benchmark::DoNotOptimize(payload);
                ++events;
            }
    }
    // events adds up over all iterations, and kIsRate divides the sum by the measured time, giving
    // events per second.
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_DecodeEvents)->Unit(benchmark::kMillisecond);

// The body as a network read hands it over: chunks of 1,400 bytes, each decoded in one pass.
void BM_DecodeChunks(benchmark::State& state)
{
    const QByteArray& body = stream();
    constexpr qsizetype chunk = 1400;
    qint64 events = 0;
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            // The last chunk is cut to what is left, since sliced() must stay within the body:
            // 3,000 bytes go in as 1,400, 1,400 and 200.
            decoder.push(QByteArrayView(body).sliced(at, std::min(chunk, body.size() - at)));
            // A chunk may complete several events or none, so the decoder is drained before the
            // next push; an event cut by the chunk's end is finished by a later one.
            while (auto payload = decoder.next()) {
                benchmark::DoNotOptimize(payload);
                ++events;
            }
        }
    }
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_DecodeChunks)->Unit(benchmark::kMillisecond);

void BM_DecodeAndAccumulate(benchmark::State& state)
{
    const QByteArray& body = stream();
    qint64 events = 0;
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        ChatCompletionStream accumulator({});
        for (char byte : body)
            if (auto payload = decoder.feed(byte)) {
                accumulator.consume(*payload);
                ++events;
            }
        benchmark::DoNotOptimize(accumulator.text().size());
    }
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_DecodeAndAccumulate)->Unit(benchmark::kMillisecond);

// One token an event, as a chat-completions server streams plain text: the
// events arrive in chunks of about a frame's worth and each is decoded and
// accumulated as the app reads them. Prints the cost of one event.
void BM_AccumulateTextEvents(benchmark::State& state)
{
    QByteArray body;
    const QString words = QStringLiteral("模型正在生成一段回复，包含中文、English words 和标点。\n\n");
    for (int i = 0; i < 20000; ++i) {
        // words has 36 characters, so the start runs 0, 4, up to 28 and is back at 0 for i = 8;
        // taking it modulo size - 4 keeps every token four characters long.
        const QString token = words.mid((i * 4) % (words.size() - 4), 4);
        // A QJsonDocument holds an array or object but no bare string, so the token is wrapped in
        // an array and the brackets are cut off again: ["abcd"] becomes "abcd", quoted and
        // escaped. The blank line after it ends the event.
        body += R"(data: {"model":"bench-model","choices":[{"index":0,"delta":{"content":)" +
                QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact).sliced(1).chopped(1) +
                R"(},"finish_reason":null}]})" "\n\n";
    }
    constexpr qsizetype chunk = 8192;
    qint64 events = 0;
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        ChatCompletionStream accumulator({});
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            decoder.push(QByteArrayView(body).sliced(at, std::min(chunk, body.size() - at)));
            while (auto payload = decoder.next()) {
                accumulator.consume(*payload);
                ++events;
            }
        }
        benchmark::DoNotOptimize(accumulator.text().size());
    }
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    // Inverting the rate gives seconds per event: 20,000 events in 10 ms come to 5e-7, which the
    // console prints as about 500n.
    state.counters["nsPerEvent"] =
        benchmark::Counter(double(events), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AccumulateTextEvents)->Unit(benchmark::kMillisecond);

}  // namespace
