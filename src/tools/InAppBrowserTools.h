#pragma once

#include "tools/ToolFamily.h"

#include <QCoroTask>
#include <functional>

class Browser;

// The in-app browser's six tools: open_page (web addresses and approved local
// previews), wait_for_browser_login, read_page, inspect_page_controls,
// click_page_control and fill_page_control. Each is bound to the page it was
// checked and approved for; opened, read and inspected pages are remembered
// in the turn's grants, clicks and fills never.
class InAppBrowserTools : public ToolFamily {
public:
    // refreshFrame: a new frame of the browser for the running step of the run; none: no frames.
    InAppBrowserTools(Browser& browser, std::function<QCoro::Task<>(const RunContext&)> refreshFrame = {});

    static constexpr qsizetype fillLimitBytes = 8000;
    static constexpr qsizetype readLimit = 12000;

    ToolPlace place() const override { return ToolPlace::inAppBrowser; }
    bool handles(const QString& name) const override;
    ToolGate gate(const QString&) const override { return ToolGate::browser; }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    QCoro::Task<QString> openPage(ToolCall& call);
    QCoro::Task<QString> waitForLogin(ToolCall& call);
    QCoro::Task<QString> readPage(ToolCall& call);
    QCoro::Task<QString> inspect(ToolCall& call);
    QCoro::Task<QString> interact(ToolCall& call, bool filling);
    // The page of the selected tab, which must be a web page or a local preview granted in this turn.
    QUrl pageOf(ToolCall& call, const QString& refusal) const;
    // Whether the run's conversation is the one on screen.
    static bool onScreen(const ToolCall& call);
    QCoro::Task<> approvePage(ToolCall& call, const QUrl& page, QString action, QString icon);

    Browser& m_browser;
    std::function<QCoro::Task<>(const RunContext&)> m_refreshFrame;
};
