#include "provider/ServerSentEventDecoder.h"

#include "base/Errors.h"
#include "base/Text.h"

#include <QJsonDocument>
#include <QStringDecoder>

std::optional<QString> ServerSentEventDecoder::feed(char byte)
{
    if (byte == '\n' && m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        return std::nullopt;
    }
    m_afterCarriageReturn = byte == '\r';
    if (byte == '\r' || byte == '\n')
        return endLine();
    m_lineBuffer.append(byte);
    return std::nullopt;
}

std::optional<QString> ServerSentEventDecoder::endLine()
{
    struct Reset {
        ServerSentEventDecoder* decoder;
        ~Reset()
        {
            decoder->m_lineBuffer.clear();
            decoder->m_atStreamStart = false;
        }
    } reset{this};

    if (m_lineBuffer.isEmpty()) {
        const QString joined = m_dataLines.join(QLatin1Char('\n'));
        m_dataLines.clear();
        if (joined.isEmpty())
            return std::nullopt;
        return joined;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString line = decoder.decode(m_lineBuffer);
    if (decoder.hasError())
        throw WorkspaceError(QStringLiteral("事件流的 UTF-8 编码无效。"));
    if (m_atStreamStart && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    if (line == QStringLiteral("data")) {
        m_dataLines.append(QString());
    } else if (line.startsWith(QStringLiteral("data:"))) {
        QString value = line.mid(5);
        if (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        m_dataLines.append(value);
    }
    return std::nullopt;
}

std::optional<QString> ServerSentEventDecoder::finalModelEvent()
{
    if (!m_lineBuffer.isEmpty()) {
        try {
            endLine();
        } catch (const WorkspaceError&) {
            return std::nullopt;
        }
    }
    const QString joined = m_dataLines.join(QLatin1Char('\n'));
    if (text::trimmed(joined) == QStringLiteral("[DONE]"))
        return joined;
    if (joined.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(joined.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return joined;
    return std::nullopt;
}
