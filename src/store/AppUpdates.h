#pragma once

#include "base/CancellationToken.h"
#include "store/AppUpdateFeed.h"
#include "store/AppVersion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

class UserDefaults;

// Asks the update feed for a newer release: at launch, every 6 hours and on
// demand. A newer release is announced once per 24 hours by the automatic
// check; a manual check always answers. Showing the answer is left to the
// window through the presenter.
class AppUpdates : public QObject {
    Q_OBJECT

public:
    struct Notice {
        enum class Kind { available, current, failed };
        Kind kind;
        std::optional<AppRelease> release;  // for available

        bool operator==(const Notice&) const = default;
    };

    // Shows one notice; isReady says whether the app can show one now (active,
    // no modal window or sheet).
    struct Presenter {
        std::function<bool()> isReady;
        std::function<void(const Notice&)> present;
    };

    static inline const QString lastVersionKey = QStringLiteral("Tamsel.updates.lastVersion");
    static inline const QString lastPromptKey = QStringLiteral("Tamsel.updates.lastPrompt");
    static constexpr qint64 intervalMs = 6LL * 60 * 60 * 1000;

    AppUpdates(std::optional<QString> version, UserDefaults& defaults, AppUpdateFeed feed, QObject* parent = nullptr);
    ~AppUpdates() override;

    bool checking() const { return m_checking; }
    const std::optional<Notice>& pending() const { return m_pending; }
    const std::optional<AppVersion>& current() const { return m_current; }
    const AppUpdateFeed& feed() const { return m_feed; }
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }
    // Replaces the feed fetch (tests).
    void setFetch(std::function<QCoro::Task<AppRelease>()> fetch) { m_fetch = std::move(fetch); }

    // Starts the periodic check once; the first check runs at once.
    void start();
    bool isLooping() const { return m_looping; }
    QCoro::Task<> check(bool manual);
    std::optional<Notice> notice(const std::optional<AppRelease>& release, bool manual, const QDateTime& now) const;
    void presentWhenReady();
    void markPresented(const AppRelease& release, const QDateTime& now);

    // Texts of the alert for a notice.
    struct AlertText {
        QString message;
        QString informative;
        QStringList buttons;
    };
    AlertText alertText(const Notice& notice) const;

signals:
    void checkingChanged();

private:
    static QCoro::Task<> loop(QPointer<AppUpdates> self, CancellationToken token);
    void setChecking(bool checking);

    bool m_checking = false;
    std::optional<Notice> m_pending;
    bool m_looping = false;
    CancellationToken m_loopToken;
    std::optional<AppVersion> m_current;
    UserDefaults& m_defaults;
    AppUpdateFeed m_feed;
    Presenter m_presenter;
    std::function<QCoro::Task<AppRelease>()> m_fetch;
};
