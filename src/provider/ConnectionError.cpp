/*
 * Builds the user-facing errors of provider calls from a kind and one number, and sorts them into
 * groups that callers can test. The number is an HTTP status, a keychain status or a flag,
 * depending on the kind, and messageFor turns the pair into text. For refused requests, refused
 * picks between a stated wait and the service's own words, which are added after that text.
 */
#include "provider/ConnectionError.h"

#include "base/Text.h"
#include "base/TextControls.h"
#include "platform/KeychainAdvice.h"

#include <QJsonDocument>
#include <QJsonObject>

ConnectionError ConnectionError::rejected(int status, const QString& serviceWords)
{
    // Statuses with advice of their own keep it alone; the others say only
    // the status, and the service's words tell what it refused.
    bool ownAdvice = false;
    switch (status) {
    case 401: case 402: case 403: case 404: case 408: case 429: case 502: case 503: case 504: case 522: case 524:
        ownAdvice = true;
        break;
    default: break;
    }
    return ConnectionError(Kind::rejected, status, ownAdvice ? QString() : serviceSaid(serviceWords));
}

ConnectionError ConnectionError::rejectedWithWait(int status, int seconds)
{
    return ConnectionError(Kind::rejected, status, QStringLiteral("请在 %1 秒后重试。").arg(seconds));
}

ConnectionError ConnectionError::refused(int status, const QByteArray& retryAfter, const QString& serviceWords)
{
    bool whole = false;
    // whole turns false for anything but a plain integer, such as the date form of Retry-After.
    // "30" names a wait of 30 seconds; a 429 without a usable number falls through to rejected,
    // which drops the service's words.
    const int seconds = retryAfter.trimmed().toInt(&whole);
    if (status == 429 && whole && seconds > 0)
        return rejectedWithWait(status, seconds);
    return rejected(status, serviceWords);
}

QString ConnectionError::serviceSaid(const QString& words)
{
    const QString trimmed = text::trimmed(words);
    if (trimmed.isEmpty())
        return {};
    // The cut comes before the escaping, so an escape sequence is never split and the result may
    // run longer than 400 characters.
    return QStringLiteral("服务商说明：") + text::escapedLayoutControls(text::graphemePrefix(trimmed, 400));
}

QString ConnectionError::bodyMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    // toObject gives an empty object when error is a string or absent, so inner is then undefined
    // and the next forms are tried.
    const QJsonValue inner = error.toObject().value(QStringLiteral("message"));
    if (inner.isString())
        return inner.toString();
    if (error.isString())
        return error.toString();
    const QJsonValue top = object.value(QStringLiteral("message"));
    // A body with choices is a model reply, so its message field is not taken for an error text.
    return top.isString() && !object.contains(QStringLiteral("choices")) ? top.toString() : QString();
}

QString ConnectionError::messageFor(Kind kind, int value)
{
    switch (kind) {
    case Kind::rejected:
        switch (value) {
        case 401: return QStringLiteral("模型接口返回 HTTP 401。请在「模型与连接」核对服务商地址和 API Key，再点「测试」。");
        case 402: return QStringLiteral("模型接口返回账户余额或额度不足（HTTP 402）。请检查服务商余额，或在「模型与连接」中切换其他可用模型。");
        case 403: return QStringLiteral("模型接口返回 HTTP 403。请检查服务商账户对当前模型和接口的访问权限，再测试连接。");
        case 404: return QStringLiteral("接口或模型不存在，请检查地址和模型 ID。");
        case 408: return QStringLiteral("模型服务返回 HTTP 408，请求已超时。");
        case 429: return QStringLiteral("达到服务商请求频率或额度限制，请稍后重试。");
        case 502: return QStringLiteral("模型网关未能从上游取得有效响应（HTTP 502）。");
        case 503: return QStringLiteral("模型服务暂时不可用（HTTP 503）。");
        case 504: return QStringLiteral("模型网关等待上游响应超时（HTTP 504）。");
        case 522:
        case 524: return QStringLiteral("HTTP %1：模型网关等待上游响应超时。").arg(value);
        default: return QStringLiteral("接口请求失败（HTTP %1）。").arg(value);
        }
    case Kind::modelTimedOut:
        // Here value is a flag: 1 for the total deadline, 0 for a wait without new data.
        return value ? QStringLiteral("本次模型请求已达到总等待时间。") : QStringLiteral("等待模型返回新数据时连接超时。");
    case Kind::keychain:
        return QStringLiteral("无法更新钥匙串，API Key 未被保存或移除。") + keychainadvice::of(value);
    case Kind::keychainRead:
        return QStringLiteral("无法读取钥匙串中此连接的 API Key。") + keychainadvice::of(value);
    case Kind::invalidURL: return QStringLiteral("请输入有效的 HTTPS API 地址。本机接口支持 HTTP。");
    case Kind::invalidResponse: return QStringLiteral("接口返回的内容与 OpenAI 兼容格式不一致。");
    case Kind::interruptedStream: return QStringLiteral("模型回复在传输中断开。");
    case Kind::outputLengthLimit: return QStringLiteral("本次生成达到模型的输出长度上限，回复中断。");
    case Kind::incompleteToolArguments: return QStringLiteral("模型结束回复时，工具参数仍不完整。");
    }
    return {};
}

bool ConnectionError::isTransientGateway() const
{
    if (m_kind != Kind::rejected)
        return false;
    switch (m_value) {
    // 520, 521 and 523 count here although messageFor gives them only the general text. A plain
    // 500 does not count.
    case 502: case 503: case 504: case 520: case 521: case 522: case 523: case 524: return true;
    default: return false;
    }
}

bool ConnectionError::isTimeout() const
{
    if (m_kind == Kind::modelTimedOut)
        return true;
    // 504, 522 and 524 also satisfy isTransientGateway, so the two tests overlap and a caller
    // using both must mind their order.
    return m_kind == Kind::rejected && (m_value == 408 || m_value == 504 || m_value == 522 || m_value == 524);
}

bool ConnectionError::isInterruptedStream() const
{
    // Covers more than a dropped connection: the length limit and incomplete arguments thrown by
    // ChatCompletionStream::message belong here too.
    return m_kind == Kind::interruptedStream || m_kind == Kind::outputLengthLimit || m_kind == Kind::incompleteToolArguments;
}
