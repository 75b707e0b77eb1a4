// The speech module (libtamsel_speech.so): Qt TextToSpeech, loaded by
// QtSpeechEngine on first use.
#include "ui/reply/SpeechModuleTable.h"

#include <QLocale>
#include <QTextToSpeech>

namespace {

QTextToSpeech& of(QObject* synthesizer)
{
    return *static_cast<QTextToSpeech*>(synthesizer);
}

QObject* make(QObject* parent, std::function<void(SpeechModuleTable::State)> changed)
{
    auto* tts = new QTextToSpeech(parent);
    QObject::connect(tts, &QTextToSpeech::stateChanged, tts, [changed = std::move(changed)](QTextToSpeech::State state) {
        using State = SpeechModuleTable::State;
        changed(state == QTextToSpeech::Speaking                                    ? State::speaking
                : state == QTextToSpeech::Ready || state == QTextToSpeech::Error ? State::ended
                                                                                 : State::other);
    });
    return tts;
}

void say(QObject* synthesizer, const QString& text, const QString& languageTag)
{
    QTextToSpeech& tts = of(synthesizer);
    if (!languageTag.isEmpty()) {
        const QLocale wanted(languageTag);
        for (const QLocale& locale : tts.availableLocales()) {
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
};

}  // namespace

extern "C" Q_DECL_EXPORT const SpeechModuleTable* tamselSpeechTable()
{
    return &table;
}
