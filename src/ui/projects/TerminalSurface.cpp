/*
 * Draws a terminal engine's grid of cells and turns key, input-method and wheel events into engine
 * calls. The widget's size decides the grid: applySize() divides it by the cell measured in the
 * constructor. Output comes back through screenChanged, which starts a one-shot timer, and
 * paintEvent() then reads the cells afresh. Painting, wheel and keys share m_back, the number of
 * rows scrolled back; zero is the live screen.
 */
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
    // QRgb keeps alpha in its top byte, so the OR makes the colour opaque: 0x336699 becomes
    // 0xff336699.
    return QColor(QRgb(0xff000000u | value));
}

// An empty answer sends keyPressEvent() on to control letters and plain text.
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
    // Relies on f1 to f12 being consecutive in TerminalKey, as they are in Qt: F5 becomes f1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}

}  // namespace

// The engine is taken through m_session because the parameter has already been moved from.
TerminalSurface::TerminalSurface(std::shared_ptr<ProjectTerminalSession> session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_engine(m_session->engine())
{
    setObjectName(QStringLiteral("TerminalSurface"));
    setAccessibleName(QStringLiteral("终端"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt does not clear the background with this attribute set, so paintEvent() has to fill the
    // whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPointSizeF(13);
    m_font.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_font);
    // At least 1 each way, since applySize() divides by these.
    m_cell = QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height()));
    m_ascent = metrics.ascent();
    resize(640, 300);
    // A flood of output repaints at most every 16 ms.
    m_repaint = new QTimer(this);
    m_repaint->setSingleShot(true);
    m_repaint->setInterval(16);
    connect(m_repaint, &QTimer::timeout, this, [this] { update(); });
    connect(&m_engine, &TerminalEngine::screenChanged, this, [this] {
        // Keeps the view within the scroll-back if that has shrunk. A running timer is left alone,
        // since restarting it on each change would hold back the repaint while output keeps
        // coming.
        m_back = std::min<int>(m_back, int(m_engine.scrollbackSize()));
        if (!m_repaint->isActive())
            m_repaint->start();
    });
}

void TerminalSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applySize();
    // Keyboard input goes to the terminal as soon as it is shown.
    QTimer::singleShot(0, this, [this] {
        // The widget may have been hidden again before this deferred call runs.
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
    // The 8 is paintEvent()'s margin of 4 on both sides. With 9 x 18 cells, 640 x 300 gives 70
    // columns and 16 rows; the lower bounds cover a tiny widget.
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

    // Cells of one look are drawn as one run; a wide character is a run of its own.
    auto sameLook = [](const TerminalCell& a, const TerminalCell& b) {
        return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold
               && a.italic == b.italic && a.underline == b.underline && a.reverse == b.reverse;
    };
    TerminalLine line;
    line.reserve(columns);
    for (int row = 0; row < rows; ++row) {
        // Row r of the view shows scroll-back while scrolled back.
        const int source = row - m_back;
        const int y = origin.y() + row * m_cell.height();
        line.clear();
        if (source >= 0) {
            for (int column = 0; column < columns; ++column)
                line.append(m_engine.cell(source, column));
        } else if (const qsizetype index = scrollback + source; index >= 0) {
            line = m_engine.scrollbackLine(index).mid(0, columns);
        }
        for (qsizetype start = 0; start < line.size();) {
            const TerminalCell& first = line.at(start);
            qsizetype end = start + 1;
            QString text = first.width == 0 ? QString() : first.text();
            if (first.width == 1) {
                while (end < line.size() && line.at(end).width == 1 && sameLook(line.at(end), first)) {
                    text += line.at(end).text();
                    ++end;
                }
            }
            const int cells = first.width == 2 ? 2 : int(end - start);
            const QRect box(origin.x() + int(start) * m_cell.width(), y, m_cell.width() * std::max(1, cells),
                            m_cell.height());
            // A wide character's box spans two cells, but the scan moves on by one. A width-0 cell
            // after it is then skipped before any fill, so the right half of the glyph stays
            // intact.
            const qsizetype next = first.width == 2 ? start + 1 : end;
            start = next;
            if (first.width == 0)
                continue;
            QColor fg = colorOf(first.foreground, kText);
            QColor bg = colorOf(first.background, kBackground);
            // Swapped after the defaults are resolved, so a reversed cell with default colours
            // becomes white on black.
            if (first.reverse)
                std::swap(fg, bg);
            if (bg != kBackground)
                painter.fillRect(box, bg);
            if (text.trimmed().isEmpty())
                continue;
            const bool styled = first.bold || first.italic || first.underline;
            if (styled) {
                QFont font = m_font;
                font.setBold(first.bold);
                font.setItalic(first.italic);
                font.setUnderline(first.underline);
                painter.setFont(font);
            }
            painter.setPen(fg);
            painter.drawText(QPoint(box.x(), y + m_ascent), text);
            // The next run may be unstyled and expects the base font.
            if (styled)
                painter.setFont(m_font);
        }
    }

    // The cursor belongs to the live screen, so it is hidden while scrolled back. It is drawn last
    // because the inversion needs the finished cell beneath it.
    if (m_back == 0 && m_engine.cursorVisible() && !m_session->finished()) {
        const QPoint cursor = m_engine.cursor();
        const QRect box(origin.x() + cursor.x() * m_cell.width(), origin.y() + cursor.y() * m_cell.height(),
                        m_cell.width(), m_cell.height());
        if (hasFocus()) {
            // XOR with white inverts the cell: a black glyph on white turns white on black and
            // stays readable.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(box, Qt::white);
        } else {
            painter.setPen(kText);
            // A one-pixel outline reaches one pixel past the rectangle's size, hence the
            // reduction.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
}

void TerminalSurface::keyPressEvent(QKeyEvent* event)
{
    if (m_session->finished()) {
        // Ignoring the event passes it on to the parent widget.
        event->ignore();
        return;
    }
    m_back = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl+Shift+V pastes; Ctrl+V alone goes to the program.
    if (event->key() == Qt::Key_V && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard())
            m_engine.paste(clipboard->text());
        return;
    }
    if (const std::optional<TerminalKey> key = keyOf(event->key())) {
        // Keypad keys carry an extra modifier; removing it makes keypad Enter the same as Return.
        m_engine.sendKey(*key, modifiers & ~Qt::KeypadModifier);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        const int key = event->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Qt's letter codes are upper-case ASCII whatever the shift state, so Ctrl+C gives 3.
            const char control = char(key - Qt::Key_A + 1);
            m_engine.write(QByteArrayView(&control, 1));
            return;
        }
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        // Alt is sent as an escape byte ahead of the text, so Alt+x arrives as ESC, then x.
        if (modifiers & Qt::AltModifier)
            m_engine.write("\x1b");
        m_engine.sendText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalSurface::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is sent; text still being composed is not.
    if (!event->commitString().isEmpty() && !m_session->finished())
        m_engine.sendText(event->commitString());
    event->accept();
}

void TerminalSurface::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch reports 120 and so moves three rows; a positive delta goes back into
    // older output.
    const int steps = event->angleDelta().y() / 40;
    m_back = std::clamp(m_back + steps, 0, int(m_engine.scrollbackSize()));
    update();
    event->accept();
}

// QWidget tries this for Tab before keyPressEvent(); answering false lets the key get there
// instead of moving the focus.
bool TerminalSurface::focusNextPrevChild(bool)
{
    // Tab belongs to the shell.
    return false;
}
