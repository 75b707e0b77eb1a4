#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The app's side of the bridge to the user's Chrome: installs the
// native-messaging manifests, sends one operation at a time through a
// short-lived `TamselChromeHost --request`, chooses the target tab and reports
// the bridge's state. It keeps no state but the files on disk and when it
// last started the browser. Main thread.
//
// Wire format: a frame is a 4-byte length in native byte order and that many
// bytes of UTF-8 JSON. A request holds the operation's string arguments with
// "op", "id" (a fresh upper-case UUID) and "until" (milliseconds since 1970,
// 16 s ahead) written over them; at most 64,000 bytes. The reply echoes "id"
// and holds "result" or "error"; an operation on a tab adds "url", where the
// tab is after it, or "moved", where the tab had gone when the request's
// "expectUrl" no longer held and the operation did not run; and "frames",
// the addresses of the tab's frames the operation may have reached; and
// "reached", [{"url", "ip"}], the network address the browser connected to
// for the tab's page, its frames and the responses during the operation.
class ChromeTabPlugin {
public:
    // A page or frame and the network address the browser reached it at.
    struct Reached {
        QString url;
        QString ip;
    };
    // A reply's result and where its tab is then (empty when it names none),
    // with the addresses of the tab's frames it names and where the browser reached them.
    struct Reply {
        QString result;
        QString url;
        QStringList frames = {};
        QList<Reached> reached = {};
    };
    // The operation did not run: its tab had left the address the request expected.
    class Moved : public WorkspaceError {
    public:
        Moved(const QString& message, QString url) : WorkspaceError(message), m_url(std::move(url)) {}
        const QString& url() const noexcept { return m_url; }

    private:
        QString m_url;
    };

    using Arguments = QMap<QString, QString>;
    // One probe of connectionReport: an operation name in, the reply text out.
    using Probe = std::function<QCoro::Task<QString>(QString op)>;

    // Where the bridge's pieces live and how the desktop is asked for things.
    struct Setup {
        QString folder;                   // the bridge folder; "bridge.sock" lives in it
        QStringList manifests;            // the native-messaging manifests, all written by prepare()
        std::optional<QString> helper;    // TamselChromeHost (AppLayout)
        std::optional<QString> extension; // the unpacked extension (AppLayout)
        QString origin;                   // the extension's origin the manifests allow
        // Shows a folder selected in the file manager.
        std::function<void(const QString& folder)> reveal;
        // The Chrome program to open chrome://extensions/ with; none: not installed.
        std::function<std::optional<QString>()> chrome;
        // Starts a program detached (no shell); throws when it cannot.
        std::function<void(const QString& program, const QStringList& arguments)> launch;
        // Whether the browser runs now; none: taken as running.
        std::function<bool()> browserRunning;

        // The app's own: folders after the XDG rules, the host and extension
        // of the running program's layout (installed or build tree), the session bus and PATH.
        static Setup standard();
    };

    static inline const QString missingExtension = QStringLiteral("此版本未包含 Chrome 扩展，请安装完整的 Tamsel。");
    static inline const QString notConnected = QStringLiteral(
        "本机尚未连到 Chrome 扩展。请确认已打开 Google Chrome，并在 chrome://extensions/ 启用或刷新「Tamsel · 浏览器代理」扩展。");
    static inline const QString notPrepared = QStringLiteral("请先在插件页准备 Chrome 浏览器连接。");
    static inline const QString missingHelper = QStringLiteral("找不到 Chrome 连接程序。");
    static inline const QString tooLong = QStringLiteral("操作内容过长。");
    static inline const QString closed = QStringLiteral("Chrome 连接已关闭。");
    static inline const QString invalidReply = QStringLiteral("没有收到 Chrome 的有效响应。请确认 Chrome 扩展处于启用状态。");
    static inline const QString connectionLost = QStringLiteral(
        "与 Chrome 的连接中断了，这一步没有完成。扩展会自动重新连接，请稍后重试；若一直如此，请确认 Chrome 扩展处于启用状态。");
    static inline const QString failed = QStringLiteral("Chrome 操作失败。");
    static inline const QString noTab = QStringLiteral("未能连接到目标 Chrome 标签页。");
    static inline const QString noBrowser = QStringLiteral(
        "未找到 Google Chrome 或 Chromium（PATH 中没有 google-chrome、google-chrome-stable 或 chromium）。"
        "请先安装其中之一（例如 sudo apt install chromium），再点 Tamsel 侧栏顶部的四格按钮，选「技能与插件」，"
        "在「插件」中打开「Chrome 浏览器」准备连接。");

    // The texts of a prepared bridge without a connection, naming the browser.
    static QString notConnectedText(const QString& browser);
    static QString neverLoadedText(const QString& browser);
    static QString browserGoneText(const QString& browser);

    static constexpr qsizetype maxRequestBytes = 64000;
    static constexpr qsizetype maxFrameBody = 2097152;
    static constexpr qint64 deadlineMs = 16000;

    ChromeTabPlugin() : ChromeTabPlugin(Setup::standard()) {}
    explicit ChromeTabPlugin(Setup setup) : m_setup(std::move(setup)) {}

    const Setup& setup() const { return m_setup; }
    QString socketPath() const { return m_setup.folder + QStringLiteral("/bridge.sock"); }
    bool manifestInstalled() const;
    // Whether a host listens on the bridge socket now: a connection it
    // accepts or queues, made without waiting and closed at once.
    bool hostReachable() const;
    // The browser found on PATH by its name for the user ("Chromium" or "Google Chrome").
    QString browserName() const;
    // Why a prepared bridge has no connection: the browser is not running, the
    // extension was never loaded (no host ever ran in the bridge folder), or
    // it is not connected now.
    QString missingConnection() const;
    // The manifest as prepare() writes it, naming helper.
    QByteArray manifest(const QString& helper) const;

    // Checks the host and the extension, creates the bridge folder (0700, an
    // existing one left as it is) and writes every manifest atomically, then
    // reveals the extension folder and opens chrome://extensions/ in Chrome
    // when Chrome is installed. Throws missingExtension or the file system's error.
    void prepare() const;

    // One exchange through the host; the reply's "result". A cancelled token
    // wakes the caller at once with Cancelled and sends "cancel" naming the
    // request, which the extension answers beside its operations: the stopped
    // operation is answered at once (its result dropped) and the next one runs.
    QCoro::Task<QString> request(QString op, Arguments arguments = {},
                                 CancellationToken token = CancellationToken::none()) const;
    // The same exchange with the tab's address; throws Moved for a reply with "moved".
    QCoro::Task<Reply> placedRequest(QString op, Arguments arguments = {},
                                     CancellationToken token = CancellationToken::none()) const;

    // check, "chooseSite", check again; the first word after "selected ", or
    // a fresh UUID when there is none; noTab for any other answer.
    // conversation: whose tab the choice is.
    QCoro::Task<QString> selectSite(QString site, std::function<void()> check,
                                    CancellationToken token = CancellationToken::none(),
                                    QString conversation = {}) const;

    // The bridge's state in plain words, naming the first thing missing: the
    // browser, the host or its manifest, the extension's connection; never
    // throws. A browser prepare() started is waited for up to 15 s.
    QCoro::Task<QString> diagnosis() const;
    static QCoro::Task<QString> connectionReport(Probe probe);
    // Whether text asks only about the Chrome connection.
    static bool diagnosticRequest(const QString& text);

private:
    Setup m_setup;
};
