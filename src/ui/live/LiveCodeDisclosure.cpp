/*
 * Shows a clickable chip with a file's name and change counts, and the code itself below it when
 * unfolded. The constructor builds the fixed widgets once; after that, new previews and clicks
 * change the members and go through refresh, which brings the widgets in line with them. With an
 * inspector callback set, a click hands over the current preview and the fold state stays as it
 * was.
 */
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/kit/PlainText.h"

#include "ui/reply/OperationCodeViewer.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LiveCodeDisclosure::LiveCodeDisclosure(OperationCodePreview preview, bool isGenerating, const ThinkingInk& ink,
                                       OpenInspectorFile openInspectorFile, QWidget* parent)
    : QWidget(parent), m_preview(std::move(preview)), m_generating(isGenerating), m_ink(ink),
      m_open(std::move(openInspectorFile))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_chip = new QPushButton(this);
    m_chip->setObjectName(QStringLiteral("LiveCodePreviewButton"));
    m_chip->setFlat(true);
    m_chip->setCursor(Qt::PointingHandCursor);
    m_chip->setStyleSheet(QStringLiteral("#LiveCodePreviewButton{%1}").arg(m_ink.filePillStyle(0.055)));
    auto* row = new QHBoxLayout(m_chip);
    row->setContentsMargins(7, 3, 7, 3);
    row->setSpacing(6);
    const QString muted = m_ink.muted().name();
    auto* icon = new QLabel(QStringLiteral("▤"), m_chip);
    icon->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(muted));
    m_name = plaintext::label(QString(), m_chip);
    m_name->setStyleSheet((ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:12px;color:%1;")).arg(muted));
    m_counts = new QLabel(m_chip);
    m_chevron = new QLabel(m_chip);
    m_chevron->setStyleSheet(QStringLiteral("font-size:9px;color:%1;").arg(muted));
    for (QLabel* label : {icon, m_name, m_counts, m_chevron}) {
        // The labels lie on top of the button, so they must let mouse events through for the whole
        // chip to react to clicks.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
    }
    column->addWidget(m_chip, 0, Qt::AlignLeft);
    connect(m_chip, &QPushButton::clicked, this, [this] {
        if (m_open) {
            m_open(m_preview);
            return;
        }
        m_expanded = !m_expanded;
        refresh();
    });
    refresh();
}

void LiveCodeDisclosure::setPreview(const OperationCodePreview& preview, bool isGenerating)
{
    // An unchanged preview returns early, which spares the text and size work when frames repeat.
    if (preview == m_preview && isGenerating == m_generating)
        return;
    m_preview = preview;
    m_generating = isGenerating;
    refresh();
}

void LiveCodeDisclosure::refresh()
{
    // The name is shortened in the middle at 260 pixels, which keeps both its start and its
    // extension readable.
    m_name->setText(m_name->fontMetrics().elidedText(m_preview.fileName, Qt::ElideMiddle, 260));
    const QString counts = changeCountsHtml(m_preview, m_ink);
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
    m_chevron->setText(m_expanded ? QStringLiteral("⌃") : QStringLiteral("⌄"));
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. Without these minimums the labels could be squeezed or cut off, so they are set
    // again after each text change.
    m_chip->setMinimumHeight(m_chip->layout()->sizeHint().height());
    m_chip->setMinimumWidth(m_chip->layout()->sizeHint().width());
    // The viewer is created at the first unfolding and kept from then on. Folding only hides it,
    // and it goes on receiving previews while hidden, so it is current when shown again.
    if (m_expanded && !m_viewer) {
        m_viewer = new OperationCodeViewer(m_preview, m_generating, ChatOperation::State::draft, m_ink, this);
        layout()->addWidget(m_viewer);
    } else if (m_viewer) {
        m_viewer->setPreview(m_preview, m_generating);
    }
    if (m_viewer)
        m_viewer->setVisible(m_expanded);
}
