#include "projects/git/GitSessions.h"

#include "projects/git/GitListingCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <list>

namespace gitsessions {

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

struct Idle {
    QStringList arguments;
    ChildEnvironment environment;
    BoundState bound;
    std::unique_ptr<gitrunner::Session> session;
    QTimer* timer = nullptr;
};

// The kept sessions, ended with the application object.
class Pool : public QObject {
public:
    std::list<Idle> idle;

    static Pool* instance()
    {
        static QPointer<Pool> pool;
        if (!pool && QCoreApplication::instance())
            pool = new Pool(QCoreApplication::instance());
        return pool;
    }

    void drop(std::list<Idle>::iterator it)
    {
        it->timer->deleteLater();
        idle.erase(it);
    }

private:
    explicit Pool(QObject* parent) : QObject(parent) {}
};

bool isBind(const QString& option)
{
    return option == u"--ro-bind" || option == u"--ro-bind-try" || option == u"--bind" || option == u"--bind-try";
}

}  // namespace

BoundState boundNow(const QStringList& arguments)
{
    auto bound = std::make_shared<Bound>();
    bound->takenMs = QDeadlineTimer::current().deadline();
    for (qsizetype i = 0; i + 2 < arguments.size(); ++i) {
        if (!isBind(arguments[i]))
            continue;
        const QString& source = arguments[i + 1];
        bound->sources.append({gitlisting::FileState::of(source), QFileInfo(source).isDir()});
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
    if (!pool || !session || !session->isOpen() || !bound ||
        QDeadlineTimer::current().deadline() - bound->takenMs > kMostAgeMs)
        return;
    auto* timer = new QTimer(pool);
    timer->setSingleShot(true);
    pool->idle.push_front({std::move(arguments), std::move(environment), std::move(bound), std::move(session), timer});
    const gitrunner::Session* kept = pool->idle.front().session.get();
    QObject::connect(timer, &QTimer::timeout, pool, [pool, kept] {
        for (auto it = pool->idle.begin(); it != pool->idle.end(); ++it) {
            if (it->session.get() == kept) {
                pool->drop(it);
                return;
            }
        }
    });
    timer->start(kIdleMs);
    while (qsizetype(pool->idle.size()) > kMost)
        pool->drop(std::prev(pool->idle.end()));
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
