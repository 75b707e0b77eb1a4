/*
 * Runs the update checks and decides what, if anything, the user is told. start launches a loop
 * that calls check, waits and repeats; check fetches a release, notice turns the outcome into an
 * optional Notice, and presentWhenReady hands it to the presenter or leaves it pending. The last
 * announced version and its time live in UserDefaults, so the 24-hour silence outlasts a restart.
 */
#include "store/AppUpdates.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "platform/UserDefaults.h"

#include <QPointer>

// A missing or unparsable version leaves m_current empty: automatic checks then do nothing, and a
// manual one yields the failed notice without fetching.
AppUpdates::AppUpdates(std::optional<QString> version, UserDefaults& defaults, AppUpdateFeed feed, QObject* parent)
    : QObject(parent),
      m_current(version ? AppVersion::parse(*version) : std::nullopt),
      m_defaults(defaults),
      m_feed(std::move(feed))
{
    m_fetch = [this]() { return m_feed.fetch(); };
}

AppUpdates::~AppUpdates()
{
    // Ends the loop's sleep, which the loop sees as Cancelled.
    m_loopToken.cancel();
}

void AppUpdates::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    emit checkingChanged();
}

void AppUpdates::start()
{
    // m_looping is not set back, so a second call cannot launch another loop beside the first.
    if (m_looping)
        return;
    m_looping = true;
    async::launch(loop(QPointer<AppUpdates>(this), m_loopToken));
}

// Static with a QPointer, so that the coroutine can outlast the object and notice that it is gone
// after a sleep.
QCoro::Task<> AppUpdates::loop(QPointer<AppUpdates> self, CancellationToken token)
{
    while (!token.isCancelled()) {
        if (!self)
            co_return;
        co_await self->check(false);
        try {
            co_await async::sleep(std::chrono::milliseconds(intervalMs), token);
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

QCoro::Task<> AppUpdates::check(bool manual)
{
    if (m_checking)
        co_return;
    if (!manual && !m_current)
        co_return;
    setChecking(true);
    QPointer<AppUpdates> self(this);
    std::optional<AppRelease> release;
    if (m_current) {
        try {
            // The local copy keeps the callable alive across the await, even if setFetch replaces
            // m_fetch meanwhile.
            auto fetch = m_fetch;
            release = co_await fetch();
        } catch (...) {
            // Whatever went wrong becomes an empty release, which notice reports for a manual
            // check and passes over for an automatic one.
            release.reset();
        }
    }
    // The object may have been destroyed during the fetch; no member may be touched before this
    // test.
    if (!self)
        co_return;
    m_pending = notice(release, manual, Clock::current().now());
    presentWhenReady();
    setChecking(false);
}

std::optional<AppUpdates::Notice> AppUpdates::notice(const std::optional<AppRelease>& release, bool manual,
                                                     const QDateTime& now) const
{
    if (!release || !m_current)
        return manual ? std::optional(Notice{Notice::Kind::failed, std::nullopt}) : std::nullopt;
    // An equal or older release counts as up to date, so a build ahead of the feed is not offered
    // a downgrade.
    if (!m_current->isOlderThan(release->version))
        return manual ? std::optional(Notice{Notice::Kind::current, std::nullopt}) : std::nullopt;
    const Notice available{Notice::Kind::available, release};
    if (manual)
        return available;
    const auto last = m_defaults.string(lastVersionKey);
    // The silence belongs to one version: after 1.2.0 was announced, 1.2.1 is announced at once.
    if (!last || *last != release->version.text)
        return available;
    const QVariant prompt = m_defaults.value(lastPromptKey);
    // A stored value that is not a valid date counts as no earlier announcement.
    if (prompt.typeId() != QMetaType::QDateTime || !prompt.toDateTime().isValid())
        return available;
    // Whole milliseconds: an announcement a fraction of a second ahead is still in the future.
    const qint64 elapsedMs = prompt.toDateTime().msecsTo(now);
    // 86399999 ms after the announcement stays silent, 86400000 ms announces again. A negative
    // span, as after the clock was set back, does not silence either.
    if (elapsedMs >= 0 && elapsedMs < 86400LL * 1000)
        return std::nullopt;
    return available;
}

void AppUpdates::presentWhenReady()
{
    if (!m_pending)
        return;
    // A presenter without isReady counts as ready. Otherwise the notice stays pending until this
    // is called again.
    if (!m_presenter.present || (m_presenter.isReady && !m_presenter.isReady()))
        return;
    // Taken out of m_pending before present runs, so a nested call from the presenter cannot show
    // it twice.
    const Notice shown = *m_pending;
    m_pending.reset();
    // The 24 hours start when the notice is shown, not when the release is found, and a manually
    // requested one starts them too.
    if (shown.kind == Notice::Kind::available && shown.release)
        markPresented(*shown.release, Clock::current().now());
    m_presenter.present(shown);
}

void AppUpdates::markPresented(const AppRelease& release, const QDateTime& now)
{
    m_defaults.setValue(lastVersionKey, release.version.text);
    m_defaults.setValue(lastPromptKey, now);
    m_defaults.sync();
}

AppUpdates::AlertText AppUpdates::alertText(const Notice& notice) const
{
    switch (notice.kind) {
    case Notice::Kind::available: {
        const QString fixed =
            QStringLiteral("可前往官网下载安装新版本。选择「稍后提醒」后，24 小时内不会再自动提示此版本。");
        const QString notes = notice.release ? notice.release->notes : QString();
        return {QStringLiteral("Tamsel ") + (notice.release ? notice.release->version.text : QString()) +
                    QStringLiteral(" 已发布"),
                notes.isEmpty() ? fixed : notes + QStringLiteral("\n\n") + fixed,
                {QStringLiteral("前往下载页"), QStringLiteral("稍后提醒")}};
    }
    case Notice::Kind::current:
        return {QStringLiteral("暂无可用更新"),
                QStringLiteral("当前版本为 Tamsel ") + (m_current ? m_current->text : QString()) + QStringLiteral("。"),
                {QStringLiteral("好")}};
    case Notice::Kind::failed:
        // Leaves the switch, because a failure has two texts: one for a build without an update
        // host, the same test that makes fetch throw, and one for other failures.
        break;
    }
    if (!m_feed.manifest.isValid() || m_feed.manifest.host().isEmpty())
        return {QStringLiteral("此版本没有更新源"),
                QStringLiteral("这个 Tamsel 版本构建时未设置更新源，无法在应用内检查更新。请到获取本应用的地方查看是否有新版本。"),
                {QStringLiteral("好")}};
    return {QStringLiteral("暂时无法检查更新"), QStringLiteral("请检查网络连接，稍后再试。"), {QStringLiteral("好")}};
}
