#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class ProjectTerminalSession;
class QTimer;
class TerminalEngine;

// Draws a session's terminal (black text on white, the system's monospaced
// font at 13 points) and sends the keyboard to it. The screen, scroll-back
// and program belong to the session: a new surface over the same session
// shows the same terminal, and removing a surface ends nothing. The
// terminal takes the surface's size in cells.
class TerminalSurface : public QWidget {
    Q_OBJECT
public:
    explicit TerminalSurface(std::shared_ptr<ProjectTerminalSession> session, QWidget* parent = nullptr);

    const std::shared_ptr<ProjectTerminalSession>& session() const { return m_session; }
    QSize cellSize() const { return m_cell; }
    // Rows scrolled back from the live screen.
    int scrolledBack() const { return m_back; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void applySize();

    std::shared_ptr<ProjectTerminalSession> m_session;
    TerminalEngine& m_engine;
    QFont m_font;
    QSize m_cell;
    int m_ascent = 0;
    int m_back = 0;
    QTimer* m_repaint = nullptr;
};
