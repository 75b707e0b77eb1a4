/*
 * Builds two permission rows, accessibility and screen capture, and keeps their state labels in
 * step with what the system reports. The answers come from the callbacks of a Status, by default
 * those of systemStatus(), which hold the platform queries. The constructor lays out the rows and
 * stores the labels that refresh() later writes to. refresh() runs at the end of construction, on
 * show and when the application becomes active, so a change made in the system settings appears on
 * return.
 */
#include "ui/desktop/SystemPermissionsView.h"

#include "platform/AccessibilityStatus.h"
#include "platform/X11Windows.h"
#include "ui/kit/Icons.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The callbacks capture nothing and ask the platform again on each call, so the returned Status
// can be kept and queried repeatedly without going stale.
SystemPermissionsView::Status SystemPermissionsView::systemStatus()
{
    Status status;
    status.accessibility = [] { return accessibilitystatus::granted(); };
    // The Wayland test comes first, so such a session reports unavailable whatever displayUsable()
    // would say; missing is left for other sessions without a usable display.
    status.screen = [] {
        if (x11windows::waylandSession())
            return Screen::unavailable;
        return x11windows::displayUsable() ? Screen::granted : Screen::missing;
    };
    status.openSettings = [] { return accessibilitystatus::openSettings(); };
    return status;
}

SystemPermissionsView::SystemPermissionsView(const SkinPalette& skin, Status status, QWidget* parent)
    : QWidget(parent), m_status(std::move(status))
{
    setObjectName(QStringLiteral("SystemPermissionsView"));
    const QString muted = skin.muted.name();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Linux 系统权限"), this);
    heading->setStyleSheet(QStringLiteral("font-size:15px;font-weight:600;color:%1;").arg(skin.text.name()));
    column->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("Tamsel 会在任务用到某项权限时提示你开启。"), this);
    note->setStyleSheet(QStringLiteral("font-size:13px;color:%1;").arg(muted));
    note->setContentsMargins(0, 4, 0, 10);
    column->addWidget(note);

    // Adds one row to the column and returns its state label, still empty, for refresh() to fill.
    // The lambda captures by reference, so it must not outlive the constructor. withButton
    // overwrites m_open, so at most one row can ask for it.
    auto row = [&](const QString& title, const QString& detail, bool withButton) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 7, 0, 7);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* name = new QLabel(title, this);
        name->setStyleSheet(QStringLiteral("font-size:13px;font-weight:500;color:%1;").arg(skin.text.name()));
        texts->addWidget(name);
        auto* explanation = new QLabel(detail, this);
        explanation->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(muted));
        texts->addWidget(explanation);
        line->addLayout(texts, 1);
        auto* state = new QLabel(this);
        state->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(muted));
        line->addWidget(state);
        if (withButton) {
            m_open = new QPushButton(this);
            m_open->setFlat(true);
            m_open->setFixedSize(26, 28);
            m_open->setCursor(Qt::PointingHandCursor);
            m_open->setIcon(icons::icon(QStringLiteral("chevron.right"), 12, skin.muted));
            m_open->setAccessibleName(QStringLiteral("打开") + title + QStringLiteral("设置"));
            m_open->setToolTip(QStringLiteral("打开系统设置"));
            line->addWidget(m_open);
        }
        column->addLayout(line);
        return state;
    };
    m_accessibility = row(QStringLiteral("辅助功能"), QStringLiteral("读取应用控件、点击和填写"), true);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(skin.line.name()));
    column->addWidget(divider);
    // Window capture has no settings of its own on Linux.
    m_screen = row(QStringLiteral("屏幕录制"), QStringLiteral("截取目标窗口并识别文字"), false);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(muted));
    m_error->hide();
    column->addWidget(m_error);

    // m_open is set by the accessibility row above, so this connection has to follow it. An empty
    // openSettings counts as a failure, since calling an empty std::function would throw.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_status.openSettings && m_status.openSettings()) {
            m_error->clear();
            m_error->hide();
        } else {
            m_error->setText(QStringLiteral("请安装 at-spi2-core，并在系统辅助功能设置中开启辅助技术。"));
            m_error->show();
        }
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    refresh();
}

void SystemPermissionsView::refresh()
{
    // An empty callback reads as not granted here and as missing below, so a default-constructed
    // Status shows both rows as off.
    const bool trusted = m_status.accessibility && m_status.accessibility();
    m_accessibility->setText(trusted ? QStringLiteral("已开启") : QStringLiteral("未开启"));
    const Screen screen = m_status.screen ? m_status.screen() : Screen::missing;
    m_screen->setText(screen == Screen::granted ? QStringLiteral("已开启")
                      : screen == Screen::missing ? QStringLiteral("未开启")
                                                  : QStringLiteral("不可用"));
}

void SystemPermissionsView::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}
