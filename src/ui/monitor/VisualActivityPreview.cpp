/*
 * Builds the fixed-size preview dialog around one snapshot. The constructor takes everything it
 * shows from the stored snapshot: a header row and, when an image is present, a fitted frame view
 * below it. Both buttons leave through reject(), and the switch button then calls the bringForward
 * action. present() turns the dialog into a sheet that deletes itself when closed.
 */
#include "ui/monitor/VisualActivityPreview.h"

#include "ui/monitor/ActivityAppIconView.h"
#include "ui/monitor/VisualFrameView.h"
#include "ui/kit/ButtonText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

VisualActivityPreview::VisualActivityPreview(VisualActivityActions actions, OperationVisualSnapshot snapshot,
                                             QWidget* parent)
    : QDialog(parent), m_actions(std::move(actions)), m_snapshot(std::move(snapshot))
{
    setObjectName(QStringLiteral("VisualActivityPreview"));
    setWindowTitle(m_snapshot.headline);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* icon = new ActivityAppIconView(m_snapshot, this);
    icon->setFixedSize(24, 24);
    header->addWidget(icon);
    auto* headline = new QLabel(m_snapshot.headline, this);
    headline->setTextFormat(Qt::PlainText);
    QFont font = headline->font();
    font.setBold(true);
    headline->setFont(font);
    header->addWidget(headline);
    header->addStretch(1);
    m_switch = new QPushButton(buttontext::literal(QStringLiteral("切换到 ") + m_snapshot.appName), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then click
    // one of them.
    m_switch->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setAutoDefault(false);
    header->addWidget(m_switch);
    header->addWidget(m_close);
    column->addLayout(header);
    // Without an image m_frame stays null, so callers of frame() must check it; the stretch then
    // keeps the header at the top.
    if (m_snapshot.image) {
        m_frame = new VisualFrameView(m_actions, {*m_snapshot.image, m_snapshot, false}, true, 21, this);
        column->addWidget(m_frame, 1);
    } else {
        column->addStretch(1);
    }
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_switch, &QPushButton::clicked, this, [this] {
        // Copied to locals because reject() closes the dialog, and present() has marked it for
        // deletion on close; the call after it must not depend on members.
        const VisualActivityActions actions = m_actions;
        const OperationVisualSnapshot snapshot = m_snapshot;
        reject();
        actions.bringForward(snapshot);
    });
    // The parent's screen comes first, then the primary one; with neither, sheetSize() gets
    // nullopt.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSizeF size = sheetSize(screen ? std::optional<QSizeF>(screen->availableGeometry().size()) : std::nullopt);
    setFixedSize(int(std::round(size.width())), int(std::round(size.height())));
}

QSizeF VisualActivityPreview::sheetSize(const std::optional<QSizeF>& available)
{
    if (!available)
        return QSizeF(768, 554.4);
    // A 1440 × 900 area gives 1152 capped to 1000 by 693; a 1200 × 800 area gives 960 × 616.
    return QSizeF(std::min(0.8 * available->width(), 1000.0), std::min(0.77 * available->height(), 720.0));
}

VisualActivityPreview* VisualActivityPreview::present(VisualActivityActions actions,
                                                      const OperationVisualSnapshot& snapshot, QWidget* window)
{
    auto* sheet = new VisualActivityPreview(std::move(actions), snapshot, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the returned pointer is valid only until the sheet closes.
    sheet->open();
    return sheet;
}
