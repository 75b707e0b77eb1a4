/*
 * Frames one terminal session at a time under a header with reopen and end buttons. The
 * constructor builds the header before it calls setSession(), because that ends in refresh(),
 * which touches the header's widgets. setSession() swaps the surface and moves the finishedChanged
 * connection, so refresh() follows the current session. Both owner callbacks run through queued
 * calls, once the click has been handled.
 */
#include "ui/projects/ProjectTerminalPane.h"

#include "projects/ProjectTerminalSession.h"
#include "ui/projects/TerminalSurface.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/Icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ProjectTerminalPane::ProjectTerminalPane(std::shared_ptr<ProjectTerminalSession> session, std::function<void()> reopen,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_reopen(std::move(reopen)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("ProjectTerminalPane"));
    auto* layout = new QVBoxLayout(this);
    // Leaves one pixel on each side for the border from paintEvent(), which the child widgets
    // would otherwise cover.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(10, 6, 6, 6);
    line->setSpacing(6);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    auto* icon = new QLabel(header);
    icon->setPixmap(icons::pixmap(QStringLiteral("terminal"), 13, palette().color(QPalette::WindowText)));
    line->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("终端"), header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    line->addWidget(title);
    line->addStretch(1);
    m_exited = new QLabel(QStringLiteral("进程已退出"), header);
    QFont caption = m_exited->font();
    // pointSizeF() is -1 for a font sized in pixels, so that kind is scaled by pixel size instead:
    // 13 px gives 11.
    if (caption.pointSizeF() > 0)
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
    else
        caption.setPixelSize(int(caption.pixelSize() * 0.85));
    m_exited->setFont(caption);
    QPalette captionPalette = m_exited->palette();
    captionPalette.setColor(QPalette::WindowText, secondary);
    m_exited->setPalette(captionPalette);
    line->addWidget(m_exited);
    m_reopenButton = new QPushButton(QStringLiteral("重新打开"), header);
    m_reopenButton->setObjectName(QStringLiteral("TerminalReopen"));
    connect(m_reopenButton, &QPushButton::clicked, this, [this] {
        // Queued, so the button's click handling is over even if the callback deletes this pane; a
        // pane deleted earlier drops the pending call.
        QMetaObject::invokeMethod(this, [this] {
            if (m_reopen)
                m_reopen();
        }, Qt::QueuedConnection);
    });
    line->addWidget(m_reopenButton);
    m_end = new QToolButton(header);
    m_end->setObjectName(QStringLiteral("TerminalEnd"));
    m_end->setAutoRaise(true);
    m_end->setIcon(icons::icon(QStringLiteral("xmark"), 12, palette().color(QPalette::WindowText)));
    m_end->setToolTip(QStringLiteral("结束终端会话"));
    m_end->setAccessibleName(QStringLiteral("结束终端会话"));
    connect(m_end, &QToolButton::clicked, this, &ProjectTerminalPane::requestEnd);
    line->addWidget(m_end);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    setSession(std::move(session));
}

void ProjectTerminalPane::setSession(std::shared_ptr<ProjectTerminalSession> session)
{
    if (session == m_session)
        return;
    // An open question was asked about the old session; accepted after the swap, it would run
    // m_close on the new one.
    if (m_confirm)
        m_confirm->reject();
    disconnect(m_watch);
    m_session = std::move(session);
    // Deleting the child also takes it out of the layout. On the first call the pointer is null
    // and nothing happens.
    delete m_surface;
    m_surface = new TerminalSurface(m_session, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_surface, 1);
    // A newly set session must not be null: it is dereferenced here and in refresh().
    m_watch = connect(m_session.get(), &ProjectTerminalSession::finishedChanged, this, &ProjectTerminalPane::refresh);
    refresh();
}

void ProjectTerminalPane::refresh()
{
    const bool finished = m_session->finished();
    m_exited->setVisible(finished);
    m_reopenButton->setVisible(finished && m_reopen != nullptr);
    if (m_surface)
        m_surface->update();
}

void ProjectTerminalPane::requestEnd()
{
    // The owner may remove this pane: it closes after the click's handling.
    auto closeLater = [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_close)
                m_close();
        }, Qt::QueuedConnection);
    };
    // A finished session has no running command to lose, so it closes without a question.
    if (m_session->finished()) {
        closeLater();
        return;
    }
    // Further clicks while the question is open are dropped; the QPointer clears itself once the
    // box is destroyed.
    if (m_confirm)
        return;
    const DestructiveConfirmation box{QStringLiteral("TerminalEndConfirmation"), QStringLiteral("结束这个终端会话？"),
                                      QStringLiteral("结束这个终端会话？"), QStringLiteral("此终端中运行的前台命令将同时结束。"),
                                      QStringLiteral("结束会话"), QString()};
    m_confirm = box.open(this, closeLater);
}

void ProjectTerminalPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12);
    painter.setPen(QPen(border, 1));
    // The half-pixel inset centres the one-pixel pen on the outermost pixels: a width of 200 is
    // stroked from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
