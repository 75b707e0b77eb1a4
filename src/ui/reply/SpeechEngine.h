#pragma once

#include <QObject>
#include <QString>

// A speech synthesizer that reports, for each utterance it was given, that
// it ended (finished, stopped or failed), and before that, when it could not
// be spoken, why. QtSpeechEngine speaks with Qt TextToSpeech.
class SpeechEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Speaks text with the voice of languageTag (empty: the default voice);
    // returns the utterance's number.
    virtual quint64 speak(const QString& text, const QString& languageTag) = 0;
    // Stops at once; the current utterance then ends.
    virtual void stop() = 0;
    virtual bool isSpeaking() const = 0;

signals:
    void utteranceEnded(quint64 utterance);
    // reason: what the user is told.
    void utteranceFailed(quint64 utterance, const QString& reason);
};
