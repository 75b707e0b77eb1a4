/*
 * Runs real shells and scripts through ProjectTerminals and checks how sessions start, are found
 * again and end. The fixture provides a temporary home and project folder, and waitFor turns the
 * event loop until output or state arrives. A session is looked up by folder and optional chat,
 * stays stored after its program has ended, and goes when it is closed or replaced. Tests about
 * signals build their own store, whose send call notes each signal before passing it on.
 */
#include "projects/ProcessProbe.h"
#include "projects/ProjectTerminals.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "platform/TerminalEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <termios.h>

namespace {

// Keeps the Qt event loop turning between checks, so that events for the sessions are handled
// while the test waits. The condition is tested before the clock, so one that already holds
// returns true at once. After ms milliseconds without success the result is false, and the caller
// decides whether that is fatal.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before anyone runs it, because Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// Sets an environment variable for the test's length (unset when value is null).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        // Read before the value changes. An unset variable and an empty one both give an empty
        // array here, so m_had is what tells the destructor whether to restore or to unset.
        m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name has to outlive the object; the tests pass
    // string literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A home whose shells print no prompt, and a project folder.
class TerminalFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        home = m_root.filePath(QStringLiteral("home"));
        folder = m_root.filePath(QStringLiteral("project"));
        QDir().mkpath(home);
        QDir().mkpath(folder);
        // Without prompts the recent output ends with what a command printed, which the endsWith
        // checks need. PROMPT and RPROMPT are for zsh, and switching off PROMPT_SP stops its
        // marker after an unfinished line.
        const QByteArray quiet = "PS1=''\nPS2=''\nPROMPT=''\nRPROMPT=''\n";
        // A bash login shell reads .bash_profile and an interactive one that is not a login shell
        // reads .bashrc, so both get the quiet settings.
        writeFile(home + QStringLiteral("/.bash_profile"), quiet);
        writeFile(home + QStringLiteral("/.bashrc"), quiet);
        writeFile(home + QStringLiteral("/.zshrc"), quiet + "unsetopt PROMPT_SP\n");
        // Set once the start-up files exist and before a shell runs, so that each shell of the
        // test reads them.
        m_home = std::make_unique<ScopedVariable>("HOME", QFile::encodeName(home).constData());
    }
    void TearDown() override
    {
        // The sessions end first, while HOME and the temporary folders they use are still in
        // place.
        terminals.closeAllNow();
        m_home.reset();
    }

    // A program that prints what the test gives and then waits for input.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = m_root.filePath(name);
        // After the body the script turns into cat, which waits on the terminal and keeps the
        // session alive. A body that exits by itself never gets that far, which is how the tests
        // get a finished session.
        writeFile(path, "#!/bin/sh\n" + body + "\nexec /bin/cat\n", true);
        return path;
    }

    // Declared before terminals, so it is destroyed after it and the folders outlast the store.
    QTemporaryDir m_root;
    QString home;
    QString folder;
    ProjectTerminals terminals;

private:
    std::unique_ptr<ScopedVariable> m_home;
};

struct ShellRow {
    const char* name;
    const char* path;
};

void PrintTo(const ShellRow& row, std::ostream* os) { *os << row.name; }

class TypedCommand : public TerminalFixture, public testing::WithParamInterface<ShellRow> {};

TEST_P(TypedCommand, EchoReachesTheRecentOutput)
{
    const auto session = terminals.open(folder, std::nullopt, QString::fromUtf8(GetParam().path), {QStringLiteral("-l")});
    ASSERT_FALSE(session->finished());
    // The carriage return is what the Enter key sends to a terminal.
    session->engine().sendText(QStringLiteral("echo hello\r"));
    // The typed line is echoed as "echo hello" and ends in hello as well. The newline in front
    // makes sure the command's own output has arrived.
    EXPECT_TRUE(waitFor([&] { return session->recentOutput().endsWith(QStringLiteral("\nhello")); }))
        << session->recentOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, TypedCommand,
                         testing::Values(ShellRow{"bash", "/bin/bash"}, ShellRow{"zsh", "/bin/zsh"}),
                         [](const testing::TestParamInfo<ShellRow>& info) { return std::string(info.param.name); });

TEST_F(TerminalFixture, ProgramGetsItsPathArgumentsFolderAndEnvironment)
{
    // env and sort are called by full path because the program gets no PATH, as checked below;
    // echo and pwd are built into the shell.
    const QString program = script(QStringLiteral("show.sh"),
                                   "echo \"ARGS:$0|$*\"\necho \"PWD:$(pwd)\"\n/usr/bin/env | /usr/bin/sort\necho END");
    const QString link = m_root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    // Opened through a link with an extra "/./", while the program has to report the resolved
    // folder.
    const auto session = terminals.open(link + QStringLiteral("/./"), std::nullopt, program, {QStringLiteral("-l")});
    // Wait for the script's last line: the sorted environment before it can
    // arrive in pieces.
    ASSERT_TRUE(waitFor([&] { return session->recentOutput().contains(QStringLiteral("\nEND")); }));
    const QString text = session->recentOutput();
    EXPECT_TRUE(text.contains(QStringLiteral("ARGS:") + program + QStringLiteral("|-l"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PWD:") + ProjectTerminals::normalised(folder))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TERM=xterm-256color")));
    EXPECT_TRUE(text.contains(QStringLiteral("COLORTERM=truecolor")));
    EXPECT_TRUE(text.contains(QStringLiteral("HOME=") + home));
    EXPECT_TRUE(text.contains(QStringLiteral("LANG=")));
    // The leading newline ties the check to the start of a line, so a variable whose name merely
    // ends in PATH does not count.
    EXPECT_FALSE(text.contains(QStringLiteral("\nPATH=")));
    EXPECT_FALSE(text.contains(QStringLiteral("\nSHELL=")));
}

TEST_F(TerminalFixture, ProgramStartsWithNoSignalIgnored)
{
    // The app ignores SIGPIPE; a pipeline in the shell must not inherit that.
    struct sigaction ignore = {};
    // An ignored signal stays ignored across exec, unlike one with a handler, so the child would
    // inherit this unless it is reset. The test ignores SIGPIPE only around open() and then puts
    // the previous setting back.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    const auto session = terminals.open(folder, std::nullopt, script(QStringLiteral("ignored.sh"), "/bin/grep SigIgn /proc/self/status"), {});
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(waitFor([&] { return session->recentOutput().contains(QStringLiteral("SigIgn")); }));
    // The mask has one bit per signal, so all zeros means that none is ignored. The separator is a
    // tab, which a terminal may turn into spaces: "SigIgn:" is 7 columns wide, so the next stop at
    // 8 is one space away.
    EXPECT_TRUE(session->recentOutput().contains(QStringLiteral("SigIgn:\t0000000000000000"))
                || session->recentOutput().contains(QStringLiteral("SigIgn: 0000000000000000")))
        << session->recentOutput().toStdString();
}

TEST_F(TerminalFixture, OneSessionPerFolderAndChat)
{
    const QString link = m_root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    const QUuid chat = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QString sh = QStringLiteral("/bin/sh");

    const auto plain = terminals.open(folder, std::nullopt, sh, {});
    EXPECT_EQ(terminals.open(folder, std::nullopt, sh, {}), plain);
    // The link resolves to the same folder, so it finds the running session and starts no second
    // one.
    EXPECT_EQ(terminals.open(link, std::nullopt, sh, {}), plain);
    EXPECT_EQ(terminals.session(link + QStringLiteral("/"), std::nullopt), plain);
    // A session without a chat does not enter the set of shown chats.
    EXPECT_TRUE(terminals.visibleChats().isEmpty());

    // The chat is part of the key: the same folder has one session without a chat and one more for
    // each chat.
    const auto first = terminals.open(folder, chat, sh, {});
    const auto second = terminals.open(link, other, sh, {});
    EXPECT_NE(first, plain);
    EXPECT_NE(second, first);
    EXPECT_EQ(terminals.session(folder, chat), first);
    EXPECT_EQ(terminals.visibleChats(), (QSet<QUuid>{chat, other}));

    // A live session is returned even when its folder has gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(terminals.open(folder, chat, sh, {}), first);
}

struct RefusalRow {
    const char* name;
    const char* shellVariable;  // null: unset; "plain": a file without execute bits
    bool folderIsFile;
    bool folderMissing;
    const char* message;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }

class OpenRefusal : public TerminalFixture, public testing::WithParamInterface<RefusalRow> {};

TEST_P(OpenRefusal, ThrowsAndStoresNothing)
{
    const RefusalRow& row = GetParam();
    const QString plain = m_root.filePath(QStringLiteral("plain"));
    writeFile(plain, "#!/bin/sh\n");
    const QByteArray plainPath = QFile::encodeName(plain);
    // The path of the plain file is known only at run time, so the row holds a marker that is
    // swapped for it here.
    const bool isPlain = row.shellVariable && std::string(row.shellVariable) == "plain";
    ScopedVariable shell("SHELL", isPlain ? plainPath.constData() : row.shellVariable);
    QString target = folder;
    if (row.folderIsFile) {
        target = m_root.filePath(QStringLiteral("file.txt"));
        writeFile(target, "x");
    }
    if (row.folderMissing)
        target = m_root.filePath(QStringLiteral("missing"));
    const QUuid chat = QUuid::createUuid();
    try {
        // With no shell given, open() falls back to the SHELL variable that the row has set.
        terminals.open(target, chat, std::nullopt, {QStringLiteral("-l")});
        FAIL() << "opened";
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(row.message));
    }
    // A refused open leaves no trace: no session is stored, and the chat is not marked as shown.
    EXPECT_EQ(terminals.session(target, chat), nullptr);
    EXPECT_TRUE(terminals.visibleChats().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenRefusal,
    testing::Values(RefusalRow{"empty_shell", "", false, false, "找不到登录 shell。请检查 Linux 账户的 shell 设置。"},
                    RefusalRow{"relative_shell", "bin/sh", false, false, "找不到登录 shell。请检查 Linux 账户的 shell 设置。"},
                    RefusalRow{"shell_not_executable", "plain", false, false,
                               "找不到登录 shell。请检查 Linux 账户的 shell 设置。"},
                    RefusalRow{"folder_is_a_file", "/bin/sh", true, false, "无法进入项目目录。请检查该目录的位置和访问权限。"},
                    RefusalRow{"folder_missing", "/bin/sh", false, true, "无法进入项目目录。请检查该目录的位置和访问权限。"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

TEST_F(TerminalFixture, WithoutShellVariableZshStarts)
{
    ScopedVariable shell("SHELL", nullptr);
    const auto session = terminals.open(folder, std::nullopt, std::nullopt, {QStringLiteral("-l")});
    // The kernel lists the arguments with a zero byte after each: 8 + 1 for the path and 2 + 1 for
    // the option make 12. The length is passed because the first zero would otherwise end the
    // text.
    const QByteArray expected("/bin/zsh\0-l\0", 12);
    QByteArray seen;
    // Read again and again, since between fork and exec the child still shows the command line of
    // the test program.
    EXPECT_TRUE(waitFor([&] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(session->engine().pid()));
        seen = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        return seen == expected;
    })) << seen.toStdString();
}

TEST_F(TerminalFixture, FinishedSessionStaysUntilReplaced)
{
    const QString program = script(QStringLiteral("quit.sh"), "echo bye\nexit 0");
    const auto first = terminals.open(folder, std::nullopt, program, {});
    ASSERT_TRUE(waitFor([&] { return first->finished(); }));
    EXPECT_EQ(terminals.session(folder, std::nullopt), first);
    EXPECT_EQ(first->recentOutput(), QStringLiteral("bye"));

    // The same call that returns a live session starts a new one here, because the stored one has
    // finished.
    const auto second = terminals.open(folder, std::nullopt, program, {});
    EXPECT_NE(second, first);
    EXPECT_EQ(terminals.session(folder, std::nullopt), second);

    ASSERT_TRUE(waitFor([&] { return second->finished(); }));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With the folder gone no replacement can start, and the finished session, with its output,
    // stays where it was.
    EXPECT_THROW(terminals.open(folder, std::nullopt, program, {}), WorkspaceError);
    EXPECT_EQ(terminals.session(folder, std::nullopt), second);
}

TEST_F(TerminalFixture, RecentOutputTrimsBreaksAndKeepsTheLastTwelveThousandCharacters)
{
    const auto blank = terminals.open(folder, std::nullopt, script(QStringLiteral("blank.sh"), "printf '\\n\\nhello\\n\\n'"), {});
    ASSERT_TRUE(waitFor([&] { return blank->recentOutput() == QStringLiteral("hello"); }))
        << blank->recentOutput().toStdString();

    QString han;
    const QString pattern = QStringLiteral("汉字测试终端输出");
    // Goes round the eight characters of the pattern until there are 13000, more than the 12000
    // that are kept.
    for (int i = 0; han.size() < 13000; ++i)
        han += pattern.at(i % pattern.size());
    // This character is not in the pattern, so seeing it last means the whole file has arrived.
    han += QStringLiteral("尾");
    const QString file = m_root.filePath(QStringLiteral("han.txt"));
    writeFile(file, han.toUtf8());
    const QUuid chat = QUuid::createUuid();
    const auto wide = terminals.open(folder, chat, script(QStringLiteral("han.sh"), "/bin/cat '" + QFile::encodeName(file) + "'"), {});
    ASSERT_TRUE(waitFor([&] { return wide->recentOutput().endsWith(QStringLiteral("尾")); }));
    const QString recent = wide->recentOutput();
    EXPECT_EQ(text::graphemeCount(recent), 12000);
    EXPECT_TRUE(recent.contains(u'\n'));  // wrapped rows
    QString joined = recent;
    // Line breaks from wrapping count towards the 12000, so fewer characters of the text itself
    // remain. Without the breaks they have to be an unbroken tail of what was written.
    joined.remove(u'\n');
    EXPECT_TRUE(han.endsWith(joined));
}

// The real calls, with every signal sent noted. The note outlives the test:
// a closed session's follow-up may still send after the test has ended.
struct Recorded {
    std::shared_ptr<QList<QPair<pid_t, int>>> log = std::make_shared<QList<QPair<pid_t, int>>>();
    QList<QPair<pid_t, int>>& sent = *log;
    TerminalSignals calls()
    {
        TerminalSignals real = TerminalSignals::system();
        TerminalSignals recorded = real;
        // Captures the shared pointer and the real call by value, so the function stays usable
        // after this object is gone.
        recorded.send = [log = log, send = real.send](pid_t pid, int sig) {
            log->append({pid, sig});
            send(pid, sig);
        };
        return recorded;
    }
};

TEST_F(TerminalFixture, ClosingHangsUpTheForegroundGroupAndTheShellOnce)
{
    Recorded record;
    ProjectTerminals store(record.calls());
    const auto session = store.open(folder, std::nullopt, QStringLiteral("/bin/bash"), {QStringLiteral("-l")});
    const pid_t shell = session->engine().pid();
    session->engine().sendText(QStringLiteral("sleep 100\r"));
    pid_t group = -1;
    // While the prompt waits, the shell's own group is in the foreground. A different group means
    // that sleep has started as a job, and closing now has two targets.
    ASSERT_TRUE(waitFor([&] {
        group = ::tcgetpgrp(session->engine().masterFd());
        return group > 0 && group != shell;
    }));

    store.close(folder, std::nullopt);
    EXPECT_EQ(store.session(folder, std::nullopt), nullptr);
    EXPECT_TRUE(session->closing());
    // A negative number addresses a whole process group. The foreground group is hung up first,
    // then the shell by its own id.
    const QList<QPair<pid_t, int>> hangUps{{-group, SIGHUP}, {shell, SIGHUP}};
    EXPECT_EQ(record.sent, hangUps);
    // Closing again must not send the signals twice, as the log is compared with the same two
    // entries.
    session->close();
    EXPECT_EQ(record.sent, hangUps);

    EXPECT_TRUE(waitFor([&] { return session->finished(); }));
    EXPECT_TRUE(waitUntilGone(group));
    store.closeAllNow();
}

TEST_F(TerminalFixture, ShellIgnoringHangUpIsKilled)
{
    Recorded record;
    ProjectTerminals store(record.calls());
    const auto session = store.open(folder, std::nullopt, QStringLiteral("/bin/bash"), {QStringLiteral("-l")});
    const pid_t shell = session->engine().pid();
    // An empty trap makes bash ignore SIGHUP. Waiting for "ready" on its own line proves that the
    // trap is set before the session closes.
    session->engine().sendText(QStringLiteral("trap '' HUP; echo ready\r"));
    ASSERT_TRUE(waitFor([&] { return session->recentOutput().endsWith(QStringLiteral("\nready")); }));

    session->close();
    // The hang-up has no effect on this shell, so the wait spans the time until the stronger
    // signal is sent.
    EXPECT_TRUE(waitFor([&] { return session->finished(); }));
    EXPECT_TRUE(record.sent.contains(qMakePair(shell, SIGKILL))) << record.sent.size();
}

TEST_F(TerminalFixture, ClosingByChatAndAll)
{
    const QString sh = QStringLiteral("/bin/sh");
    const QString elsewhere = m_root.filePath(QStringLiteral("other"));
    QDir().mkpath(elsewhere);
    const QUuid chat = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // Two sessions share a chat in different folders, and two more share the first folder under
    // another chat or none. Closing by chat has to end the first pair and leave the second
    // running.
    const auto a = terminals.open(folder, chat, sh, {});
    const auto b = terminals.open(elsewhere, chat, sh, {});
    const auto c = terminals.open(folder, other, sh, {});
    const auto d = terminals.open(folder, std::nullopt, sh, {});

    terminals.close(chat);
    EXPECT_EQ(terminals.session(folder, chat), nullptr);
    EXPECT_EQ(terminals.session(elsewhere, chat), nullptr);
    EXPECT_TRUE(waitFor([&] { return a->finished() && b->finished(); }));
    EXPECT_FALSE(c->finished());
    EXPECT_FALSE(d->finished());
    EXPECT_EQ(terminals.visibleChats(), QSet<QUuid>{other});

    // A shown chat without a session still leaves the shown set.
    const QUuid shownOnly = QUuid::createUuid();
    terminals.open(elsewhere, shownOnly, sh, {});
    terminals.close(elsewhere, shownOnly);
    // The session went with the first call, so this one finds none and has to cope with that.
    terminals.close(elsewhere, shownOnly);
    EXPECT_FALSE(terminals.visibleChats().contains(shownOnly));

    // Already finished but still stored, to show that closeAll() drops ended sessions as well as
    // live ones.
    const auto ended = terminals.open(elsewhere, std::nullopt, script(QStringLiteral("end.sh"), "exit 0"), {});
    ASSERT_TRUE(waitFor([&] { return ended->finished(); }));
    terminals.closeAll();
    EXPECT_EQ(terminals.session(folder, other), nullptr);
    EXPECT_EQ(terminals.session(elsewhere, std::nullopt), nullptr);
    EXPECT_TRUE(terminals.visibleChats().isEmpty());
    // closeAll() empties the store at once, while the shells may take a little longer to end.
    EXPECT_TRUE(waitFor([&] { return c->finished() && d->finished(); }));
}

TEST_F(TerminalFixture, ClosingAllNowLeavesNoChild)
{
    const auto calm = terminals.open(folder, std::nullopt, QStringLiteral("/bin/bash"), {QStringLiteral("-l")});
    const auto stubborn = terminals.open(folder, QUuid::createUuid(), QStringLiteral("/bin/bash"), {QStringLiteral("-l")});
    stubborn->engine().sendText(QStringLiteral("trap '' HUP; echo ready\r"));
    calm->engine().sendText(QStringLiteral("sleep 100\r"));
    // Both shells have to be in their state before closing: this one deaf to the hang-up, the
    // other with a job in the foreground.
    ASSERT_TRUE(waitFor([&] { return stubborn->recentOutput().endsWith(QStringLiteral("\nready")); }));
    pid_t group = -1;
    ASSERT_TRUE(waitFor([&] {
        group = ::tcgetpgrp(calm->engine().masterFd());
        return group > 0 && group != calm->engine().pid();
    }));

    terminals.closeAllNow();
    // Checked without waiting, unlike after closeAll(): both shells have to be gone when
    // closeAllNow() returns, including the one that ignores the hang-up.
    EXPECT_TRUE(calm->finished());
    EXPECT_TRUE(stubborn->finished());
    EXPECT_FALSE(processAlive(calm->engine().pid()));
    EXPECT_FALSE(processAlive(stubborn->engine().pid()));
    // sleep is a child of the shell and not of the test, so its end may come slightly later and is
    // waited for.
    EXPECT_TRUE(waitUntilGone(group));
    EXPECT_TRUE(terminals.visibleChats().isEmpty());
}

}  // namespace
