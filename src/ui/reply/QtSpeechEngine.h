#pragma once

#include "ui/reply/SpeechEngine.h"

struct SpeechModuleTable;

// Qt TextToSpeech, in a module loaded when the first engine is made, has no
// per-utterance callbacks: the engine numbers the utterances itself and ends
// the current one when the synthesizer, having started it, goes back to
// ready, or when it is stopped. Without the module every utterance ends at once.
class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT

public:
    explicit QtSpeechEngine(QObject* parent = nullptr);

    quint64 speak(const QString& text, const QString& languageTag) override;
    void stop() override;
    bool isSpeaking() const override;

private:
    void end();

    const SpeechModuleTable* m_module = nullptr;
    QObject* m_tts = nullptr;
    quint64 m_next = 1;
    quint64 m_current = 0;
    bool m_started = false;
};
