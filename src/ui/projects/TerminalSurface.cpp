#include "ui/projects/TerminalSurface.h"

#include "platform/TerminalEngine.h"
#include "projects/ProjectTerminalSession.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

const QColor kText(Qt::black);
const QColor kBackground(Qt::white);

QColor colorOf(quint32 value, const QColor& fallback)
{
    if (value == TerminalCell::kDefaultColor)
        return fallback;
    return QColor(QRgb(0xff000000u | value));
}

std::optional<TerminalKey> keyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TerminalKey::enter;
    case Qt::Key_Tab: return TerminalKey::tab;
    case Qt::Key_Backspace: return TerminalKey::backspace;
    case Qt::Key_Escape: return TerminalKey::escape;
    case Qt::Key_Up: return TerminalKey::up;
    case Qt::Key_Down: return TerminalKey::down;
    case Qt::Key_Left: return TerminalKey::left;
    case Qt::Key_Right: return TerminalKey::right;
    case Qt::Key_Insert: return TerminalKey::insert;
    case Qt::Key_Delete: return TerminalKey::del;
    case Qt::Key_Home: return TerminalKey::home;
    case Qt::Key_End: return TerminalKey::end;
    case Qt::Key_PageUp: return TerminalKey::pageUp;
    case Qt::Key_PageDown: return TerminalKey::pageDown;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}

}  // namespace

TerminalSurface::TerminalSurface(std::shared_ptr<ProjectTerminalSession> session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_engine(m_session->engine())
{
    setObjectName(QStringLiteral("TerminalSurface"));
    setAccessibleName(QStringLiteral("终端"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPointSizeF(13);
    m_font.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_font);
    m_cell = QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height()));
    m_ascent = metrics.ascent();
    resize(640, 300);
    connect(&m_engine, &TerminalEngine::screenChanged, this, [this] {
        m_back = std::min<int>(m_back, int(m_engine.scrollbackSize()));
        update();
    });
}

void TerminalSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applySize();
    // Keyboard input goes to the terminal as soon as it is shown.
    QTimer::singleShot(0, this, [this] {
        if (window() && isVisible())
            setFocus(Qt::OtherFocusReason);
    });
}

void TerminalSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySize();
}

void TerminalSurface::applySize()
{
    const int columns = std::max(2, (width() - 8) / m_cell.width());
    const int rows = std::max(1, (height() - 8) / m_cell.height());
    m_engine.resize(rows, columns);
}

void TerminalSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setFont(m_font);
    const int rows = m_engine.rows();
    const int columns = m_engine.columns();
    const qsizetype scrollback = m_engine.scrollbackSize();
    const QPoint origin(4, 4);

    for (int row = 0; row < rows; ++row) {
        // Row r of the view shows scroll-back while scrolled back.
        const int source = row - m_back;
        const int y = origin.y() + row * m_cell.height();
        for (int column = 0; column < columns; ++column) {
            TerminalCell cell;
            if (source >= 0) {
                cell = m_engine.cell(source, column);
            } else {
                const qsizetype index = scrollback + source;
                if (index < 0)
                    break;
                const TerminalLine& line = m_engine.scrollbackLine(index);
                if (column >= line.size())
                    break;
                cell = line.at(column);
            }
            if (cell.width == 0)
                continue;
            QColor fg = colorOf(cell.foreground, kText);
            QColor bg = colorOf(cell.background, kBackground);
            if (cell.reverse)
                std::swap(fg, bg);
            const QRect box(origin.x() + column * m_cell.width(), y, m_cell.width() * std::max<int>(1, cell.width),
                            m_cell.height());
            if (bg != kBackground)
                painter.fillRect(box, bg);
            if (cell.isBlank())
                continue;
            QFont font = m_font;
            font.setBold(cell.bold);
            font.setItalic(cell.italic);
            font.setUnderline(cell.underline);
            if (cell.bold || cell.italic || cell.underline)
                painter.setFont(font);
            painter.setPen(fg);
            painter.drawText(QPoint(box.x(), y + m_ascent), cell.text());
            if (cell.bold || cell.italic || cell.underline)
                painter.setFont(m_font);
        }
    }

    if (m_back == 0 && m_engine.cursorVisible() && !m_session->finished()) {
        const QPoint cursor = m_engine.cursor();
        const QRect box(origin.x() + cursor.x() * m_cell.width(), origin.y() + cursor.y() * m_cell.height(),
                        m_cell.width(), m_cell.height());
        if (hasFocus()) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(box, Qt::white);
        } else {
            painter.setPen(kText);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
}

void TerminalSurface::keyPressEvent(QKeyEvent* event)
{
    if (m_session->finished()) {
        event->ignore();
        return;
    }
    m_back = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->matches(QKeySequence::Paste) && (modifiers & Qt::ShiftModifier)) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard())
            m_engine.paste(clipboard->text());
        return;
    }
    if (const std::optional<TerminalKey> key = keyOf(event->key())) {
        m_engine.sendKey(*key, modifiers & ~Qt::KeypadModifier);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        const int key = event->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const char control = char(key - Qt::Key_A + 1);
            m_engine.write(QByteArrayView(&control, 1));
            return;
        }
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        if (modifiers & Qt::AltModifier)
            m_engine.write("\x1b");
        m_engine.sendText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalSurface::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() && !m_session->finished())
        m_engine.sendText(event->commitString());
    event->accept();
}

void TerminalSurface::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 40;
    m_back = std::clamp(m_back + steps, 0, int(m_engine.scrollbackSize()));
    update();
    event->accept();
}

bool TerminalSurface::focusNextPrevChild(bool)
{
    // Tab belongs to the shell.
    return false;
}
