/*
 * Holds open runner sessions between uses so that a matching request can skip starting a new one.
 * A caller records boundNow() before starting a session, passes that state to keep() when done,
 * and asks take() the next time. take() moves the session out of the pool, so one session does not
 * serve two users at once, and it has to be given back through keep(). A timer ends sessions that
 * went stale while nobody asked. The pool has no lock, so calls belong on one thread.
 */
#include "projects/git/GitSessions.h"

#include "projects/git/GitListingCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <list>

namespace gitsessions {

// The sources stand in the order of the arguments, so two snapshots can be compared index by index
// when they come from the same arguments.
struct Bound {
    struct Source {
        gitlisting::FileState state;
        bool folder = false;
    };
    QList<Source> sources;
    qint64 takenMs = 0;  // on the monotonic clock

    // Folders by identity (their times move with every entry made in them), files by all of their state.
    bool same(const Bound& now) const
    {
        if (now.sources.size() != sources.size())
            return false;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const Source& was = sources[i];
            const Source& is = now.sources[i];
            // Presence counts as well, so a source of a "-try" bind that appears later ends the
            // match.
            if (was.folder != is.folder || was.state.path != is.state.path || was.state.present != is.state.present)
                return false;
            if (was.folder ? (was.state.device != is.state.device || was.state.inode != is.state.inode)
                           : !(was.state == is.state))
                return false;
        }
        return true;
    }
};

namespace {

constexpr qsizetype kMost = 4;

// Arguments and environment together are the key. Several entries may share one key, as when two
// equal sessions were in use at the same time.
struct Idle {
    QStringList arguments;
    ChildEnvironment environment;
    BoundState bound;
    std::unique_ptr<gitrunner::Session> session;
    qint64 keptMs = 0;  // on the monotonic clock
};

// Monotonic, so setting the system clock neither ends sessions early nor prolongs them.
qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

// The kept sessions, ended with the application object.
class Pool : public QObject {
public:
    std::list<Idle> idle;

    static Pool* instance()
    {
        // The pointer clears itself when the application object deletes the pool. Later calls then
        // get null, which the functions below accept.
        static QPointer<Pool> pool;
        if (!pool && QCoreApplication::instance())
            pool = new Pool(QCoreApplication::instance());
        return pool;
    }

    void add(Idle kept)
    {
        // The newest goes in front, so the limit ends the session that was given back longest ago.
        idle.push_front(std::move(kept));
        while (qsizetype(idle.size()) > kMost)
            idle.pop_back();
        // A running timer is left alone, since restarting it on every call could put the check off
        // again and again.
        if (!m_check.isActive())
            m_check.start();
    }

    // Erasing the entry destroys its session unless that was moved out before. With an empty list
    // the timer has nothing to do and stops.
    void drop(std::list<Idle>::iterator it)
    {
        idle.erase(it);
        if (idle.empty())
            m_check.stop();
    }

private:
    explicit Pool(QObject* parent) : QObject(parent)
    {
        m_check.setInterval(kCheckMs);
        connect(&m_check, &QTimer::timeout, this, &Pool::check);
    }

    // Ends those unused for long, too old, ended or shown something that changed since.
    void check()
    {
        const qint64 now = nowMs();
        for (auto it = idle.begin(); it != idle.end();) {
            // Step on before dropping, because the erased position cannot be advanced.
            const auto at = it++;
            // The binds come last because they need a stat of each source. A session exactly
            // 180000 ms idle ends, whereas the age must exceed 600000 ms.
            if (now - at->keptMs >= kIdleMs || now - at->bound->takenMs > kMostAgeMs || !at->session->isOpen() ||
                !at->bound->same(*boundNow(at->arguments)))
                drop(at);
        }
    }

    QTimer m_check;
};

bool isBind(const QString& option)
{
    return option == u"--ro-bind" || option == u"--ro-bind-try" || option == u"--bind" || option == u"--bind-try";
}

}  // namespace

BoundState boundNow(const QStringList& arguments)
{
    auto bound = std::make_shared<Bound>();
    bound->takenMs = nowMs();
    for (qsizetype i = 0; i + 2 < arguments.size(); ++i) {
        if (!isBind(arguments[i]))
            continue;
        const QString& source = arguments[i + 1];
        bound->sources.append({gitlisting::FileState::of(source), QFileInfo(source).isDir()});
        // With the loop's own step this passes over source and target, so from a bind at 0 the
        // scan goes on at 3 and a path is not mistaken for an option.
        i += 2;
    }
    return bound;
}

std::unique_ptr<gitrunner::Session> take(const QStringList& arguments, const ChildEnvironment& environment,
                                         BoundState& bound)
{
    Pool* pool = Pool::instance();
    if (!pool)
        return nullptr;
    // Filled at the first entry with a matching key and then reused, since equal arguments name
    // the same sources.
    BoundState now;
    for (auto it = pool->idle.begin(); it != pool->idle.end();) {
        if (it->arguments != arguments || it->environment != environment) {
            ++it;
            continue;
        }
        if (!now)
            now = boundNow(arguments);
        // An ended or outdated one goes; another of the same view may still serve.
        if (!it->session->isOpen() || !it->bound->same(*now)) {
            const auto stale = it++;
            pool->drop(stale);
            continue;
        }
        // Move the session and copy its state out before the entry is erased. The state keeps its
        // first time, so reuse does not reset the age.
        std::unique_ptr<gitrunner::Session> session = std::move(it->session);
        bound = it->bound;
        pool->drop(it);
        return session;
    }
    return nullptr;
}

void keep(QStringList arguments, ChildEnvironment environment, BoundState bound,
          std::unique_ptr<gitrunner::Session> session)
{
    Pool* pool = Pool::instance();
    const qint64 now = nowMs();
    // A refused session is ended on return, as the parameter owns it.
    if (!pool || !session || !session->isOpen() || !bound || now - bound->takenMs > kMostAgeMs)
        return;
    pool->add({std::move(arguments), std::move(environment), std::move(bound), std::move(session), now});
}

qsizetype kept()
{
    Pool* pool = Pool::instance();
    return pool ? qsizetype(pool->idle.size()) : 0;
}

void clear()
{
    if (Pool* pool = Pool::instance()) {
        while (!pool->idle.empty())
            pool->drop(pool->idle.begin());
    }
}

}  // namespace gitsessions
