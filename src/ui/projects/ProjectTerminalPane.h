#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ProjectTerminalSession;
class QLabel;

class QPushButton;
class QToolButton;
class TerminalSurface;

// One terminal session in a frame: a header with the title, the finished
// state with "重新打开", and the end button, which asks first while the
// program runs; then the session's surface.
class ProjectTerminalPane : public QWidget {
    Q_OBJECT
public:
    ProjectTerminalPane(std::shared_ptr<ProjectTerminalSession> session, std::function<void()> reopen,
                        std::function<void()> close, QWidget* parent = nullptr);

    // Shows another session; the same one keeps its surface.
    void setSession(std::shared_ptr<ProjectTerminalSession> session);
    const std::shared_ptr<ProjectTerminalSession>& session() const { return m_session; }

    TerminalSurface* surface() const { return m_surface; }
    QToolButton* endButton() const { return m_end; }
    QPushButton* reopenButton() const { return m_reopenButton; }
    // The end confirmation while it is shown.
    QMessageBox* confirmation() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void requestEnd();

    std::shared_ptr<ProjectTerminalSession> m_session;
    std::function<void()> m_reopen;
    std::function<void()> m_close;
    QLabel* m_exited = nullptr;
    QPushButton* m_reopenButton = nullptr;
    QToolButton* m_end = nullptr;
    TerminalSurface* m_surface = nullptr;
    QPointer<QMessageBox> m_confirm;
    QMetaObject::Connection m_watch;
};
