/*
 * Binds the two desktop tool families to the run that calls them. Each perform takes the context
 * and host from the ToolCall, turns the shared services into callbacks for that run, awaits the
 * tool and returns its text to the caller. Pictures for the live monitor travel beside that text
 * through updateDesktopFrame: reports from inside a step are launched without waiting, while the
 * capture after a desktop step is awaited. A step that throws skips the closing progress label.
 */
#include "desktop/DesktopToolFamilies.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "store/RunStatus.h"
#include "tools/ToolHost.h"

#include <chrono>
#include <memory>

namespace {

AuthorizeCallback authorizeFor(const DesktopToolServices& services, const RunContext& context)
{
    // The closure holds copies of the callback and the context, so it does not refer back to
    // services.
    auto authorize = services.authorize;
    return [authorize, context](DesktopPermission permission, QString target) -> QCoro::Task<> {
        // Without a permission service the step fails here instead of going on unasked.
        if (!authorize)
            throw WorkspaceError(QStringLiteral("桌面权限服务不可用。"));
        co_await authorize(context, permission, std::move(target));
    };
}

ApproveCallback approveFor(ToolCall& call)
{
    // Only the host is held by pointer, so it must outlive the returned callback; the context is a
    // copy.
    ToolHost* host = &call.host;
    RunContext context = call.context;
    return [host, context](QString action, QString target, QString icon) {
        return host->approve(context, std::move(action), std::move(target), std::move(icon));
    };
}

}  // namespace

QList<SlottedSchema> DesktopToolFamily::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : DesktopApps::definitions())
        list.append({ToolSlot::desktop, schema});
    return list;
}

QCoro::Task<QString> DesktopToolFamily::perform(ToolCall& call)
{
    const QString name = call.name();
    const RunContext context = call.context;
    ToolHost* host = &call.host;
    // Shared between this coroutine and the callback. It stays empty when the step reports no
    // target, and a later report replaces an earlier one.
    auto last = std::make_shared<std::optional<VisualTarget>>();
    auto update = m_services.updateDesktopFrame;
    DesktopApps::OnTarget onTarget = [last, update, context](const VisualTarget& target) {
        *last = target;
        // The callback is not a coroutine and cannot await, so the update runs on its own; the
        // null image says that no picture exists yet.
        if (update)
            async::launch(update(context, target, std::nullopt));
    };
    const QString text = co_await m_services.apps->perform(name, call.arguments(), call.mode(),
                                                           authorizeFor(m_services, context), onTarget,
                                                           approveFor(call), context.cancellation);
    // The text is already in hand here, so the capture is an extra that is skipped without a
    // target or after cancellation.
    if (*last && !context.cancellation.isCancelled() && m_services.windowText) {
        if (name == u"open_app") {
            try {
                // A newly opened application gets 220 ms before its window is captured.
                // Cancellation during the wait is swallowed so that the finished step still
                // returns its text.
                co_await async::sleepContinuous(std::chrono::milliseconds(220), context.cancellation);
            } catch (const Cancelled&) {
            }
        }
        // silentFrame gives the picture first and the refreshed target second, the reverse of the
        // order update takes them in.
        if (auto frame = co_await m_services.windowText->silentFrame(**last, context.cancellation); frame && update)
            co_await update(context, frame->second, frame->first);
    }
    static const QHash<QString, QString> steps = {
        {QStringLiteral("list_apps"), QStringLiteral("已查看运行中的应用")},
        {QStringLiteral("open_app"), QStringLiteral("已打开应用")},
        {QStringLiteral("inspect_window"), QStringLiteral("已查看应用窗口")},
        {QStringLiteral("press_button"), QStringLiteral("已按下应用按钮")},
        {QStringLiteral("fill_app_field"), QStringLiteral("已填写应用文本框")},
    };
    host->updateRun(context, runstatus::running, steps.value(name));
    co_return text;
}

QList<SlottedSchema> WindowTextToolFamily::definitions(const ToolListRequest&) const
{
    return {{ToolSlot::windowText, WindowText::definition()}};
}

QCoro::Task<QString> WindowTextToolFamily::perform(ToolCall& call)
{
    const RunContext context = call.context;
    ToolHost* host = &call.host;
    auto update = m_services.updateDesktopFrame;
    WindowText::OnFrame onFrame = [update, context](const VisualTarget& target, const QImage& image) {
        if (update)
            async::launch(update(context, target, image));
    };
    const QString text = co_await m_services.windowText->perform(call.arguments(), call.mode(),
                                                                 authorizeFor(m_services, context), onFrame,
                                                                 approveFor(call), context.cancellation);
    host->updateRun(context, runstatus::running, QStringLiteral("已检查应用窗口画面"));
    co_return text;
}
