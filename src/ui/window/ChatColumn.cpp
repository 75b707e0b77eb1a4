#include "ui/window/ChatColumn.h"

#include "store/Workspace.h"
#include "ui/window/DesktopView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

ChatColumn::ChatColumn(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("ChatColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_transcript = new QPlainTextEdit(this);
    m_transcript->setObjectName(QStringLiteral("ChatTranscript"));
    m_transcript->setReadOnly(true);
    m_transcript->setFrameShape(QFrame::NoFrame);
    m_transcript->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_transcript->document()->setDocumentMargin(24);
    QPalette palette = m_transcript->palette();
    palette.setColor(QPalette::Base, view.ink().surface);
    palette.setColor(QPalette::Text, view.ink().text);
    m_transcript->setPalette(palette);
    QFont font = m_transcript->font();
    font.setPixelSize(14);
    m_transcript->setFont(font);
    layout->addWidget(m_transcript);
    rebuild();
}

QString ChatColumn::shownText() const
{
    return m_transcript->toPlainText();
}

void ChatColumn::rebuild()
{
    Workspace& workspace = m_view.workspace();
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    QStringList rows;
    if (conversation)
        for (const Message& message : conversation->messages) {
            const QString speaker = message.fromUser ? QStringLiteral("我")
                                                     : message.speaker.value_or(QStringLiteral("Tamsel"));
            rows.append(speaker + QStringLiteral("：") + message.text);
        }
    const QString text = rows.join(QStringLiteral("\n\n"));
    const QString key = (conversation ? conversation->id.toString() : QString()) + QString::number(text.size()) +
                        QString::number(qHash(text));
    if (key == m_shownKey)
        return;
    m_shownKey = key;
    m_transcript->setPlainText(text);
    m_transcript->verticalScrollBar()->setValue(m_transcript->verticalScrollBar()->maximum());
}
