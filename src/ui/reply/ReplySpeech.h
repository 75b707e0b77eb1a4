#pragma once

#include "store/Message.h"
#include "ui/reply/SpeechEngine.h"

#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

// Reads one message aloud at a time and publishes which one, and why a
// reading could not be spoken.
class ReplySpeech : public QObject {
    Q_OBJECT

public:
    using EngineFactory = std::function<SpeechEngine*(QObject* parent)>;

    // The engine is made on first use (Qt TextToSpeech unless a factory is given).
    explicit ReplySpeech(EngineFactory factory = {}, QObject* parent = nullptr);

    const std::optional<QUuid>& activeID() const { return m_activeID; }
    // Stops reading message when it is being read; else reads it instead.
    void toggle(const Message& message);

    // The reply's answer without inline reasoning and suggestion tags; a
    // user's own message as stored.
    static QString spokenText(const Message& message);
    // "zh-CN" when a scalar lies in U+3400..U+9FFF, else the first preferred language.
    static QString languageTag(const QString& text, const QStringList& preferred);

signals:
    void activeIDChanged();
    // The message being read could not be spoken; reading has ended.
    void failed(const QString& reason);

private:
    void setActive(std::optional<QUuid> id);

    EngineFactory m_factory;
    SpeechEngine* m_engine = nullptr;
    std::optional<QUuid> m_activeID;
    quint64 m_current = 0;
};
