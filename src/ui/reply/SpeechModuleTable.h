#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The calls of the speech module (libtamsel_speech.so) over the synthesizer
// it makes; the module's tamselSpeechTable returns them.
struct SpeechModuleTable {
    enum class State { speaking, ended, other };  // ended: ready again, or failed

    // A synthesizer, a child of parent, that tells each change of its state.
    QObject* (*make)(QObject* parent, std::function<void(State)> changed) = nullptr;
    // Speaks text with the voice of languageTag's language (empty: the default voice).
    void (*say)(QObject* synthesizer, const QString& text, const QString& languageTag) = nullptr;
    void (*stop)(QObject* synthesizer) = nullptr;
    bool (*speaking)(QObject* synthesizer) = nullptr;
};
