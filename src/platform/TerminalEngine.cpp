/*
 * Runs a program on a pty and keeps its screen through libvterm. readAvailable feeds the program's
 * output to libvterm, whose callbacks record cursor, title, scrollback and m_changed;
 * screenChanged follows once the damage is flushed. Keys and text go to libvterm to be encoded,
 * come back through the output callback into m_pending, and flushWrites sends what the pty takes.
 * start may succeed once per engine. The exit is noticed by a pidfd notifier or a timer, and reap
 * reads remaining output before it emits finished.
 */
#include "platform/TerminalEngine.h"

#include "platform/ProcessHandles.h"
#include "platform/VtermLibrary.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>


#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using processhandles::CStrings;
using processhandles::openPidFd;

namespace {

// Bytes per read, and the time one wake-up may read for, so a flood of
// output neither starves the loop nor costs a wake-up per pty buffer.
constexpr size_t kChunk = 65536;
constexpr qint64 kReadBudgetNs = 8'000'000;

// Closes every descriptor above 2 in the child (only async-signal-safe calls).
void closeFromThree(int highest)
{
#ifdef SYS_close_range
    // One call closes every descriptor from 3 up; a kernel that does not know it returns an error
    // and the loop below does the work.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 3; fd <= highest; ++fd)
        ::close(fd);
}

// libvterm, opened with the first engine; every other call follows one
// whose engine has its terminal.
const VtermLibrary* vt = nullptr;

// The color is a copy because the conversion changes it in place. The default is tested before
// that, while the color still carries its mark. Red 255, green 128 and blue 0 give 0xFF8000.
quint32 colorValue(const VTermScreen* screen, VTermColor color, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return TerminalCell::kDefaultColor;
    vt->vterm_screen_convert_color_to_rgb(screen, &color);
    return (quint32(color.rgb.red) << 16) | (quint32(color.rgb.green) << 8) | quint32(color.rgb.blue);
}

TerminalCell convert(const VTermScreen* screen, const VTermScreenCell& source)
{
    TerminalCell cell;
    // Stops at the first 0, at the -1 mark of a second half, or at the smaller of the two array
    // sizes.
    for (int i = 0; i < TerminalCell::kMaxChars && i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        const uint32_t c = source.chars[i];
        if (c == 0 || c == uint32_t(-1))
            break;
        cell.chars[i] = char32_t(c);
    }
    // libvterm marks the cell after a wide character with a character of -1.
    cell.width = source.chars[0] == uint32_t(-1) ? 0 : quint8(std::max(1, int(source.width)));
    cell.foreground = colorValue(screen, source.fg, true);
    cell.background = colorValue(screen, source.bg, false);
    cell.bold = source.attrs.bold;
    cell.italic = source.attrs.italic;
    cell.underline = source.attrs.underline != 0;
    cell.reverse = source.attrs.reverse;
    return cell;
}

QString lineText(const TerminalLine& line)
{
    QString text;
    for (const TerminalCell& cell : line) {
        if (cell.width == 0)
            continue;  // the second half of a wide character
        text += cell.text();
    }
    // Blank cells come out as spaces, so the unused end of a row is cut here; spaces the program
    // printed at the end go too.
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Other Qt modifiers, such as Meta, are dropped.
VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey vtermKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::enter: return VTERM_KEY_ENTER;
    case TerminalKey::tab: return VTERM_KEY_TAB;
    case TerminalKey::backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::up: return VTERM_KEY_UP;
    case TerminalKey::down: return VTERM_KEY_DOWN;
    case TerminalKey::left: return VTERM_KEY_LEFT;
    case TerminalKey::right: return VTERM_KEY_RIGHT;
    case TerminalKey::insert: return VTERM_KEY_INS;
    case TerminalKey::del: return VTERM_KEY_DEL;
    case TerminalKey::home: return VTERM_KEY_HOME;
    case TerminalKey::end: return VTERM_KEY_END;
    case TerminalKey::pageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::pageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    // Whatever the switch does not name must be a function key, and these must follow each other
    // in TerminalKey from f1 on: f5 gives 4 + 1 = 5.
    return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(TerminalKey::f1) + 1));
}

}  // namespace

// A cell can hold several code points, a base character and its combining marks, up to the first
// 0.
QString TerminalCell::text() const
{
    if (isBlank())
        return QStringLiteral(" ");
    QString text;
    for (char32_t c : chars) {
        if (c == 0)
            break;
        const char32_t one[1] = {c};
        text += QString::fromUcs4(one, 1);
    }
    return text;
}

// The functions libvterm calls back, with the engine as `user`. They run in the middle of a
// libvterm call, so the screen ones only record state and set m_changed; readAvailable and resize
// emit the signal after libvterm has returned.
struct TerminalEngineCallbacks {
    static int damage(VTermRect, void* user)
    {
        static_cast<TerminalEngine*>(user)->m_changed = true;
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        // x is the column and y the row.
        engine->m_cursor = QPoint(pos.col, pos.row);
        engine->m_cursorVisible = visible != 0;
        engine->m_changed = true;
        return 1;
    }
    static int setProperty(VTermProp prop, VTermValue* value, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE)
            engine->m_cursorVisible = value->boolean != 0;
        else if (prop == VTERM_PROP_TITLE && value->string)
            engine->m_title = QString::fromUtf8(value->string);
        // Set for any property, so a new title alone also leads to screenChanged.
        engine->m_changed = true;
        return 1;
    }
    // Takes the row that scrolls off the top. Cells at its end without a character are not stored:
    // "abc" on 80 columns keeps 3 cells. The second half of a wide character holds -1, not 0, so
    // it stays.
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        int used = columns;
        while (used > 0 && cells[used - 1].chars[0] == 0)
            --used;
        TerminalLine line;
        line.reserve(used);
        for (int i = 0; i < used; ++i)
            line.append(convert(engine->m_screen, cells[i]));
        engine->m_scrollback.push_back(std::move(line));
        // Past the limit the oldest row is dropped from the front.
        if (engine->m_scrollback.size() > size_t(TerminalEngine::kScrollbackRows))
            engine->m_scrollback.pop_front();
        engine->m_changed = true;
        return 1;
    }
    // Gives libvterm the newest stored row back, for instance when the screen grows taller; 0 says
    // there is none. The row may have been stored at another width: missing cells are filled with
    // blanks, and cells beyond `columns` are dropped.
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        if (engine->m_scrollback.empty())
            return 0;
        const TerminalLine line = std::move(engine->m_scrollback.back());
        engine->m_scrollback.pop_back();
        VTermColor foreground;
        VTermColor background;
        vt->vterm_state_get_default_colors(vt->vterm_obtain_state(engine->m_vt), &foreground, &background);
        for (int i = 0; i < columns; ++i) {
            VTermScreenCell& cell = cells[i];
            cell = VTermScreenCell{};
            cell.fg = foreground;
            cell.bg = background;
            cell.width = 1;
            if (i < line.size()) {
                const TerminalCell& kept = line.at(i);
                for (int k = 0; k < TerminalCell::kMaxChars && k < VTERM_MAX_CHARS_PER_CELL; ++k)
                    cell.chars[k] = uint32_t(kept.chars[k]);
                // The reverse of convert: our width 0 for a second half becomes libvterm's form,
                // width 1 with a character of -1.
                cell.width = char(kept.width == 0 ? 1 : kept.width);
                if (kept.width == 0)
                    cell.chars[0] = uint32_t(-1);
                cell.attrs.bold = kept.bold;
                cell.attrs.italic = kept.italic;
                cell.attrs.underline = kept.underline ? 1 : 0;
                cell.attrs.reverse = kept.reverse;
            }
        }
        engine->m_changed = true;
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        // Appended behind bytes still waiting, so replies and keys reach the program in the order
        // they were made.
        engine->m_pending.append(bytes, qsizetype(length));
        engine->flushWrites();
    }
};

namespace {

// The entries stand in the field order of VTermScreenCallbacks; the null ones are moverect, bell
// and resize. libvterm keeps the pointer, so the table must outlive every engine.
const VTermScreenCallbacks kScreenCallbacks = {
    &TerminalEngineCallbacks::damage,
    nullptr,
    &TerminalEngineCallbacks::moveCursor,
    &TerminalEngineCallbacks::setProperty,
    nullptr,
    nullptr,
    &TerminalEngineCallbacks::pushLine,
    &TerminalEngineCallbacks::popLine,
};

}  // namespace

TerminalEngine::TerminalEngine(int rows, int columns, QObject* parent)
    : QObject(parent), m_rows(std::max(1, rows)), m_columns(std::max(1, columns))
{
    vt = vtermLibrary();
    if (!vt)
        return;  // no terminal: the engine starts nothing and shows blank cells
    m_vt = vt->vterm_new(m_rows, m_columns);
    vt->vterm_set_utf8(m_vt, 1);
    vt->vterm_output_set_callback(m_vt, &TerminalEngineCallbacks::output, this);
    m_screen = vt->vterm_obtain_screen(m_vt);
    vt->vterm_screen_set_callbacks(m_screen, &kScreenCallbacks, this);
    // Damage is merged until it is flushed, which is why readAvailable and resize flush before
    // they deal with m_changed.
    vt->vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    // Full-screen programs get a buffer of their own and leave the normal screen as it was.
    vt->vterm_screen_enable_altscreen(m_screen, 1);
    // A hard reset, which libvterm needs before the screen is first used.
    vt->vterm_screen_reset(m_screen, 1);
}

TerminalEngine::~TerminalEngine()
{
    // The wait after the kill leaves no zombie. A child already reaped is skipped, since its pid
    // may belong to another process by now.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    // The notifiers go before their descriptors are closed; otherwise they would watch a closed
    // number, or one already given to something else.
    delete m_readNotifier;
    delete m_writeNotifier;
    delete m_exitNotifier;
    if (m_master >= 0)
        ::close(m_master);
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    if (m_vt)
        vt->vterm_free(m_vt);
}

// Returns false only when there is no terminal or the fork fails. A folder that cannot be entered
// or a program that cannot be run still returns true and shows up later as exit code 127.
bool TerminalEngine::start(const Launch& launch)
{
    Q_ASSERT(m_pid < 0);
    if (!m_vt)
        return false;
    // Everything the child needs is made before the fork.
    const QByteArray program = launch.program.toLocal8Bit();
    // Between fork and exec only async-signal-safe calls are allowed, because another thread may
    // have held the allocator's lock at the fork. So the strings and arrays are built here.
    CStrings argv;
    argv.add(program);
    for (const QString& argument : launch.arguments)
        argv.add(argument.toLocal8Bit());
    CStrings envp;
    for (auto it = launch.environment.cbegin(); it != launch.environment.cend(); ++it)
        envp.add(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    char** args = argv.finish();
    char** env = envp.finish();
    const QByteArray directory = launch.directory.toLocal8Bit();
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    // Bounds the fallback loop of closeFromThree: no limit (-1) gives 256, and 1048576 gives
    // 65536.
    const int highest = int(std::clamp(openMax, 256L, 65536L));
    struct winsize size = {};
    size.ws_row = (unsigned short)m_rows;
    size.ws_col = (unsigned short)m_columns;

    int master = -1;
    // The child gets the pty as its controlling terminal and as descriptors 0 to 2, in a session
    // of its own.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The app ignores SIGPIPE and may block signals; the program starts with the defaults.
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        // SIGKILL and SIGSTOP cannot be changed; their calls fail and the result is ignored.
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &plain, nullptr);
        // Signals are unblocked only after the handlers are reset, so one that was held back
        // cannot run a handler of the app in the child.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
            ::_exit(127);
        closeFromThree(highest);
        ::execve(program.constData(), args, env);
        ::_exit(127);
    }

    m_pid = pid;
    // Close-on-exec keeps the pty out of other programs the app starts. Non-blocking mode lets
    // readAvailable and flushWrites stop at EAGAIN instead of holding up the event loop.
    m_master = master;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TerminalEngine::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A pty can nearly always be written to, so this notifier would fire without end; flushWrites
    // turns it on only while bytes are waiting.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TerminalEngine::flushWrites);

    // A pidfd becomes readable when the process exits. Where none can be had, a timer asks every
    // 20 ms.
    m_pidFd = openPidFd(pid);
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &TerminalEngine::pollExit);
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(20);
        connect(m_exitPoll, &QTimer::timeout, this, &TerminalEngine::pollExit);
        m_exitPoll->start();
    }
    return true;
}

void TerminalEngine::resize(int rows, int columns)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    if (rows == m_rows && columns == m_columns)
        return;
    m_rows = rows;
    m_columns = columns;
    // Without a terminal only the numbers are kept.
    if (!m_vt)
        return;
    vt->vterm_set_size(m_vt, rows, columns);
    vt->vterm_screen_flush_damage(m_screen);
    if (m_master >= 0) {
        // Setting the pty's size makes the kernel send SIGWINCH to the foreground programs, which
        // then redraw. libvterm already has the new size by then.
        struct winsize size = {};
        size.ws_row = (unsigned short)rows;
        size.ws_col = (unsigned short)columns;
        ::ioctl(m_master, TIOCSWINSZ, &size);
    }
    // The signal is sent in any case, so the mark is cleared to spare a second one at the next
    // read.
    m_changed = false;
    emit screenChanged();
}

// Sends bytes as they are, past libvterm. Before start there is no pty and flushWrites discards
// them.
void TerminalEngine::write(QByteArrayView bytes)
{
    m_pending.append(bytes.data(), bytes.size());
    flushWrites();
}

void TerminalEngine::sendText(const QString& text)
{
    if (!m_vt)
        return;
    // Goes by code points, so a character outside the basic plane is sent as one and not as two
    // surrogates.
    for (char32_t c : text.toUcs4()) {
        if (c == u'\r' || c == u'\n')
            vt->vterm_keyboard_key(m_vt, VTERM_KEY_ENTER, VTERM_MOD_NONE);
        else
            vt->vterm_keyboard_unichar(m_vt, uint32_t(c), VTERM_MOD_NONE);
    }
}

// libvterm picks the bytes by the modes the program has set, such as application cursor keys, and
// returns them through the output callback.
void TerminalEngine::sendKey(TerminalKey key, Qt::KeyboardModifiers modifiers)
{
    if (!m_vt)
        return;
    vt->vterm_keyboard_key(m_vt, vtermKey(key), modifiersOf(modifiers));
}

void TerminalEngine::paste(const QString& text)
{
    if (!m_vt)
        return;
    // Writes the opening mark only if the program asked for bracketed paste. The marks and the
    // text pass through the same m_pending, so their order holds.
    vt->vterm_keyboard_start_paste(m_vt);
    QString normalised = text;
    // "\r\n" is replaced first; the other way round it would end as two returns. "a\r\nb\nc"
    // becomes "a\rb\rc".
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(u'\n', u'\r');
    write(normalised.toUtf8());
    vt->vterm_keyboard_end_paste(m_vt);
}

void TerminalEngine::flushWrites()
{
    if (m_master < 0) {
        m_pending.clear();
        return;
    }
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            // The pty may take only a part: of 10000 bytes with 4096 taken, 5904 stay for the next
            // round.
            m_pending.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The pty is full: the rest stays in m_pending, and the write notifier calls this method
        // again when there is room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_pending.clear();  // the other side is gone
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

// A position outside the screen gives a blank cell, as does an engine without a terminal.
TerminalCell TerminalEngine::cell(int row, int column) const
{
    VTermScreenCell source = {};
    VTermPos pos = {row, column};
    if (!m_vt || !vt->vterm_screen_get_cell(m_screen, pos, &source))
        return TerminalCell{};
    return convert(m_screen, source);
}

// Scrollback from the oldest row on, then the screen, one line per row: a long line the terminal
// wrapped stays split, and empty rows give empty lines.
QString TerminalEngine::text() const
{
    QStringList lines;
    lines.reserve(qsizetype(m_scrollback.size()) + m_rows);
    for (const TerminalLine& line : m_scrollback)
        lines.append(lineText(line));
    for (int row = 0; row < m_rows; ++row) {
        TerminalLine line;
        line.reserve(m_columns);
        for (int column = 0; column < m_columns; ++column)
            line.append(cell(row, column));
        lines.append(lineText(line));
    }
    return lines.join(u'\n');
}

void TerminalEngine::readAvailable()
{
    if (m_master < 0 || m_readEnded)
        return;
    // Shared by the engines of a thread; its content is used up before the next read.
    static thread_local std::vector<char> buffer(kChunk);
    QElapsedTimer clock;
    clock.start();
    // After 8 ms the rest is left in the pty, and the notifier fires again for it once the event
    // loop has had its turn.
    while (clock.nsecsElapsed() < kReadBudgetNs) {
        const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
        if (n > 0) {
            vt->vterm_input_write(m_vt, buffer.data(), size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EIO: the program's side is closed.
        m_readEnded = true;
        // A closed pty stays readable, so the notifier would otherwise wake the loop without end.
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        break;
    }
    // Hands over the merged damage, which may set m_changed, so it has to come before the check.
    vt->vterm_screen_flush_damage(m_screen);
    if (m_changed) {
        m_changed = false;
        emit screenChanged();
    }
}

void TerminalEngine::pollExit()
{
    if (m_pid <= 0 || m_reaped)
        return;
    int status = 0;
    // Does not block: 0 means the program still runs, and the next wake-up asks again.
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid)
        reap(status);
}

// Waits until the program ends and takes the same path through reap; after an exit already seen it
// returns at once, so finished is not emitted twice.
void TerminalEngine::reapBlocking()
{
    if (m_pid <= 0 || m_reaped)
        return;
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == m_pid)
        reap(status);
}

void TerminalEngine::reap(int status)
{
    // Set first, so that nothing waits for or kills this pid again.
    m_reaped = true;
    // A program ended by a signal has no exit code, and m_exitCode keeps its earlier value.
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    // The pidfd stays readable after the exit and would keep firing.
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    // The last output may still be in the pty.
    readAvailable();
    // Comes last, so a receiver finds the exit code set and the last read done.
    emit finished();
}
