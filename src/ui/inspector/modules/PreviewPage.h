#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

class QWebEngineProfile;

// The web page of the inspector's live preview: a profile of its own that
// keeps nothing (no disk, no cookies, no DNS prefetch), no peer connections
// in any frame, scripts that may not open windows, a request filter that
// lets only the preview scheme and data: through, and the preview scheme's
// handler, which serves the shown document at documentUrl() and the files
// the asset rule resolves. Navigations are decided by the rule it is given.
class PreviewPage : public QWebEnginePage {
    Q_OBJECT

public:
    struct Rules {
        // The file to serve for a preview-scheme request, or none to refuse it.
        std::function<std::optional<QString>(const QUrl& url)> asset;
        // The MIME type of a served file.
        std::function<QByteArray(const QString& file)> mime;
        // Whether a navigation may go ahead.
        std::function<bool(const QUrl& url, bool mainFrame, bool initial)> navigation;
    };

    static constexpr const char* kScheme = "tamsel-asset";
    // Where the shown document lives.
    static QUrl documentUrl();
    // Registers the scheme; must run before the engine's first profile.
    static void registerScheme();
    // Whether the request filter lets a request for url through.
    static bool passes(const QUrl& url);

    PreviewPage(Rules rules, QObject* parent = nullptr);
    ~PreviewPage() override;

    // Serves html at the document address and loads it.
    void show(const QString& html);
    const QByteArray& document() const { return m_document; }
    // Asset requests answered and refused since the page was made.
    int served() const { return m_served; }
    int refused() const { return m_refused; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    class Handler;
    class Filter;
    friend class Handler;

    PreviewPage(QWebEngineProfile* profile, Rules rules, QObject* parent);

    QWebEngineProfile* m_profile;
    Rules m_rules;
    QByteArray m_document;
    int m_served = 0;
    int m_refused = 0;
};
