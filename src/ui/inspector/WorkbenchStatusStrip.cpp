/*
 * Shows a WorkbenchStatus as a row of labels on a flat, clickable bar. apply() stores the status,
 * refreshes the labels and ends in fit(), which decides whether the snapshot symbol and text are
 * visible. Resizing runs fit() again on the stored status, so visibility follows both content and
 * width. The constructor applies the status of default inputs, so the labels are filled before a
 * caller supplies one.
 */
#include "ui/inspector/WorkbenchStatusStrip.h"
#include "ui/kit/PlainText.h"

#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

QLabel* stripLabel(QWidget* parent)
{
    auto* label = plaintext::label(QString(), parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    // Clicks pass through the label to the button beneath, so the whole strip reacts as one.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void tint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

WorkbenchStatusStrip::WorkbenchStatusStrip(SkinPalette ink, QWidget* parent)
    : QAbstractButton(parent), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioVerificationStrip"));
    setAccessibleName(QStringLiteral("StudioVerificationStrip"));
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(6);
    m_icon = stripLabel(this);
    m_text = stripLabel(this);
    m_text->setObjectName(QStringLiteral("StudioStatusText"));
    m_snapshotIcon = stripLabel(this);
    m_snapshotText = stripLabel(this);
    m_snapshotText->setObjectName(QStringLiteral("StudioSnapshotText"));
    m_chevron = stripLabel(this);
    m_chevron->setPixmap(icons::pixmap(QStringLiteral("chevron.up"), 9, m_ink.muted, devicePixelRatioF()));
    tint(m_snapshotText, m_ink.muted);
    row->addWidget(m_icon);
    row->addWidget(m_text);
    row->addStretch(1);
    row->addWidget(m_snapshotIcon);
    row->addWidget(m_snapshotText);
    row->addWidget(m_chevron);
    m_snapshotIcon->setPixmap(icons::pixmap(QStringLiteral("shield.checkered"), 12, m_ink.muted, devicePixelRatioF()));
    apply(WorkbenchStatus::of({}));
}

QColor WorkbenchStatusStrip::colorOf(const WorkbenchStatus& status) const
{
    if (!status.tone)
        return m_ink.muted;
    // A surface lightness below 128 selects the dark variant of the tone. A tone without a colour
    // of its own falls back to muted, like no tone at all.
    const bool dark = m_ink.surface.lightness() < 128;
    const std::optional<QRgb> rgb = StudioVerification::rgb(*status.tone, dark);
    return rgb ? QColor::fromRgb(*rgb) : m_ink.muted;
}

void WorkbenchStatusStrip::apply(const WorkbenchStatus& status)
{
    // m_applied lets the first call through whatever m_status holds by default; after that an
    // equal status skips redrawing the pixmap and laying out again.
    if (m_applied && status == m_status)
        return;
    m_applied = true;
    m_status = status;
    const QColor colour = colorOf(status);
    m_icon->setPixmap(icons::pixmap(status.icon, 12, colour, devicePixelRatioF()));
    m_text->setText(status.text);
    tint(m_text, colour);
    m_snapshotText->setText(status.snapshotText.value_or(QString()));
    setToolTip(plaintext::toolTip(status.text));
    // Must come last: fit() reads the stored status and the size hints of the texts just set.
    fit();
}

void WorkbenchStatusStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    fit();
}

void WorkbenchStatusStrip::fit()
{
    const bool snapshot = m_status.snapshotText.has_value();
    m_snapshotIcon->setVisible(snapshot);
    if (!snapshot) {
        m_snapshotText->hide();
        return;
    }
    // The status keeps its room; the snapshot text gives way to its bare symbol.
    const int fixed = 11 + 12 + 6 + m_text->sizeHint().width() + 6 + 12 + 6 + 9 + 11 + 6;
    // The fixed part is 79 plus the status text's width. With a status of 100 and a snapshot text
    // of 80, the text shows from a width of 79 + 100 + 80 + 6 = 265.
    m_snapshotText->setVisible(fixed + m_snapshotText->sizeHint().width() + 6 <= width());
}

void WorkbenchStatusStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The base class's painting is replaced entirely; the labels are child widgets and draw
    // themselves on top.
    painter.fillRect(rect(), m_ink.panel);
    painter.fillRect(QRectF(0, 0, width(), 0.75), m_ink.line);
}
