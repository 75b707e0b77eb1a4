#pragma once

#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"
#include "web/BrowserError.h"
#include "web/BrowserPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The in-app browser, one for the app's life: its tabs and the selected one,
// what the browser pane shows, the navigation policy of every tab, and open(),
// which waits until exactly the requested page has loaded in the selected tab.
// Also the page reading and page controls of the selected tab. Main thread only.
class Browser : public QObject, private BrowserPage::Delegate {
    Q_OBJECT

public:
    struct Tab {
        QUuid id;
        QString title;
        std::shared_ptr<BrowserPage> page;
    };

    struct PageControl {
        QString id;
        QString label;
        QString kind;  // "链接", "文本框" or "按钮"
        QString href;  // links only
    };

    using PageFactory = std::function<std::unique_ptr<BrowserPage>()>;
    // Hands a page to the user's default browser; calls the failure callback with its message.
    using ExternalOpener = std::function<void(const QUrl& url, std::function<void(const QString&)> onFailure)>;

    static constexpr qint64 waitLimitMs = 25'000;
    // How long a load may wait for its page: one opened for a task, one typed by the user.
    static constexpr qint64 requestLimitMs = 20'000;
    static constexpr qint64 typedRequestLimitMs = 60'000;
    static inline const QString newTabTitle = QStringLiteral("新标签页");
    static inline const QString localAddressText = QStringLiteral("本地演示 / 供应商报价");
    static inline const QString controlChanged = QStringLiteral("网页控件已变化或类型不符，请重新查看网页控件。");

    explicit Browser(PageFactory makePage, QObject* parent = nullptr);
    ~Browser() override;

    void setExternalOpener(ExternalOpener opener) { m_opener = std::move(opener); }

    // Published state.
    bool docked() const { return m_docked; }
    void setDocked(bool docked);
    const std::optional<QUrl>& url() const { return m_url; }
    const std::vector<Tab>& tabs() const { return m_tabs; }
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    bool loading() const { return m_loading; }
    const QString& issue() const { return m_issue; }
    const QString& addressText() const { return m_addressText; }

    const Tab* selected() const;
    std::optional<QUrl> currentURL() const;
    std::optional<QUrl> externalPageURL() const;

    void addTab();
    void select(const QUuid& id);
    void closeTab(const QUuid& id);
    void navigate(const QString& text);
    void back();
    void forward();
    void reload();
    void show();
    void hide();
    void beginTask();
    void endTask();
    void revealForTask();
    void openExternally();

    // Loads url in the selected tab and returns once exactly that page has
    // finished there; throws BrowserError or Cancelled. showPane false: a task
    // whose conversation is not on screen, which leaves the pane as it is.
    QCoro::Task<> open(QUrl url, bool approvedPreview, CancellationToken cancellation = CancellationToken::none(),
                       bool showPane = true);

    // The readable text of the selected tab's page, which must be expectedURL when given.
    QCoro::Task<QString> read(std::optional<QUrl> expectedURL, CancellationToken cancellation = CancellationToken::none());
    // The visible links, buttons and plain text boxes of the page at `at`; showPane as for open().
    QCoro::Task<QList<PageControl>> pageControls(QUrl at, CancellationToken cancellation = CancellationToken::none(),
                                                 bool showPane = true);
    // Clicks (no text) or fills a listed control; preview only names it. The target text.
    QCoro::Task<QString> interactWithControl(QString id, std::optional<QString> text, QUrl expected, bool preview,
                                             std::function<void(QPointF)> onCursor,
                                             CancellationToken cancellation = CancellationToken::none());
    // Runs the in-page cursor for phase; its report, none when there is none.
    static QCoro::Task<std::optional<QJsonObject>> cursorFeedback(std::shared_ptr<BrowserPage> page, QString phase);

signals:
    // Any published value changed.
    void changed();
    void dockedChanged(bool docked);

private:
    enum class TaskPanel { eligible, openedAutomatically, controlledByUser };

    struct PendingNavigation {
        QUuid token;
        QUuid tabID;
        QUrl requestURL;
        BrowserPage::Navigation navigation = 0;
        OneShotWait<bool> wait;
    };

    // A load that fails as not opened unless its page commits in time.
    struct RequestLimit {
        QUuid tabID;
        BrowserPage::Navigation navigation = 0;
        Clock::TimerId timer = 0;
    };

    bool allowNavigation(BrowserPage& page, const BrowserNavigationAction& action) override;
    void newWindowRequested(BrowserPage& page, const QUrl& url, bool linkActivated) override;

    Tab* tabOf(const BrowserPage* page);
    Tab* tabWithID(const QUuid& id);
    bool isSelected(const BrowserPage* page) const;
    void refreshAddress();
    void cancelNavigation(const std::optional<QUuid>& token, std::exception_ptr reason);
    void resolveNavigation(std::exception_ptr error);
    void started(BrowserPage* page);
    void committed(BrowserPage* page, BrowserPage::Navigation navigation);
    void limitRequest(const QUuid& tabID, BrowserPage::Navigation navigation, qint64 limitMs);
    void endRequestLimit(const QUuid& tabID, std::optional<BrowserPage::Navigation> navigation = std::nullopt);
    void requestTimedOut(const QUuid& tabID, BrowserPage::Navigation navigation);
    void finished(BrowserPage* page, BrowserPage::Navigation navigation);
    void failed(BrowserPage* page, BrowserPage::Navigation navigation, bool cancelled);
    void setIssue(const QString& issue);
    void publish();

    PageFactory m_makePage;
    ExternalOpener m_opener;
    bool m_docked = false;
    std::optional<QUrl> m_url;
    std::vector<Tab> m_tabs;
    std::optional<QUuid> m_selectedID;
    bool m_loading = false;
    QString m_issue;
    QString m_addressText;
    std::optional<TaskPanel> m_taskPanel;
    std::optional<PendingNavigation> m_navigation;
    std::optional<Clock::TimerId> m_timeout;
    std::vector<RequestLimit> m_requestLimits;  // at most one a tab
};
