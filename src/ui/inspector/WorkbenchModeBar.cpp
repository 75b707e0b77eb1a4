/*
 * Builds one checkable tile for each studio mode and restyles them from the last inputs. The
 * constructor makes the tiles and keeps them, their labels and badges in hashes by mode; style()
 * sets what varies and runs again after changed inputs, a resize or a click on the current tile. A
 * click on another tile just emits modeChosen(): the mode held here changes when apply() brings it
 * back.
 */
#include "ui/inspector/WorkbenchModeBar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// One tile: its label and badge, and the selected tile's rounded card.
class ModeTile : public QAbstractButton {
public:
    ModeTile(const SkinPalette& ink, QWidget* parent) : QAbstractButton(parent), m_ink(ink)
    {
        setCheckable(true);
        setFixedHeight(27);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.35 is half the 0.7 pen, so the outline stays inside the tile; the bottom
        // gives up one more pixel for the shadow, which is the same shape moved down by 1.
        const QRectF card = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -1.35);
        QPainterPath shape;
        shape.addRoundedRect(card, 7, 7);
        painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, int(255 * 0.045)));
        painter.fillPath(shape, m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
        painter.setPen(QPen(m_ink.isClassic() ? QColor(0xE2, 0xDF, 0xD7) : m_ink.line, 0.7));
        painter.drawPath(shape);
    }
    // The child labels show the content, so the size comes from their layout and not from the
    // button's text.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

private:
    SkinPalette m_ink;
};

}  // namespace

WorkbenchModeBar::WorkbenchModeBar(SkinPalette ink, QWidget* parent) : QWidget(parent), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioModeBar"));
    setFixedHeight(38);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(3);
    for (StudioMode mode : studiomode::all()) {
        const QString title = studiomode::rawValue(mode);
        auto* tile = new ModeTile(m_ink, this);
        tile->setObjectName(QStringLiteral("StudioMode-") + title);
        tile->setAccessibleName(QStringLiteral("StudioMode-") + title);
        tile->setText(title);
        auto* content = new QHBoxLayout(tile);
        content->setSpacing(5);
        auto* label = new QLabel(title, tile);
        // The labels let the mouse through, so the tile itself is the widget under the cursor.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* badge = new QLabel(tile);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAlignment(Qt::AlignCenter);
        content->addWidget(label, 0, Qt::AlignVCenter);
        content->addWidget(badge, 0, Qt::AlignVCenter);
        // A checkable tile toggles itself on a click, so clicking the current mode would uncheck
        // it; style() checks it again and no signal goes out.
        connect(tile, &QAbstractButton::clicked, this, [this, mode] {
            if (mode != m_inputs.mode)
                emit modeChosen(mode);
            else
                style();
        });
        row->addWidget(tile, 0, Qt::AlignVCenter);
        m_tiles.insert(mode, tile);
        m_labels.insert(mode, label);
        m_badges.insert(mode, badge);
    }
    row->addStretch(1);
    style();
}

void WorkbenchModeBar::apply(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    style();
}

void WorkbenchModeBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    style();
}

void WorkbenchModeBar::style()
{
    // A width of 335 gives each tile 10 at either side, 334 gives 3; that is why a resize has to
    // restyle.
    const int padding = tilePadding(width());
    const QString capsule = QStringLiteral("QLabel{background:%1;border-radius:7px;padding:1px 4px;font-size:10px;"
                                           "font-weight:500;}")
                                .arg(m_ink.selected.name());
    for (StudioMode mode : studiomode::all()) {
        const bool selected = mode == m_inputs.mode;
        QAbstractButton* tile = m_tiles.value(mode);
        tile->setChecked(selected);
        tile->layout()->setContentsMargins(padding, 0, padding, 0);
        QLabel* label = m_labels.value(mode);
        QFont font = label->font();
        font.setPixelSize(12);
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        label->setFont(font);
        const QColor colour = selected ? m_ink.text : m_ink.muted;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        QLabel* badge = m_badges.value(mode);
        badge->setPalette(palette);
        switch (mode) {
        case StudioMode::review:
            badge->setText(QString::number(m_inputs.files));
            badge->setStyleSheet(capsule);
            badge->show();
            break;
        case StudioMode::files:
            badge->setText(QStringLiteral("Git"));
            badge->setStyleSheet(capsule);
            // A hidden badge takes no room in the layout, so the tile is narrower without it.
            badge->setVisible(m_inputs.isGit);
            break;
        case StudioMode::verification:
            badge->setText(QString());
            // A radius of 3 on a 6 by 6 label makes a full circle; HexArgb keeps the colour's
            // alpha.
            badge->setFixedSize(6, 6);
            badge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:3px;}")
                                     .arg(m_inputs.dot.name(QColor::HexArgb)));
            badge->show();
            break;
        }
        // Last, because the font weight, the padding and the badge set above change the width the
        // layout asks for.
        tile->setFixedWidth(tile->layout()->sizeHint().width());
    }
}

void WorkbenchModeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.panel);
}
