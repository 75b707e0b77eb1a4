#include "ui/reply/QtSpeechEngine.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QTimer>

QtSpeechEngine::QtSpeechEngine(QObject* parent) : SpeechEngine(parent)
{
    m_tts = new QTextToSpeech(this);
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking) {
            m_started = m_current != 0;
        } else if ((state == QTextToSpeech::Ready || state == QTextToSpeech::Error) && m_started) {
            end();
        }
    });
}

quint64 QtSpeechEngine::speak(const QString& text, const QString& languageTag)
{
    if (!languageTag.isEmpty()) {
        const QLocale wanted(languageTag);
        for (const QLocale& locale : m_tts->availableLocales()) {
            if (locale.language() == wanted.language()) {
                m_tts->setLocale(locale);
                break;
            }
        }
    }
    m_current = m_next++;
    // A ready state left over from a stopped utterance must not end this one.
    m_started = m_tts->state() == QTextToSpeech::Speaking;
    m_tts->say(text);
    return m_current;
}

void QtSpeechEngine::stop()
{
    if (m_current == 0)
        return;
    m_tts->stop();
    end();
}

bool QtSpeechEngine::isSpeaking() const
{
    return m_current != 0;
}

void QtSpeechEngine::end()
{
    const quint64 ended = m_current;
    m_current = 0;
    m_started = false;
    if (ended)
        QTimer::singleShot(0, this, [this, ended] { emit utteranceEnded(ended); });
}
