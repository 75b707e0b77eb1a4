#include "ui/composer/KeychainWaitNote.h"

#include "store/ComposerContext.h"

KeychainWaitNote::KeychainWaitNote(ComposerContext& composer, QWidget* parent) : QLabel(message, parent), m_composer(composer)
{
    setObjectName(QStringLiteral("KeychainWaitNote"));
    setWordWrap(true);
    setForegroundRole(QPalette::PlaceholderText);
    hide();
    m_delay.setSingleShot(true);
    m_delay.setInterval(250);
    connect(&m_delay, &QTimer::timeout, this, [this] { setVisible(m_composer.awaitingKey()); });
    connect(&composer, &ComposerContext::changed, this, &KeychainWaitNote::follow);
    follow();
}

void KeychainWaitNote::follow()
{
    if (!m_composer.awaitingKey()) {
        m_delay.stop();
        hide();
    } else if (isHidden() && !m_delay.isActive()) {
        m_delay.start();
    }
}
