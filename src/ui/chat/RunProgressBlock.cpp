#include "ui/chat/RunProgressBlock.h"

#include "ui/live/LiveTurnProgressView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RunProgressBlock::RunProgressBlock(const ThinkingInk& ink, Resolve resolve,
                                   std::function<void(const OperationCodePreview&, std::optional<QUuid>)> openInspector,
                                   std::function<void()> disclosureChanged, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_resolve(std::move(resolve)), m_openInspector(std::move(openInspector)),
      m_disclosureChanged(std::move(disclosureChanged))
{
    setObjectName(QStringLiteral("RunProgressBlock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    m_speaker = new QLabel(this);
    m_speaker->setObjectName(QStringLiteral("RunSpeaker"));
    QFont font = m_speaker->font();
    font.setBold(true);
    m_speaker->setFont(font);
    m_speaker->hide();
    column->addWidget(m_speaker);
}

void RunProgressBlock::makeCard()
{
    if (m_card)
        m_card->deleteLater();
    // The file opened from the card belongs to the run shown when it is opened.
    auto open = [this](const OperationCodePreview& preview) {
        if (m_openInspector)
            m_openInspector(preview, m_state.runID);
    };
    m_card = new LiveTurnProgressView(m_ink, open, m_disclosureChanged, this);
    ++m_cardsMade;
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_card);
}

void RunProgressBlock::apply(const LiveRunState& state)
{
    if (m_applied && state == m_state)
        return;
    const bool newRun = !m_applied || state.runID != m_state.runID;
    m_state = state;
    m_applied = true;
    if (state.speaker) {
        m_speaker->setText(state.speaker->value(QStringLiteral("name")).toString());
        m_speaker->show();
    } else {
        m_speaker->hide();
    }
    if (newRun || !m_card)
        makeCard();
    m_card->setInput(state.card);
    applyApproval(state.approval);
}

void RunProgressBlock::applyApproval(const std::optional<Approval>& approval)
{
    if (approval == m_shownApproval)
        return;
    m_shownApproval = approval;
    if (m_approval) {
        m_approval->deleteLater();
        m_approval = nullptr;
        m_decline = m_accept = nullptr;
    }
    if (!approval)
        return;
    const bool login = approval->loginHandoff;
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("ApprovalCard"));
    card->setStyleSheet(QStringLiteral("#ApprovalCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg((m_ink.look.skin.isClassic() ? QColor(Qt::white) : m_ink.look.skin.surface).name(QColor::HexArgb),
                                 m_ink.look.skin.line.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* context = new QLabel(login ? QStringLiteral("等待网页登录") : QStringLiteral("等待你确认"), card);
    context->setObjectName(QStringLiteral("ApprovalContext"));
    column->addWidget(context);
    auto* title = new QLabel(approval->action, card);
    title->setObjectName(QStringLiteral("ApprovalTitle"));
    title->setWordWrap(true);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* detail = new QLabel(approval->target, card);
    detail->setWordWrap(true);
    detail->setTextFormat(Qt::PlainText);
    column->addWidget(detail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_decline = new QPushButton(login ? QStringLiteral("停止任务") : QStringLiteral("拒绝"), card);
    m_decline->setObjectName(QStringLiteral("ApprovalDecline"));
    m_accept = new QPushButton(login ? QStringLiteral("已完成，继续") : QStringLiteral("允许一次"), card);
    m_accept->setObjectName(QStringLiteral("ApprovalAccept"));
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);
    const QUuid id = approval->id;
    connect(m_decline, &QPushButton::clicked, this, [this, id] { if (m_resolve) m_resolve(false, id); });
    connect(m_accept, &QPushButton::clicked, this, [this, id] { if (m_resolve) m_resolve(true, id); });
    m_approval = card;
    layout()->addWidget(card);
}
