#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "provider/ModelAPI.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A model turn running on the event loop, with what its callbacks saw.
struct RunningTurn {
    std::optional<QJsonObject> reply;
    std::exception_ptr error;
    bool done = false;
    QStringList texts;
    QStringList reasoning;
    QStringList narration;
    QStringList preparingCalls;  // "id name"
    QStringList order;           // "text …" and "call …" as they came
    QList<QPair<int, int>> retries;
    CancellationToken token;

    QString errorMessage() const;
    template <typename E>
    bool failedWith() const
    {
        return errorIs<E>(error);
    }
};


APIConnection localConnection(const FakeModelServer& server, std::optional<ConnectionProtocol> protocol = std::nullopt);
APIConnection localConnection(const QString& baseUrl, std::optional<ConnectionProtocol> protocol = std::nullopt);
ModelTurn simpleTurn(const APIConnection& connection, const QString& model = QStringLiteral("test-model"));
// Starts the turn with callbacks that record into the result; streamed unless plain is set.
std::shared_ptr<RunningTurn> startTurn(ModelTurn turn, bool plain = false, TurnCallbacks extra = {});
// Starts it and waits for its end.
std::shared_ptr<RunningTurn> runTurn(ModelTurn turn, bool plain = false, TurnCallbacks extra = {});

QByteArray chatChunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue());
