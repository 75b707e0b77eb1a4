/*
 * Stands in for a real web engine in tests of the browser. FakeBrowser gives Browser a factory of
 * fake pages, and calls such as load() and evaluate() leave a record on the page. The test then
 * plays the engine with commit(), finish() or fail(), passing the number that load() handed out.
 * startTask() runs a coroutine and leaves its outcome in a shared Pending, and settle() lets
 * queued work run before the test looks at it.
 */
#pragma once

#include "base/Async.h"
#include "web/Browser.h"
#include "web/BrowserPage.h"

#include <QCoreApplication>
#include <QList>
#include <exception>
#include <functional>
#include <optional>

// A tab's page driven by the test: loads are recorded, and the test reports
// the engine's events and answers the scripts.
class FakeBrowserPage : public BrowserPage {
public:
    QUrl current;
    QString pageTitle;
    bool loadingNow = false;
    QList<QUrl> loads;
    int stops = 0;
    int backs = 0;
    Navigation next = 1;
    Navigation last = 0;
    bool startsNothing = false;
    QSize viewport{1000, 800};
    std::function<QJsonValue(const QString& script)> script;
    QStringList scripts;

    QUrl url() const override { return current; }
    QString title() const override { return pageTitle; }
    bool isLoading() const override { return loadingNow; }
    Navigation load(const QUrl& url) override
    {
        loads.append(url);
        // The load is already in loads, but 0 comes back, and last and loadingNow keep their old
        // values.
        if (startsNothing)
            return 0;
        loadingNow = true;
        last = next++;
        return last;
    }
    void stop() override
    {
        ++stops;
        loadingNow = false;
    }
    void goBack() override { ++backs; }
    void goForward() override {}
    void reload() override {}
    QCoro::Task<QJsonValue> evaluate(QString text) override
    {
        scripts.append(text);
        // The text is recorded before the yield and answered after it, so a test can see the
        // request, or change script, in between.
        co_await async::yield();
        co_return script ? script(text) : QJsonValue();
    }
    QSize viewportSize() const override { return viewport; }
    QCoro::Task<std::optional<QImage>> snapshot(int width) override
    {
        co_return QImage(width, 10, QImage::Format_RGB32);
    }

    bool ask(const QUrl& url, BrowserNavigationAction::Kind kind = BrowserNavigationAction::Kind::other,
             const QString& method = QStringLiteral("GET"))
    {
        return delegate()->allowNavigation(*this, {url, kind, method});
    }
    void requestWindow(const QUrl& url, bool link) { delegate()->newWindowRequested(*this, url, link); }
    void start(Navigation n) { emit navigationStarted(n); }
    void commit(const QUrl& at, Navigation n)
    {
        current = at;
        emit navigationCommitted(n);
    }
    void finish(const QUrl& at, Navigation n)
    {
        // State changes before the signals go out, so a slot that reads url() or isLoading() sees
        // the finished page.
        current = at;
        loadingNow = false;
        emit navigationCommitted(n);
        emit navigationFinished(n);
    }
    void fail(Navigation n, bool cancelled)
    {
        loadingNow = false;
        emit navigationFailed(n, cancelled);
    }
};

// A browser over fake pages, with the pages it made.
struct FakeBrowser {
    // Borrowed pointers: the factory returns the owning one. The list must stay declared before
    // browser, whose factory appends to it, so that it is built first and destroyed last.
    QList<FakeBrowserPage*> pages;
    Browser browser{[this] {
        auto page = std::make_unique<FakeBrowserPage>();
        pages.append(page.get());
        return page;
    }};

    // The cast holds because the factory makes nothing but FakeBrowserPage. A tab must be
    // selected.
    FakeBrowserPage& selectedPage() const { return *static_cast<FakeBrowserPage*>(browser.selected()->page.get()); }
};

// A task started now whose end the test looks at later.
template <typename T>
struct Pending {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    QString message() const
    {
        // Rethrowing is how the stored exception is sorted by type. One that is neither kind
        // leaves message(), and no error gives an empty string.
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const UserFacingError& failure) {
            return failure.message();
        } catch (const std::exception& failure) {
            return QString::fromUtf8(failure.what());
        }
        return {};
    }
};

template <typename T>
std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task)
{
    auto state = std::make_shared<Pending<T>>();
    // Captures nothing and takes both as parameters, which live in the coroutine's frame. Captures
    // would die with this lambda when startTask() returns.
    auto run = [](QCoro::Task<T> inner, std::shared_ptr<Pending<T>> into) -> QCoro::Task<> {
        try {
            into->value.emplace(co_await std::move(inner));
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    };
    async::launch(run(std::move(task), state));
    return state;
}

inline std::shared_ptr<Pending<bool>> startTask(QCoro::Task<> task)
{
    // Gives a task without a result the value true, since std::optional cannot hold void.
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    return startTask<bool>(wrapped(std::move(task)));
}

inline void settle()
{
    // Handling one event may queue another, hence several rounds.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
