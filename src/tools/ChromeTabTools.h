#pragma once

#include "tools/ChromeTabCheck.h"
#include "tools/ToolFamily.h"
#include "web/ChromeTabPlugin.h"

#include <QJsonObject>

class FetchNetwork;
#include <functional>
#include <memory>
#include <optional>

// The fifteen chrome_* tools: each reads its arguments, asks where the access
// mode says, passes the Chrome gate again and sends its operation through the
// Chrome bridge; chrome_navigate opens local HTML and SVG previews in Chrome
// itself. An address on this machine or a private network asks in every mode
// but the full access mode. Every failure of the bridge passes on unchanged.
class ChromeTabTools : public ToolFamily {
public:
    struct Hooks {
        // The screenshot's picture for the live monitor: title, url, data URL,
        // the extension's cursor (empty when none). None: no monitor.
        std::function<void(const ToolCall& call, const QString& title, const QString& url, const QString& dataURL,
                           const QJsonObject& cursor)>
            updateVisual;
        // Brings a Chrome window to the front for a login hand-off; default chromeapp::raise.
        std::function<void()> raiseChrome;
        // Resolves the addresses chrome_navigate and chrome_use_site open; default FetchNetwork::system().
        std::function<FetchNetwork&()> network;
        // The hosts of the proxies the browser may go through; default chromeaddress::desktopProxies.
        std::function<QStringList()> proxies;
    };

    static inline const QString noChrome = QStringLiteral("未安装 Google Chrome。");
    static inline const QString clickArguments = QStringLiteral("请提供控件编号 id，或视口坐标 x 与 y。");
    static inline const QString fillTarget =
        QStringLiteral("请提供目标输入框编号 id（先用 chrome_inspect 或 chrome_screenshot 获取）。");
    static inline const QString fillText = QStringLiteral("输入文字需在 8 KB 以内。");
    static inline const QString scrollDirection = QStringLiteral("direction 必须为 up 或 down。");
    static inline const QString selectArguments = QStringLiteral("请提供下拉框 id 与选项名称 text。");
    // The extension's refusal when a control's text changed after it was judged; the text follows it.
    static inline const QString controlChanged = QStringLiteral("未点击：控件的文字在检查之后变了，现在是：\n");

    explicit ChromeTabTools(std::shared_ptr<const ChromeTabPlugin> plugin, Hooks hooks = {});

    ToolPlace place() const override { return ToolPlace::chromeTabs; }
    bool handles(const QString& name) const override;
    ToolGate gate(const QString&) const override { return ToolGate::chrome; }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

    const ChromeTabPlugin& plugin() const { return *m_plugin; }

    // Sends "detach" when a run that attached Chrome ends; a failure is dropped.
    static QCoro::Task<> detach(std::shared_ptr<const ChromeTabPlugin> plugin);

private:
    // Opening, reading and screenshots.
    QCoro::Task<QString> navigate(ToolCall& call);
    QCoro::Task<QString> useSite(ToolCall& call);
    QCoro::Task<QString> switchTab(ToolCall& call);
    QCoro::Task<QString> read(ToolCall& call);
    QCoro::Task<QString> inspect(ToolCall& call);
    QCoro::Task<QString> screenshot(ToolCall& call);
    QString unpackScreenshot(ToolCall& call, const QString& reply) const;
    // Page actions and the login hand-off.
    QCoro::Task<QString> click(ToolCall& call);
    QCoro::Task<QString> fill(ToolCall& call);
    QCoro::Task<QString> pressKey(ToolCall& call);
    QCoro::Task<QString> scroll(ToolCall& call);
    QCoro::Task<QString> select(ToolCall& call);
    QCoro::Task<QString> diagnose(ToolCall& call);
    QCoro::Task<QString> wait(ToolCall& call);
    QCoro::Task<QString> waitForLogin(ToolCall& call);

    QCoro::Task<QString> send(ToolCall& call, QString op, ChromeTabPlugin::Arguments arguments = {}) const;
    // Asks before opening address where the access mode or the address says so.
    QCoro::Task<> askToOpen(ToolCall& call, const QString& address) const;
    // Asks in the ask mode only, then passes the gate again.
    QCoro::Task<> askThenCheck(ToolCall& call, QString action, QString target, QString icon) const;
    static void setTargetSummary(ToolCall& call, const std::optional<QString>& summary);
    // The preview with what text recognition reads in the box of a picture it names (scoped and ask modes).
    QCoro::Task<QString> readDrawnWords(ToolCall& call, QString preview) const;

    std::shared_ptr<const ChromeTabPlugin> m_plugin;
    Hooks m_hooks;
    ChromeTabCheck m_check;
};
