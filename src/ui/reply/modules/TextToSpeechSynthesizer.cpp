// The speech module (libtamsel_speech.so): Qt TextToSpeech, loaded by
// QtSpeechEngine on first use.
#include "ui/reply/SpeechModuleTable.h"

#include <QLocale>
#include <QTextToSpeech>

namespace {

// The table hands the synthesizer around as a plain QObject and this cast is unchecked, so pass it
// only what make() returned.
QTextToSpeech& of(QObject* synthesizer)
{
    return *static_cast<QTextToSpeech*>(synthesizer);
}

QObject* make(QObject* parent, std::function<void(SpeechModuleTable::State)> changed)
{
    using State = SpeechModuleTable::State;
    auto* tts = new QTextToSpeech(parent);
    QObject::connect(tts, &QTextToSpeech::stateChanged, tts, [changed](QTextToSpeech::State state) {
        // Ready counts as ended, so speech cut off by stop() reports the same state as speech that
        // ran out; pausing, for one, arrives as other.
        changed(state == QTextToSpeech::Speaking ? State::speaking
                : state == QTextToSpeech::Ready  ? State::ended
                : state == QTextToSpeech::Error  ? State::failed
                                                 : State::other);
    });
    // A synthesizer already in its error state (no speech service) tells a
    // failed say() only by this signal.
    QObject::connect(tts, &QTextToSpeech::errorOccurred, tts, [changed] { changed(State::failed); });
    return tts;
}

SpeechModuleTable::Failure failure(QObject* synthesizer)
{
    using Failure = SpeechModuleTable::Failure;
    const QTextToSpeech& tts = of(synthesizer);
    // The reason is looked at only in the Error state, so the result is none whenever the
    // synthesizer has recovered.
    if (tts.state() != QTextToSpeech::Error)
        return Failure::none;
    switch (tts.errorReason()) {
    case QTextToSpeech::ErrorReason::Initialization: return Failure::service;
    case QTextToSpeech::ErrorReason::Playback: return Failure::sound;
    default: return Failure::other;
    }
}

void say(QObject* synthesizer, const QString& text, const QString& languageTag)
{
    QTextToSpeech& tts = of(synthesizer);
    if (!languageTag.isEmpty()) {
        const QLocale wanted(languageTag);
        for (const QLocale& locale : tts.availableLocales()) {
            // Only the language is compared, not the territory: the tag "en-GB" takes the first
            // English locale listed, even if that is en-US. Without a match the current locale
            // stays.
            if (locale.language() == wanted.language()) {
                tts.setLocale(locale);
                break;
            }
        }
    }
    tts.say(text);
}

const SpeechModuleTable table{
    make,
    say,
    [](QObject* synthesizer) { of(synthesizer).stop(); },
    [](QObject* synthesizer) { return of(synthesizer).state() == QTextToSpeech::Speaking; },
    failure,
};

}  // namespace

extern "C" Q_DECL_EXPORT const SpeechModuleTable* tamselSpeechTable()
{
    // The table has static storage, so callers must not free it, and it lasts only as long as this
    // module stays loaded.
    return &table;
}
