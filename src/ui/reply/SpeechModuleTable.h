#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The calls of the speech module (libtamsel_speech.so) over the synthesizer
// it makes; the module's tamselSpeechTable returns them.
struct SpeechModuleTable {
    // ended: ready again; failed: the synthesizer reported an error.
    enum class State { speaking, ended, failed, other };
    // Why the synthesizer cannot speak.
    enum class Failure { none, service, sound, other };

    // A synthesizer, a child of parent, that tells each change of its state.
    QObject* (*make)(QObject* parent, std::function<void(State)> changed) = nullptr;
    // Speaks text with the voice of languageTag's language (empty: the default voice).
    void (*say)(QObject* synthesizer, const QString& text, const QString& languageTag) = nullptr;
    void (*stop)(QObject* synthesizer) = nullptr;
    bool (*speaking)(QObject* synthesizer) = nullptr;
    // none unless the synthesizer is in its error state.
    Failure (*failure)(QObject* synthesizer) = nullptr;
};
