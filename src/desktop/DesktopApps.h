#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "desktop/DesktopControls.h"
#include "desktop/DesktopPermission.h"
#include "desktop/DesktopSystem.h"
#include "platform/Accessibility.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>

// The five tools through which the model works with other applications:
// list_apps, open_app, inspect_window, press_button and fill_app_field.
class DesktopApps {
public:
    using OnTarget = std::function<void(const VisualTarget&)>;

    DesktopApps(Accessibility& accessibility, DesktopSystem& system, DesktopControls& controls);

    static QList<QJsonObject> definitions();
    static bool handles(const QString& name);
    // The validated bundle_id: 1 to 255 bytes of dot-separated words; throws
    // "请提供有效的应用 bundle ID。".
    static QString bundleIdentifier(const QJsonObject& arguments);

    // Runs one call; returns the text for the model or throws.
    QCoro::Task<QString> perform(QString name, QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                                 OnTarget onTarget, ApproveCallback approve, CancellationToken cancellation);

    // Refuses this app, the session's own prompts and settings, and the panel.
    void checkTarget(const RunningApplication& app) const;
    // The application a call is about, before it runs.
    std::optional<RunningApplication> targetApp(const QString& name, const QJsonObject& arguments);

    DesktopControls& controls() const { return m_controls; }

private:
    QCoro::Task<QString> listApps(Access mode, ApproveCallback approve, CancellationToken cancellation);
    QCoro::Task<QString> openApp(QJsonObject arguments, Access mode, OnTarget onTarget, ApproveCallback approve,
                                 CancellationToken cancellation);
    QCoro::Task<QString> inspectWindow(QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                                       OnTarget onTarget, ApproveCallback approve, CancellationToken cancellation);
    QCoro::Task<QString> act(bool fill, QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                             OnTarget onTarget, ApproveCallback approve, CancellationToken cancellation);
    std::optional<RunningApplication> runningWith(const QString& id);

    Accessibility& m_accessibility;
    DesktopSystem& m_system;
    DesktopControls& m_controls;
};
