#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

// A delivered HTML file shown without scripts, without access to other local
// files or the network: the page's profile keeps nothing and its request
// interceptor lets through only the file itself.
class LibraryHtmlView : public QWidget {
    Q_OBJECT

public:
    explicit LibraryHtmlView(const QString& file, QWidget* parent = nullptr);

    QWebEngineView* view() const { return m_view; }
    // Whether a request for url may load while file is shown.
    static bool allows(const QUrl& url, const QUrl& file);

signals:
    void loadFinished(bool ok);

private:
    QWebEngineView* m_view = nullptr;
};
