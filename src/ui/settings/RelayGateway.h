#pragma once

#include "provider/APIConnection.h"
#include "ui/settings/DecimalAmount.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "base/CancellationToken.h"

// The key balance a relay gateway reports under <base URL>/usage.
namespace relaygateway {

// GET <base>/usage with the bearer key, 12 s time-out, no redirects; the amount text.
// Throws the request builder's, the transport's, ConnectionError or WorkspaceError.
QCoro::Task<QString> query(APIConnection connection, QString key, CancellationToken token = CancellationToken::none());
// The amount text of a reply body.
QString keyQuota(const QByteArray& body);
// A JSON number or a plain decimal string; nullopt for anything else.
std::optional<DecimalAmount> number(const QJsonValue& value);
// "$12.35" for USD, else "1500.00 CNY"; half-even, 2 fraction digits (up to 6 below 0.01).
QString amount(const DecimalAmount& value, const QString& unit);

}  // namespace relaygateway
