#include "ui/reply/ReplySpeech.h"

#include "trace/InlineThinkParser.h"
#include "ui/reply/QtSpeechEngine.h"
#include "ui/reply/ReplyElicitationParser.h"

#include <QLocale>

ReplySpeech::ReplySpeech(EngineFactory factory, QObject* parent) : QObject(parent), m_factory(std::move(factory)) {}

QString ReplySpeech::spokenText(const Message& message)
{
    if (message.fromUser)
        return message.text;
    return ReplyElicitationParser::parse(InlineThinkParser::split(message.text).answer, false).cleanBody;
}

QString ReplySpeech::languageTag(const QString& text, const QStringList& preferred)
{
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x3400 && c <= 0x9FFF)
            return QStringLiteral("zh-CN");
    }
    return preferred.value(0);
}

void ReplySpeech::toggle(const Message& message)
{
    const bool wasReading = m_activeID == message.id;
    if (!m_engine) {
        m_engine = m_factory ? m_factory(this) : new QtSpeechEngine(this);
        connect(m_engine, &SpeechEngine::utteranceEnded, this, [this](quint64 utterance) {
            // A late end of a stopped or replaced utterance changes nothing.
            if (utterance == m_current) {
                m_current = 0;
                setActive(std::nullopt);
            }
        });
        connect(m_engine, &SpeechEngine::utteranceFailed, this, [this](quint64 utterance, const QString& reason) {
            if (utterance != m_current)
                return;
            m_current = 0;
            setActive(std::nullopt);
            emit failed(reason);
        });
    }
    if (m_engine->isSpeaking())
        m_engine->stop();
    m_current = 0;
    setActive(std::nullopt);
    if (wasReading)
        return;
    const QString text = spokenText(message);
    if (text.isEmpty())
        return;
    m_current = m_engine->speak(text, languageTag(text, QLocale::system().uiLanguages()));
    setActive(message.id);
}

void ReplySpeech::setActive(std::optional<QUuid> id)
{
    if (id == m_activeID)
        return;
    m_activeID = id;
    emit activeIDChanged();
}
