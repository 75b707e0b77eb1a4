#pragma once

#include "provider/HttpTransfer.h"
#include "provider/NetworkError.h"
#include "support/EventPump.h"

#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// A whole transfer read through HttpTransfer, as the provider tests compare
// the stream pump's reading with the network manager's.
namespace transferoutcome {

// What a reader of a whole transfer saw.
struct Outcome {
    int status = -1;
    QByteArray body;
    std::optional<int> error;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "{status " << o.status << ", body '" << o.body.toStdString() << "', error " << o.error.value_or(0) << "}";
}

inline QCoro::Task<> readAll(QNetworkRequest request, Outcome* out, bool* done)
{
    try {
        auto transfer = co_await HttpTransfer::open(ModelSession::standard(), request, "POST", "{}", CancellationToken::none());
        out->status = transfer->status();
        while (auto chunk = co_await transfer->read())
            out->body += *chunk;
    } catch (const NetworkError& error) {
        out->error = error.code();
    } catch (...) {
        out->error = 1;
    }
    *done = true;
}

// stream: asked as a model stream, which the pump runs; otherwise the network manager's own reply.
inline Outcome run(const QString& url, bool stream)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", stream ? "text/event-stream" : "application/json");
    Outcome out;
    bool done = false;
    readAll(request, &out, &done);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return out;
}

// Sets (or, given nullopt, unsets) an environment variable while it lives.
struct EnvironmentWhileAlive {
    QByteArray name;
    std::optional<QByteArray> previous;
    EnvironmentWhileAlive(const char* n, const std::optional<QByteArray>& value)
        : name(n), previous(qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt)
    {
        if (value)
            qputenv(n, *value);
        else
            qunsetenv(n);
    }
    ~EnvironmentWhileAlive()
    {
        if (previous)
            qputenv(name.constData(), *previous);
        else
            qunsetenv(name.constData());
    }
};

}  // namespace transferoutcome
