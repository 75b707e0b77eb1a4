/*
 * Fills a permission card from one pending request and ties its buttons to the store. Declining
 * cancels the request; accepting begins the authorisation and may open the settings. After each
 * change refresh() fetches the entry again and textFor() chooses the wording from its state.
 */
#include "ui/desktop/DesktopPermissionNotice.h"

#include "platform/AccessibilityStatus.h"

// The base class is built before the members, so its two callbacks capture this and read
// m_requests and m_item only when a button is clicked.
DesktopPermissionNotice::DesktopPermissionNotice(const SkinPalette& skin, DesktopPermissionStore& requests,
                                                 DesktopPermissionStore::Pending item, OpenSettings openSettings,
                                                 QWidget* parent)
    : PermissionCard(
          skin, [this] { m_requests.cancel(m_item); },
          [this] {
              m_requests.beginAuthorization(m_item, [this](DesktopPermission permission) {
                  // A false result means no settings were opened, and the card then says what to
                  // install instead.
                  if (!m_openSettings(permission)) {
                      m_settingsMissing = true;
                      refresh();
                  }
              });
              // Redraws at once, so a change the store made to the entry during the call is
              // visible.
              refresh();
          },
          parent),
      m_requests(requests), m_item(std::move(item)), m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("PermissionCard"));
    // Without a function from the caller, only the accessibility settings can be opened; other
    // permissions give false.
    if (!m_openSettings)
        m_openSettings = [](DesktopPermission permission) {
            return permission == DesktopPermission::accessibility && accessibilitystatus::openSettings();
        };
    refresh();
}

PermissionCard::Text DesktopPermissionNotice::textFor(const DesktopPermissionStore::Pending& item, bool settingsMissing)
{
    const QString name = desktopPermissionName(item.permission);
    const bool screen = item.permission == DesktopPermission::screen;
    Text text;
    text.context = (item.opening ? QStringLiteral("等待系统授权 · ") : QStringLiteral("系统权限 · ")) + name;
    text.title = screen ? QStringLiteral("允许读取「") + item.target + QStringLiteral("」的窗口画面吗？")
                        : QStringLiteral("允许访问「") + item.target + QStringLiteral("」的界面控件吗？");
    // The order matters: missing settings outrank a request that is already opening, and that
    // outranks the explanation of the permission.
    if (settingsMissing)
        text.detail = QStringLiteral("请安装 at-spi2-core，并在系统辅助功能设置中开启辅助技术。");
    else if (item.opening)
        text.detail = QStringLiteral("在系统设置中允许 Tamsel。权限生效后，这项任务会自动继续。");
    else if (screen)
        text.detail = QStringLiteral("Tamsel 会截取目标窗口的一帧，在本机识别文字并把文字交给模型。此操作不会录制视频或声音。");
    else
        text.detail = QStringLiteral("Tamsel 需要此权限来读取应用的界面控件，或执行你要求的点击、填写操作。");
    text.declineLabel = QStringLiteral("暂不开启");
    text.acceptLabel = item.opening ? QStringLiteral("打开系统设置") : QStringLiteral("前往授权");
    return text;
}

void DesktopPermissionNotice::refresh()
{
    // The entry is matched by id. If the store no longer lists it, the last known form stays on
    // the card.
    for (const DesktopPermissionStore::Pending& pending : m_requests.pending())
        if (pending.id == m_item.id)
            m_item = pending;
    setText(textFor(m_item, m_settingsMissing));
}
