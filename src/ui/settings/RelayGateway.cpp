/*
 * Asks a relay gateway how much quota a key has left and turns the answer into display text.
 * query() makes the request and sorts out HTTP failures, keyQuota() finds the amount and unit in
 * the JSON body, number() makes the amount a decimal and amount() formats it. Failures are thrown,
 * so a returned string is a quota and not an error message.
 */
#include "ui/settings/RelayGateway.h"

#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelAPI.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace relaygateway {
namespace {

// 12 seconds, applied to the request's transfer and to both session limits.
constexpr int timeoutMs = 12'000;
constexpr qsizetype maxBodyBytes = 1'048'576;

// True only for an explicit false or the number 0; a missing key, null or a string does not count
// as disabled.
bool readsFalse(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        return false;
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return !value.toBool();
    return value.isDouble() && value.toDouble() == 0;
}

}  // namespace

QCoro::Task<QString> query(APIConnection connection, QString key, CancellationToken token)
{
    QNetworkRequest request = ModelAPI::request(connection, key, {QStringLiteral("usage")});
    // A cached reply could show an old balance, so the request goes to the network and its reply
    // is kept out of the cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);
    ModelSession session = ModelSession::standard();
    session.requestTimeoutMs = timeoutMs;
    session.resourceTimeoutMs = timeoutMs;
    std::shared_ptr<HttpTransfer> transfer = co_await HttpTransfer::open(session, request, "GET", QByteArray(), token);
    const int status = transfer->status();
    if (status == 0)
        throw ConnectionError::invalidResponse();
    // Tested before the general range check, which would otherwise report these two as a plain
    // rejection.
    if (status == 404 || status == 405)
        throw WorkspaceError(QStringLiteral("该网关不支持额度查询"));
    if (status < 200 || status > 299)
        throw ConnectionError::rejected(status);
    const QByteArray body = co_await transfer->readUpTo(maxBodyBytes);
    co_return keyQuota(body);
}

QString keyQuota(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw WorkspaceError(error.errorString());
    if (!document.isObject())
        throw ConnectionError::invalidResponse();
    const QJsonObject object = document.object();
    if (readsFalse(object, QStringLiteral("is_active")) || readsFalse(object, QStringLiteral("isValid")))
        throw WorkspaceError(QStringLiteral("此密钥已停用"));
    std::optional<QJsonObject> quota;
    if (object.value(QStringLiteral("quota")).isObject())
        quota = object.value(QStringLiteral("quota")).toObject();
    // The first key present wins: remaining at the top, then quota.remaining, then balance.
    // {"quota":{"remaining":3},"balance":5} therefore reads as 3.
    QJsonValue raw = QJsonValue::Undefined;
    if (object.contains(QStringLiteral("remaining")))
        raw = object.value(QStringLiteral("remaining"));
    else if (quota && quota->contains(QStringLiteral("remaining")))
        raw = quota->value(QStringLiteral("remaining"));
    else
        raw = object.value(QStringLiteral("balance"));
    const auto value = number(raw);
    if (!value)
        throw WorkspaceError(QStringLiteral("无法识别此接口返回的额度"));
    QString unit = QStringLiteral("单位");
    if (object.value(QStringLiteral("unit")).isString())
        unit = object.value(QStringLiteral("unit")).toString();
    else if (quota && quota->value(QStringLiteral("unit")).isString())
        unit = quota->value(QStringLiteral("unit")).toString();
    return amount(*value, unit);
}

// Takes JSON numbers and strings; null, booleans and the Undefined of a missing key give nullopt,
// which keyQuota() turns into an error.
std::optional<DecimalAmount> number(const QJsonValue& value)
{
    if (value.isDouble())
        return DecimalAmount::fromDouble(value.toDouble());
    if (value.isString())
        return DecimalAmount::parse(value.toString());
    return std::nullopt;
}

QString amount(const DecimalAmount& value, const QString& unit)
{
    const QString text = value.format(2, value.belowOneCent() ? 6 : 2);
    // The match is exact: USD puts a dollar sign in front, while usd or any other unit follows the
    // number after a space.
    if (unit == QStringLiteral("USD"))
        return QStringLiteral("$") + text;
    return text + QLatin1Char(' ') + unit;
}

}  // namespace relaygateway
