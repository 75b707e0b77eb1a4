/*
 * Builds every widget of the block once, with empty text, and afterwards only refills them.
 * apply() writes a WelcomeContent into the labels, hides the parts that content lacks and colours
 * the text from the palette it is given, so no ink colour is set before its first call.
 */
#include "ui/chat/WelcomeView.h"
#include "ui/kit/PlainText.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WelcomeView::WelcomeView(std::function<void()> connectModel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WelcomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The fixed 10 pixels remain when the stretches shrink to nothing, so a tall block still keeps
    // off the edges.
    outer->addSpacing(10);
    outer->addStretch(1);
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("WelcomeBlock"));
    m_block = block;
    auto* column = new QVBoxLayout(block);
    column->setSpacing(13);
    column->setAlignment(Qt::AlignHCenter);
    m_title = plaintext::label(QString(), block);
    m_title->setObjectName(QStringLiteral("WelcomeTitle"));
    QFont font = m_title->font();
    font.setPixelSize(25);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setAlignment(Qt::AlignCenter);
    m_members = plaintext::label(QString(), block);
    m_members->setObjectName(QStringLiteral("WelcomeMembers"));
    m_members->setWordWrap(true);
    m_members->setAlignment(Qt::AlignCenter);
    m_caption = new QLabel(QStringLiteral("直接发任务，或用 @ 点名分工"), block);
    m_caption->setAlignment(Qt::AlignCenter);
    m_summary = plaintext::label(QString(), block);
    m_summary->setObjectName(QStringLiteral("WelcomeSummary"));
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setContentsMargins(20, 0, 20, 0);
    m_connect = new QPushButton(QStringLiteral("连接模型"), block);
    m_connect->setObjectName(QStringLiteral("ConnectModel"));
    // The lambda holds its own copy of the callback; an empty one makes the click do nothing.
    connect(m_connect, &QPushButton::clicked, this, [connectModel] {
        if (connectModel)
            connectModel();
    });
    // The casts give the braced list one element type, which a mix of labels and a button would
    // not deduce. Its order is the order from top to bottom.
    for (QWidget* item : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_members),
                          static_cast<QWidget*>(m_caption), static_cast<QWidget*>(m_summary),
                          static_cast<QWidget*>(m_connect)})
        column->addWidget(item, 0, Qt::AlignHCenter);
    outer->addWidget(block);
    outer->addStretch(1);
    outer->addSpacing(10);
}

void WelcomeView::apply(const WelcomeContent& content, const SkinPalette& ink)
{
    // A sheet set again repolishes its label: the view is applied on every
    // change of the history, so only a changed sheet is set.
    const auto setSheet = [](QWidget* widget, const QString& sheet) {
        if (widget->styleSheet() != sheet)
            widget->setStyleSheet(sheet);
    };
    m_content = content;
    m_title->setText(content.title);
    // HexArgb writes the alpha first, so a translucent ink keeps its transparency in the sheet.
    setSheet(m_title, QStringLiteral("color: %1;").arg(ink.text.name(QColor::HexArgb)));
    const QString secondary = QStringLiteral("color: %1;").arg(ink.muted.name(QColor::HexArgb));
    // A hidden label takes neither height nor spacing in the column, so the parts below move up.
    m_members->setVisible(content.memberNames.has_value());
    m_members->setText(content.memberNames.value_or(QString()));
    setSheet(m_members, secondary);
    m_caption->setVisible(content.groupCaption);
    setSheet(m_caption, secondary);
    m_summary->setVisible(content.summary.has_value());
    m_summary->setText(content.summary.value_or(QString()));
    setSheet(m_summary, secondary);
    m_connect->setVisible(content.connectButton);
}
