#pragma once

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;
struct VTerm;
struct VTermScreen;

// One character cell of the terminal's screen or scroll-back.
struct TerminalCell {
    static constexpr int kMaxChars = 6;
    static constexpr quint32 kDefaultColor = 0xff000000u;  // use the view's text or background colour

    char32_t chars[kMaxChars] = {};  // the base character and its combining marks; empty: a blank cell
    quint32 foreground = kDefaultColor;  // 0xRRGGBB, or kDefaultColor
    quint32 background = kDefaultColor;
    quint8 width = 1;  // 2 for a wide character; the cell after it has width 0
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;

    bool isBlank() const { return chars[0] == 0; }
    // The cell's characters (a blank cell gives a space).
    QString text() const;
};

using TerminalLine = QVector<TerminalCell>;

// Keys that are not plain text.
enum class TerminalKey {
    enter, tab, backspace, escape, up, down, left, right, insert, del, home, end, pageUp, pageDown,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

// A terminal emulator on a pseudo-terminal: a program started by forkpty in
// the session the pty leads, its output read on the main thread's event loop
// into a libvterm screen, plus the scroll-back rows libvterm pushes out.
// The end of the program is watched through a pidfd; the program is reaped
// exactly when finished() is emitted, so until then its process id stays
// reserved and may be signalled safely.
class TerminalEngine : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;  // absolute path; also the program's name in front of the arguments
        QStringList arguments;
        ChildEnvironment environment;  // the whole environment
        QString directory;
    };

    static constexpr int kScrollbackRows = 10000;

    explicit TerminalEngine(int rows = 24, int columns = 80, QObject* parent = nullptr);
    // A program not reaped yet is killed and reaped.
    ~TerminalEngine() override;

    // Starts the program; false (errno set) when the pty or the child could
    // not be made. A program that cannot be executed exits with status 127.
    bool start(const Launch& launch);

    pid_t pid() const { return m_pid; }
    bool isRunning() const { return m_pid > 0 && !m_reaped; }
    int masterFd() const { return m_master; }
    // Readable once the program has ended; -1 where the kernel has no pidfds.
    int pidFd() const { return m_pidFd; }
    std::optional<int> exitCode() const { return m_exitCode; }

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // New size in cells for the screen and the pty.
    void resize(int rows, int columns);

    // Bytes to the program as typed.
    void write(QByteArrayView bytes);
    void sendText(const QString& text);
    void sendKey(TerminalKey key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text pasted as one piece (bracketed when the program asked for it).
    void paste(const QString& text);

    // Rows pushed off the top, oldest first; trailing blanks are not kept.
    qsizetype scrollbackSize() const { return qsizetype(m_scrollback.size()); }
    const TerminalLine& scrollbackLine(qsizetype index) const { return m_scrollback[size_t(index)]; }
    TerminalCell cell(int row, int column) const;
    QPoint cursor() const { return m_cursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    const QString& title() const { return m_title; }

    // Every row held, scroll-back first, each without trailing blanks, joined by line breaks.
    QString text() const;

    // Reads what the pty holds now (normally the event loop does).
    void readAvailable();
    // Looks at the program once (normally the pidfd tells).
    void pollExit();
    // Waits for the program's end and reaps it: only after it was sent SIGKILL.
    void reapBlocking();

signals:
    // The screen or scroll-back changed; several changes come as one.
    void screenChanged();
    // The program ended and was reaped; exitCode() holds its status.
    void finished();

private:
    void flushWrites();
    void reap(int status);

    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_rows;
    int m_columns;
    pid_t m_pid = -1;
    int m_master = -1;
    int m_pidFd = -1;
    bool m_reaped = false;
    bool m_readEnded = false;
    bool m_changed = false;
    std::optional<int> m_exitCode;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QByteArray m_pending;
    std::deque<TerminalLine> m_scrollback;
    QPoint m_cursor;
    bool m_cursorVisible = true;
    QString m_title;

    friend struct TerminalEngineCallbacks;
};
