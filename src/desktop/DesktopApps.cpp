#include "desktop/DesktopApps.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "desktop/ControlRules.h"
#include "desktop/WindowInspection.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>

namespace {

const QStringList operations = {QStringLiteral("list_apps"), QStringLiteral("open_app"),
                                QStringLiteral("inspect_window"), QStringLiteral("press_button"),
                                QStringLiteral("fill_app_field")};

// Applications only the user operates: authorisation agents, key and
// password prompts, settings, notifications and the shell's panel.
const QStringList refusedIds = {
    QStringLiteral("org.gnome.controlcenter"), QStringLiteral("gnome-control-center"),
    QStringLiteral("org.gnome.settings"), QStringLiteral("systemsettings"), QStringLiteral("org.kde.systemsettings"),
    QStringLiteral("xfce-settings-manager"), QStringLiteral("org.xfce.settings.manager"),
    QStringLiteral("org.gnome.shell"), QStringLiteral("org.gnome.shell.extensions"),
    QStringLiteral("polkit-gnome-authentication-agent-1"), QStringLiteral("org.kde.polkit-kde-authentication-agent-1"),
    QStringLiteral("lxpolkit"), QStringLiteral("gcr-prompter"), QStringLiteral("org.gnome.keyring.systemprompter"),
    QStringLiteral("pinentry"), QStringLiteral("ssh-askpass"), QStringLiteral("org.kde.ksshaskpass"),
    QStringLiteral("org.kde.plasmashell"), QStringLiteral("xfce4-panel"), QStringLiteral("lxpanel"),
    QStringLiteral("mate-panel"), QStringLiteral("org.freedesktop.notifications"), QStringLiteral("dunst"),
    QStringLiteral("xfce4-notifyd"), QStringLiteral("mako"),
};
const QStringList refusedPrograms = {
    QStringLiteral("polkit-gnome-authentication-agent-1"), QStringLiteral("polkit-kde-authentication-agent-1"),
    QStringLiteral("polkit-mate-authentication-agent-1"), QStringLiteral("lxpolkit"), QStringLiteral("lxqt-policykit-agent"),
    QStringLiteral("gcr-prompter"), QStringLiteral("gcr-viewer"), QStringLiteral("ssh-askpass"), QStringLiteral("ksshaskpass"),
    QStringLiteral("x11-ssh-askpass"), QStringLiteral("gnome-ssh-askpass"), QStringLiteral("seahorse"),
    QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"), QStringLiteral("xfce4-settings-manager"),
    QStringLiteral("gnome-shell"), QStringLiteral("plasmashell"), QStringLiteral("xfce4-panel"), QStringLiteral("lxpanel"),
    QStringLiteral("mate-panel"), QStringLiteral("tint2"), QStringLiteral("polybar"), QStringLiteral("dunst"),
    QStringLiteral("xfce4-notifyd"), QStringLiteral("notification-daemon"), QStringLiteral("mate-notification-daemon"),
};

QJsonObject tool(const QString& name, const QString& description, const QJsonObject& properties,
                 const QStringList& required)
{
    QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                           {QStringLiteral("properties"), properties},
                           {QStringLiteral("required"), QJsonArray::fromStringList(required)},
                           {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), parameters}}}};
}

QString nameOf(const RunningApplication& app)
{
    return !app.name.isEmpty() ? app.name : app.id;
}

WorkspaceError changed()
{
    return WorkspaceError(QStringLiteral("控件或窗口已变化。请重新读取窗口后再操作。"));
}

}  // namespace

DesktopApps::DesktopApps(Accessibility& accessibility, DesktopSystem& system, DesktopControls& controls)
    : m_accessibility(accessibility), m_system(system), m_controls(controls)
{
}

QList<QJsonObject> DesktopApps::definitions()
{
    const QJsonObject bundle{
        {QStringLiteral("bundle_id"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("description"),
                      QStringLiteral("应用的 ID（桌面文件名，不含 .desktop），例如 org.gnome.Nautilus。")}}}};
    const QJsonObject string{{QStringLiteral("type"), QStringLiteral("string")}};
    return {
        tool(QStringLiteral("list_apps"), QStringLiteral("列出当前用户运行的图形应用名称和应用 ID。"), QJsonObject(), {}),
        tool(QStringLiteral("open_app"), QStringLiteral("启动或切换到指定的已安装 Linux 应用。"), bundle,
             {QStringLiteral("bundle_id")}),
        tool(QStringLiteral("inspect_window"),
             QStringLiteral("读取指定运行应用的焦点窗口，返回可见文字、按钮和可填写的普通单行文本框 ID。省略应用时读取最前方的其他应用。"
                            "用户要求查看窗口时可直接调用，Tamsel 会在需要时发起系统授权并等待。"),
             bundle, {}),
        tool(QStringLiteral("press_button"),
             QStringLiteral("按下最近一次 inspect_window 返回的按钮。按钮或窗口变化后需重新检查。"),
             QJsonObject{{QStringLiteral("id"), string}}, {QStringLiteral("id")}),
        tool(QStringLiteral("fill_app_field"),
             QStringLiteral("写入最近一次 inspect_window 返回的普通单行文本框。密码和验证码由用户填写。"),
             QJsonObject{{QStringLiteral("id"), string}, {QStringLiteral("text"), string}},
             {QStringLiteral("id"), QStringLiteral("text")}),
    };
}

bool DesktopApps::handles(const QString& name)
{
    return operations.contains(name);
}

QString DesktopApps::bundleIdentifier(const QJsonObject& arguments)
{
    static const IcuRegex form(QStringLiteral("^[A-Za-z0-9_-]+(?:\\.[A-Za-z0-9_-]+)*$"));
    const QJsonValue value = arguments.value(u"bundle_id");
    const QString id = value.isString() ? value.toString() : QString();
    const qsizetype bytes = text::utf8Size(id);
    if (bytes < 1 || bytes > 255 || !form.contains(id))
        throw WorkspaceError(QStringLiteral("请提供有效的应用 bundle ID。"));
    return id;
}

void DesktopApps::checkTarget(const RunningApplication& app) const
{
    const QString id = app.id.toLower();
    const QString program = app.executable.toLower();
    const bool own = app.pid == m_system.ownPid();
    const bool refused = (!id.isEmpty() && (refusedIds.contains(id) || id.startsWith(u"org.gnome.settings")
                                            || id.contains(u"polkit") || id.contains(u"pinentry")
                                            || id.contains(u"askpass")))
        || (!program.isEmpty() && (refusedPrograms.contains(program) || program.startsWith(u"pinentry")
                                   || program.contains(u"polkit") || program.contains(u"askpass")));
    if (own || refused)
        throw WorkspaceError(QStringLiteral("Tamsel 的批准窗口及系统授权窗口由你直接操作。请指定要处理的其他应用。"));
}

std::optional<RunningApplication> DesktopApps::runningWith(const QString& id)
{
    for (const RunningApplication& app : m_system.running())
        if (app.id == id && m_system.alive(app.pid))
            return app;
    return std::nullopt;
}

std::optional<RunningApplication> DesktopApps::targetApp(const QString& name, const QJsonObject& arguments)
{
    const QJsonValue bundle = arguments.value(u"bundle_id");
    if (bundle.isString())
        return runningWith(bundle.toString());
    const QJsonValue id = arguments.value(u"id");
    if (id.isString()) {
        if (const ControlTarget* target = m_controls.find(id.toString()))
            return target->app;
        return std::nullopt;
    }
    if (name == u"inspect_window")
        return m_system.frontmost();
    return std::nullopt;
}

QCoro::Task<QString> DesktopApps::perform(QString name, QJsonObject arguments, Access mode,
                                          AuthorizeCallback authorize, OnTarget onTarget, ApproveCallback approve,
                                          CancellationToken cancellation)
{
    if (name == u"list_apps")
        co_return co_await listApps(mode, approve, cancellation);
    if (name == u"open_app")
        co_return co_await openApp(arguments, mode, onTarget, approve, cancellation);
    if (name == u"inspect_window")
        co_return co_await inspectWindow(arguments, mode, authorize, onTarget, approve, cancellation);
    if (name == u"press_button" || name == u"fill_app_field")
        co_return co_await act(name == u"fill_app_field", arguments, mode, authorize, onTarget, approve,
                               cancellation);
    throw WorkspaceError(QStringLiteral("未知的应用操作。"));
}

QCoro::Task<QString> DesktopApps::listApps(Access mode, ApproveCallback approve, CancellationToken cancellation)
{
    if (mode != Access::full)
        co_await approve(QStringLiteral("读取正在运行的应用"), QStringLiteral("应用名称和标识符将交给当前模型。"),
                         QStringLiteral("macwindow.on.rectangle"));
    cancellation.throwIfCancelled();
    QStringList lines;
    for (const RunningApplication& app : m_system.running())
        if (!app.id.isEmpty() && m_system.alive(app.pid))
            lines.append(nameOf(app) + QStringLiteral(" · ") + app.id);
    std::sort(lines.begin(), lines.end());
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> DesktopApps::openApp(QJsonObject arguments, Access mode, OnTarget onTarget,
                                          ApproveCallback approve, CancellationToken cancellation)
{
    const QString id = bundleIdentifier(arguments);
    const auto entry = m_system.installed(id);
    if (!entry || entry->id != id)
        throw WorkspaceError(QStringLiteral("本机未找到应用 ") + id + QStringLiteral("。"));
    if (mode != Access::full)
        co_await approve(QStringLiteral("打开或切换应用"), id + QLatin1Char('\n') + entry->path,
                         QStringLiteral("macwindow"));
    cancellation.throwIfCancelled();
    const RunningApplication app = co_await m_system.open(*entry);
    std::optional<AccessibleElement> window;
    try {
        window = co_await windowinspection::currentWindow(m_accessibility, m_system, app);
    } catch (const WorkspaceError&) {
    }
    if (onTarget)
        onTarget(windowinspection::visualTarget(m_system, app, window, std::nullopt));
    co_return QStringLiteral("已打开 ") + nameOf(app) + QStringLiteral("（") + id + QStringLiteral("）。");
}

QCoro::Task<QString> DesktopApps::inspectWindow(QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                                                OnTarget onTarget, ApproveCallback approve,
                                                CancellationToken cancellation)
{
    m_controls.clear();
    std::optional<RunningApplication> app;
    if (!arguments.isEmpty() && arguments.contains(u"bundle_id"))
        app = runningWith(bundleIdentifier(arguments));
    else
        app = m_system.frontmost();
    if (!app || app->id.isEmpty() || !m_system.alive(app->pid))
        throw WorkspaceError(QStringLiteral("找不到目标应用。请先列出或打开应用，再指定 bundle ID。"));
    checkTarget(*app);
    if (mode != Access::full)
        co_await approve(QStringLiteral("读取应用窗口"),
                         nameOf(*app) + QStringLiteral("（") + app->id
                             + QStringLiteral("）\n可见文本和按钮名称将交给当前模型。"),
                         QStringLiteral("macwindow"));
    cancellation.throwIfCancelled();
    co_await authorize(DesktopPermission::accessibility, nameOf(*app));
    if (!m_system.alive(app->pid))
        throw WorkspaceError(QStringLiteral("该应用已经退出。"));
    const AccessibleElement window = co_await windowinspection::currentWindow(m_accessibility, m_system, *app);
    const QString title = controlrules::clean(window.name).value_or(QString());
    if (onTarget)
        onTarget(windowinspection::visualTarget(m_system, *app, window, std::nullopt));
    co_return co_await windowinspection::inspect(m_accessibility, m_controls, *app, window, title);
}

QCoro::Task<QString> DesktopApps::act(bool fill, QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                                      OnTarget onTarget, ApproveCallback approve, CancellationToken cancellation)
{
    const AccessibleRole expected = fill ? AccessibleRole::textField : AccessibleRole::button;
    const QJsonValue idValue = arguments.value(u"id");
    const QString id = idValue.isString() ? idValue.toString() : QString();
    const ControlTarget* found = m_controls.find(id);
    if (!found || found->role != expected)
        throw WorkspaceError(QStringLiteral("此控件已失效或类型不符，请先读取目标应用窗口。"));
    const ControlTarget record = *found;
    const QString appName = !record.app.name.isEmpty() ? record.app.name
        : !record.app.id.isEmpty()                      ? record.app.id
                                                        : QStringLiteral("应用");
    // An untitled window is named as the inspection names it, not left as a lone "·".
    const QString windowName = record.windowTitle.isEmpty() ? QStringLiteral("无标题窗口") : record.windowTitle;
    QString target = appName + QStringLiteral(" · ") + windowName + QStringLiteral("\n「") + record.label + QStringLiteral("」");
    QString text;
    if (fill) {
        const QJsonValue textValue = arguments.value(u"text");
        text = textValue.toString();
        const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        });
        if (!textValue.isString() || text::utf8Size(text) > 4096 || control)
            throw WorkspaceError(QStringLiteral("请输入 4096 字节以内的单行文本。"));
        target += QStringLiteral("\n将填写：") + text;
    }
    if (mode != Access::full) {
        if (fill)
            co_await approve(QStringLiteral("填写应用文本框"), target, QStringLiteral("character.cursor.ibeam"));
        else
            co_await approve(QStringLiteral("按下应用按钮"), target, QStringLiteral("cursorarrow.click"));
    }
    cancellation.throwIfCancelled();
    co_await authorize(DesktopPermission::accessibility, appName);
    checkTarget(record.app);

    // The user approved this control in this window: everything is read again.
    auto refuse = [this]() {
        m_controls.clear();
        return changed();
    };
    const ControlTarget* current = m_controls.find(id);
    if (!current || current->item != record.item)
        throw refuse();
    if (!m_system.alive(record.app.pid))
        throw refuse();
    const AccessibleElement window = co_await windowinspection::currentWindow(m_accessibility, m_system, record.app);
    if (window.ref != record.window)
        throw refuse();
    if (controlrules::clean(window.name).value_or(QString()) != record.windowTitle)
        throw refuse();
    const auto element = co_await m_accessibility.element(record.item);
    if (!element || element->role != record.role)
        throw refuse();
    if (controlrules::label(*element).value_or(QString()) != record.label)
        throw refuse();
    if (!co_await windowinspection::belongs(m_accessibility, record.item, record.window))
        throw refuse();
    if (fill ? !controlrules::isFillable(*element, record.label) : !controlrules::isPressable(*element))
        throw refuse();

    const VisualTarget visual = windowinspection::visualTarget(m_system, record.app, window, element);
    m_controls.clear();
    if (fill) {
        const int code = co_await m_accessibility.setText(record.item, text);
        if (code != 0)
            throw WorkspaceError(QStringLiteral("系统未确认文本写入（") + QString::number(code)
                                 + QStringLiteral("），请重新查看窗口。"));
    } else {
        const int code = co_await m_accessibility.press(record.item);
        if (code != 0)
            throw WorkspaceError(QStringLiteral("系统未确认按下按钮（") + QString::number(code)
                                 + QStringLiteral("），请重新查看窗口。"));
    }
    if (onTarget)
        onTarget(visual);
    co_return (fill ? QStringLiteral("已填写 ") : QStringLiteral("已按下 ")) + appName + QStringLiteral(" 窗口中的「")
        + record.label + QStringLiteral("」。");
}
