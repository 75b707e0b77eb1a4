#include "ui/composer/SendControl.h"

#include "ui/kit/ComposerButton.h"

#include <QHBoxLayout>

SendControl::SendControl(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("SendControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_steer = new ComposerButton(this);
    m_steer->setObjectName(QStringLiteral("SteerButton"));
    m_queue = new ComposerButton(this);
    m_queue->setObjectName(QStringLiteral("QueueButton"));
    m_pause = new ComposerButton(this);
    m_pause->setObjectName(QStringLiteral("PauseButton"));
    m_round = new ComposerButton(this);
    m_round->setObjectName(QStringLiteral("SendButton"));
    for (ComposerButton* button : {m_steer, m_queue, m_pause, m_round})
        row->addWidget(button);
    connect(m_steer, &QAbstractButton::clicked, this, [this] {
        if (m_actions.send)
            m_actions.send();
    });
    connect(m_queue, &QAbstractButton::clicked, this, [this] {
        if (m_actions.queue)
            m_actions.queue();
    });
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_actions.pause)
            m_actions.pause();
    });
    connect(m_round, &QAbstractButton::clicked, this, [this] {
        const auto& call = m_face.action == SendControlFace::Action::voiceMenu ? m_actions.voiceMenu : m_actions.send;
        if (call)
            call();
    });
    apply(SendControlFace::make({}), SkinPalette::classic());
}

void SendControl::styleRound(ComposerButton& button, const QString& icon, const QString& label, const SkinPalette& ink)
{
    const bool wave = icon == QStringLiteral("waveform");
    const int size = wave ? 12 : icon == QStringLiteral("stop.fill") ? 10 : 13;
    button.setRound(true);
    button.setHeight(28);
    button.setSymbol(icon, size);
    button.setText(QString());
    button.setToolTip(label);
    button.setAccessibleName(label);
    const QColor fill = wave ? (ink.isClassic() ? ink.panel : ink.selected) : (ink.isClassic() ? ink.accent : ink.bubble);
    button.setColors(wave ? ink.text : QColor(Qt::white), fill);
}

void SendControl::styleFollowUp(ComposerButton& button, const QString& title, const SkinPalette& ink)
{
    button.setLabel(title, 12, QFont::Medium);
    button.setPadding(7);
    button.setHeight(24);
    button.setRadius(12);
    button.setColors(ink.text, ink.selected);
}

void SendControl::apply(const SendControlFace& face, const SkinPalette& ink)
{
    m_face = face;
    const bool row = face.kind == SendControlFace::Kind::runRow;
    m_round->setVisible(!row);
    m_steer->setVisible(row && face.steer);
    m_queue->setVisible(row && face.queue);
    m_pause->setVisible(row && face.pause);
    if (!row) {
        styleRound(*m_round, face.icon, face.label, ink);
        m_round->setEnabled(!face.disabled);
        setToolTip(face.keyHint);
        return;
    }
    setToolTip(QString());
    styleFollowUp(*m_steer, QStringLiteral("补充"), ink);
    m_steer->setToolTip(QStringLiteral("立即补充当前任务"));
    styleFollowUp(*m_queue, QStringLiteral("排队"), ink);
    m_queue->setAccessibleName(QStringLiteral("排队发送"));
    m_steer->setEnabled(!face.followUpsDisabled);
    m_queue->setEnabled(!face.followUpsDisabled);
    styleRound(*m_pause, QStringLiteral("stop.fill"), QStringLiteral("暂停生成"), ink);
}
