#pragma once

#include <QCoroTask>
#include <QImage>
#include <QJsonValue>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

// A main-frame navigation that a page asks the browser to allow.
struct BrowserNavigationAction {
    // other: the browser's own loads, server redirects and moves by script.
    enum class Kind { other, linkActivated, formSubmitted, backForward, reload };

    QUrl url;
    Kind kind = Kind::other;
    QString method = QStringLiteral("GET");
};

// One tab's web page as the browser drives it; the window's toolkit
// implements it. Navigations are numbered by the page: load() returns the
// number of the navigation it starts, and every later event names the
// navigation it belongs to. Main thread only.
class BrowserPage : public QObject {
    Q_OBJECT

public:
    using Navigation = quint64;  // 0: none

    // What the page asks of the browser while it runs.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // A main-frame navigation; false cancels it. Sub-frames never ask.
        virtual bool allowNavigation(BrowserPage& page, const BrowserNavigationAction& action) = 0;
        // A request for a new window; linkActivated only for a link the user followed.
        virtual void newWindowRequested(BrowserPage& page, const QUrl& url, bool linkActivated) = 0;
    };

    using QObject::QObject;
    ~BrowserPage() override = default;

    void setDelegate(Delegate* delegate) { m_delegate = delegate; }

    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool isLoading() const = 0;
    // Starts loading url (a web address, or a file whose page may read
    // nothing else); 0 when no navigation started.
    virtual Navigation load(const QUrl& url) = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;

    // Runs script in the main frame in the browser's own script world, apart
    // from the page's scripts; the value of its last expression as JSON
    // (null when the page went away meanwhile).
    virtual QCoro::Task<QJsonValue> evaluate(QString script) = 0;
    // The visible size of the page in CSS pixels.
    virtual QSize viewportSize() const = 0;
    // A picture of the page at most width pixels wide, after pending updates; none when it failed.
    virtual QCoro::Task<std::optional<QImage>> snapshot(int width) = 0;

signals:
    void navigationStarted(Navigation navigation);
    void navigationCommitted(Navigation navigation);
    void navigationFinished(Navigation navigation);
    void navigationFailed(Navigation navigation, bool cancelled);

protected:
    Delegate* delegate() const { return m_delegate; }

private:
    Delegate* m_delegate = nullptr;
};
