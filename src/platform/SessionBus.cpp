#include "platform/SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QThreadPool>

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace sessionbus {

namespace {

using Clock = std::chrono::steady_clock;

const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";
// How long the window's building waits for a first answer at most.
constexpr std::chrono::milliseconds settleBound{600};
// How long the probe goes on asking, for the users that ask later.
constexpr std::chrono::seconds probeBound{25};

enum class Verdict { unasked, pending, answered, silent };

// Never destroyed: the probe thread may outlive main.
struct Probe {
    std::mutex lock;
    std::condition_variable decided;
    Verdict verdict = Verdict::unasked;
    Clock::time_point started;
};

Probe& probe()
{
    static auto* shared = new Probe;
    return *shared;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Authentication and Hello on a private connection, each step within the
// deadline: a bus that takes the connection and never reads it is left.
bool answersBy(const QByteArray& address, Clock::time_point deadline)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (!connection)
        return false;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    while (!dbus_connection_get_is_authenticated(connection) && dbus_connection_get_is_connected(connection)
           && remainingMs(deadline) > 0)
        dbus_connection_read_write(connection, remainingMs(deadline));
    bool answered = false;
    if (dbus_connection_get_is_authenticated(connection) && remainingMs(deadline) > 0) {
        DBusMessage* hello = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "Hello");
        dbus_error_init(&error);
        DBusMessage* reply = hello ? dbus_connection_send_with_reply_and_block(connection, hello, remainingMs(deadline), &error)
                                   : nullptr;
        answered = reply != nullptr;
        if (reply)
            dbus_message_unref(reply);
        if (hello)
            dbus_message_unref(hello);
        dbus_error_free(&error);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return answered;
}

// The verdict once it is known or the settle bound from the probe's start has passed.
Verdict verdictWithinBound()
{
    Probe& shared = probe();
    std::unique_lock hold(shared.lock);
    shared.decided.wait_until(hold, shared.started + settleBound, [&] { return shared.verdict != Verdict::pending; });
    return shared.verdict;
}

}  // namespace

void probeAhead()
{
    const QByteArray address = qgetenv(addressVariable);
    if (address.isEmpty())
        return;
    Probe& shared = probe();
    {
        std::lock_guard hold(shared.lock);
        if (shared.verdict != Verdict::unasked)
            return;
        shared.verdict = Verdict::pending;
        shared.started = Clock::now();
    }
    const auto decide = [](Verdict verdict) {
        Probe& decided = probe();
        {
            std::lock_guard hold(decided.lock);
            decided.verdict = verdict;
        }
        decided.decided.notify_all();
    };
    // A thread of its own, not the pool's: a connect to a far address may
    // outlast the program's end, which waits for the pool.
    try {
        std::thread([address, decide, deadline = shared.started + probeBound] {
            decide(answersBy(address, deadline) ? Verdict::answered : Verdict::silent);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to ask with: the bus is used as it was before any probe.
        decide(Verdict::unasked);
    }
}

void settle()
{
    const Verdict verdict = verdictWithinBound();
    if (verdict == Verdict::unasked || verdict == Verdict::answered) {
        // The global pool: the application object waits for it as it ends.
        QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
        return;
    }
    // libdbus reads the address once, at the first connection to a bus, and
    // the toolkit keeps the default connection it made: an address that
    // fails at once, given for that moment, stands for the whole process.
    // The variable exists, so the value is swapped in place; the programs
    // the app starts later see the address as it was.
    const QByteArray address = qgetenv(addressVariable);
    qputenv(addressVariable, QByteArrayLiteral("disabled:"));
    QDBusConnection::sessionBus();
    qputenv(addressVariable, address);
}

bool answers()
{
    const Verdict verdict = verdictWithinBound();
    return verdict == Verdict::unasked || verdict == Verdict::answered;
}

}  // namespace sessionbus
