#pragma once

#include "desktop/DesktopPermission.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

// The app-wide store of pending desktop permission requests: a run that
// needs a missing permission adds an entry, polls every 0.5 s until the
// permission is in effect, and ends on decline, stop or a failed check.
// Main thread only.
class DesktopPermissionStore : public QObject, public DesktopPermissionRequest {
    Q_OBJECT

public:
    struct Pending {
        QUuid id;
        DesktopPermission permission = DesktopPermission::accessibility;
        QString target;
        bool opening = false;  // the user started the authorisation
        bool operator==(const Pending&) const = default;
    };

    struct Operations {
        // Whether the permission is in effect; default: the session's real state.
        std::function<bool(DesktopPermission)> granted;
        // The session's own prompt; default: turn assistive technologies on.
        std::function<void(DesktopPermission)> request;
        // Why the session can never grant it (none: it can).
        std::function<std::optional<QString>(DesktopPermission)> refusal;
        qint64 pollMs = 500;
    };

    static DesktopPermissionStore& shared();
    static Operations systemOperations();

    explicit DesktopPermissionStore(Operations operations = systemOperations(), QObject* parent = nullptr);

    const QList<Pending>& pending() const { return m_pending; }

    bool isGranted(DesktopPermission permission) const override;
    QCoro::Task<> require(DesktopPermission permission, QString target, std::function<void()> onWait,
                          std::function<void()> check, CancellationToken cancellation) override;
    // The notice's accept: the first press per permission runs the session's
    // prompt, later presses open the settings.
    void beginAuthorization(const Pending& item, const std::function<void(DesktopPermission)>& openSettings);
    // The notice's decline: the waiting run fails with ApprovalDeclined.
    void cancel(const Pending& item);

signals:
    void pendingChanged();

private:
    void remove(const QUuid& id);

    Operations m_operations;
    QList<Pending> m_pending;
    QSet<int> m_requested;
    std::map<QUuid, CancellationToken> m_wakes;
};
