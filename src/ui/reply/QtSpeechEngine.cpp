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

QString reasonOf(SpeechModuleTable::Failure failure)
{
    using Failure = SpeechModuleTable::Failure;
    switch (failure) {
    case Failure::service:
        return QStringLiteral("无法朗读：没有可用的语音服务。请安装并启动 speech-dispatcher 后重试。");
    case Failure::sound:
        return QStringLiteral("无法朗读：没有可用的音频输出设备。");
    case Failure::none:
    case Failure::other:
        break;
    }
    return QStringLiteral("无法朗读：语音合成出错。");
}

}  // namespace

QtSpeechEngine::QtSpeechEngine(QObject* parent) : QtSpeechEngine(speechModule(), parent) {}

QtSpeechEngine::QtSpeechEngine(const SpeechModuleTable* module, QObject* parent)
    : SpeechEngine(parent), m_module(module)
{
}

void QtSpeechEngine::stateChanged(int state)
{
    using State = SpeechModuleTable::State;
    switch (State(state)) {
    case State::speaking:
        m_started = m_current != 0;
        break;
    case State::ended:
        if (m_started)
            end();
        break;
    case State::failed:
        if (m_current)
            fail(reasonOf(m_module->failure(m_tts)));
        break;
    case State::other:
        break;
    }
}

QtSpeechEngine::~QtSpeechEngine()
{
    // The synthesizer reports an error as it goes, which must not reach an
    // engine already taken apart down to its QObject.
    if (m_tts)
        m_tts->blockSignals(true);
    delete m_tts;
    m_tts = nullptr;
}

quint64 QtSpeechEngine::speak(const QString& text, const QString& languageTag)
{
    m_current = m_next++;
    const quint64 utterance = m_current;
    if (!m_module) {
        fail(QStringLiteral("无法朗读：语音组件未能载入。"));
        return utterance;
    }
    // A synthesizer that failed stays failed: a fresh one connects again.
    if (m_tts && m_module->failure(m_tts) != SpeechModuleTable::Failure::none) {
        m_tts->blockSignals(true);
        delete m_tts;
        m_tts = nullptr;
    }
    if (!m_tts)
        m_tts = m_module->make(this, [this](SpeechModuleTable::State state) { stateChanged(int(state)); });
    // A ready state left over from a stopped utterance must not end this one.
    m_started = m_module->speaking(m_tts);
    m_module->say(m_tts, text, languageTag);
    // A say() that failed without telling (the error state was already set).
    if (m_current == utterance && !m_started && m_module->failure(m_tts) != SpeechModuleTable::Failure::none)
        fail(reasonOf(m_module->failure(m_tts)));
    return utterance;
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

void QtSpeechEngine::fail(const QString& reason)
{
    const quint64 failed = m_current;
    m_current = 0;
    m_started = false;
    if (failed)
        QTimer::singleShot(0, this, [this, failed, reason] {
            emit utteranceFailed(failed, reason);
            emit utteranceEnded(failed);
        });
}
