#include "ui/reply/QtSpeechEngine.h"

#include "platform/ModuleTable.h"
#include "ui/reply/SpeechModuleTable.h"

#include <QTimer>

namespace {

// Loaded once; it stays loaded for the life of the process. Null when the
// module cannot be loaded.
const SpeechModuleTable* speechModule()
{
    static const auto* loaded = moduleTable<SpeechModuleTable>("libtamsel_speech.so", "tamselSpeechTable");
    return loaded;
}

}  // namespace

QtSpeechEngine::QtSpeechEngine(QObject* parent) : SpeechEngine(parent), m_module(speechModule())
{
    if (!m_module)
        return;
    m_tts = m_module->make(this, [this](SpeechModuleTable::State state) {
        if (state == SpeechModuleTable::State::speaking) {
            m_started = m_current != 0;
        } else if (state == SpeechModuleTable::State::ended && m_started) {
            end();
        }
    });
}

quint64 QtSpeechEngine::speak(const QString& text, const QString& languageTag)
{
    m_current = m_next++;
    if (!m_tts) {
        const quint64 spoken = m_current;
        end();
        return spoken;
    }
    // A ready state left over from a stopped utterance must not end this one.
    m_started = m_module->speaking(m_tts);
    m_module->say(m_tts, text, languageTag);
    return m_current;
}

void QtSpeechEngine::stop()
{
    if (m_current == 0)
        return;
    if (m_tts)
        m_module->stop(m_tts);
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
