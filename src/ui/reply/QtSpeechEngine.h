#pragma once

#include "ui/reply/SpeechEngine.h"

struct SpeechModuleTable;

// Qt TextToSpeech, in a module loaded when the first engine is made, has no
// per-utterance callbacks: the engine numbers the utterances itself and ends
// the current one when the synthesizer, having started it, goes back to
// ready, or when it is stopped. An utterance the synthesizer cannot speak (no
// module, no speech service, no sound device) fails with the reason, and the
// next one gets a fresh synthesizer, so a service started meanwhile is used.
class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT

public:
    explicit QtSpeechEngine(QObject* parent = nullptr);
    // Speaks through the given module's calls (null: the module could not be loaded).
    QtSpeechEngine(const SpeechModuleTable* module, QObject* parent);
    ~QtSpeechEngine() override;

    quint64 speak(const QString& text, const QString& languageTag) override;
    void stop() override;
    bool isSpeaking() const override;

private:
    void stateChanged(int state);
    void end();
    void fail(const QString& reason);

    const SpeechModuleTable* m_module = nullptr;
    QObject* m_tts = nullptr;
    quint64 m_next = 1;
    quint64 m_current = 0;
    bool m_started = false;
};
