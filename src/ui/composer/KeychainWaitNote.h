#pragma once

#include <QLabel>
#include <QTimer>

class ComposerContext;

// The composer's line while a send waits for the keychain (a locked keyring
// shows its unlock prompt). It shows only when the wait lasts, so that a
// quick read does not flash it.
class KeychainWaitNote : public QLabel {
    Q_OBJECT
public:
    static inline const QString message = QStringLiteral("正在等待解锁钥匙串以读取 API Key，解锁后即发送…");

    KeychainWaitNote(ComposerContext& composer, QWidget* parent);

private:
    void follow();

    ComposerContext& m_composer;
    QTimer m_delay;
};
