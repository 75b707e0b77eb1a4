#include "desktop/DesktopPermissionStore.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "platform/AccessibilityStatus.h"
#include "platform/X11Windows.h"

#include <chrono>

DesktopPermissionStore& DesktopPermissionStore::shared()
{
    static DesktopPermissionStore* store = new DesktopPermissionStore();  // lives as long as the process
    return *store;
}

DesktopPermissionStore::Operations DesktopPermissionStore::systemOperations()
{
    Operations operations;
    operations.granted = [](DesktopPermission permission) {
        if (permission == DesktopPermission::accessibility)
            return accessibilitystatus::granted();
        return !x11windows::waylandSession() && x11windows::displayUsable();
    };
    operations.request = [](DesktopPermission permission) {
        if (permission == DesktopPermission::accessibility)
            accessibilitystatus::enable();
    };
    operations.refusal = [](DesktopPermission permission) -> std::optional<QString> {
        if (permission == DesktopPermission::screen && x11windows::waylandSession())
            return QStringLiteral("当前为 Wayland 会话，无法截取其他应用的窗口，请改用 X11 会话。");
        return std::nullopt;
    };
    return operations;
}

DesktopPermissionStore::DesktopPermissionStore(Operations operations, QObject* parent)
    : QObject(parent), m_operations(std::move(operations))
{
}

bool DesktopPermissionStore::isGranted(DesktopPermission permission) const
{
    return m_operations.granted && m_operations.granted(permission);
}

QCoro::Task<> DesktopPermissionStore::require(DesktopPermission permission, QString target,
                                              std::function<void()> onWait, std::function<void()> check,
                                              CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    if (isGranted(permission))
        co_return;
    // A permission the session can never give is not waited for.
    if (m_operations.refusal)
        if (const auto reason = m_operations.refusal(permission))
            throw WorkspaceError(*reason);
    const Pending item{QUuid::createUuid(), permission, target, false};
    CancellationToken wake = cancellation.child();
    if (onWait)
        onWait();
    m_pending.append(item);
    m_wakes.emplace(item.id, wake);
    emit pendingChanged();
    QPointer<DesktopPermissionStore> self(this);
    std::exception_ptr failure;
    try {
        for (;;) {
            cancellation.throwIfCancelled();
            if (check)
                check();
            const bool present = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                             [&](const Pending& p) { return p.id == item.id; });
            if (!present)
                throw ApprovalDeclined(QStringLiteral("为「") + target + QStringLiteral("」开启")
                                       + desktopPermissionName(permission));
            if (isGranted(permission))
                break;
            try {
                co_await async::sleep(std::chrono::milliseconds(m_operations.pollMs), wake);
            } catch (const Cancelled&) {
                if (cancellation.isCancelled() || !self)
                    throw;
                // Woken by a decline: the next round sees it.
                wake = cancellation.child();
                m_wakes.insert_or_assign(item.id, wake);
            }
            if (!self)
                throw Cancelled();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        remove(item.id);
    if (failure)
        std::rethrow_exception(failure);
}

void DesktopPermissionStore::beginAuthorization(const Pending& shown,
                                                const std::function<void(DesktopPermission)>& openSettings)
{
    const Pending item = shown;  // shown may be an entry of m_pending itself
    auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.id == item.id; });
    if (found == m_pending.end() || isGranted(item.permission))
        return;
    found->opening = true;
    const int key = int(item.permission);
    const bool first = !m_requested.contains(key);
    m_requested.insert(key);
    emit pendingChanged();
    if (first) {
        if (m_operations.request)
            m_operations.request(item.permission);
    } else if (openSettings) {
        openSettings(item.permission);
    }
}

void DesktopPermissionStore::cancel(const Pending& shown)
{
    const QUuid id = shown.id;  // shown may be an entry of m_pending itself
    const qsizetype before = m_pending.size();
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.id == id; }),
                    m_pending.end());
    if (m_pending.size() != before)
        emit pendingChanged();
    auto wake = m_wakes.find(id);
    if (wake != m_wakes.end()) {
        const CancellationToken token = wake->second;  // the woken wait erases its entry
        token.cancel();
    }
}

void DesktopPermissionStore::remove(const QUuid& id)
{
    m_wakes.erase(id);
    const qsizetype before = m_pending.size();
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.id == id; }),
                    m_pending.end());
    if (m_pending.size() != before)
        emit pendingChanged();
}
