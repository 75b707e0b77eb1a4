#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

// A delivered HTML file shown without scripts, without access to other local
// files or the network: the page's profile keeps nothing, its own scheme
// serves the bytes it was given (read once by its caller) at an address named
// after the file, and its request interceptor lets through only that address.
class LibraryHtmlView : public QWidget {
    Q_OBJECT

public:
    // name is the file's name: a link to the file itself reaches the same address.
    LibraryHtmlView(QByteArray html, const QString& name, QWidget* parent = nullptr);

    QWebEngineView* view() const { return m_view; }
    // Whether a request for url may load while file is shown.
    static bool allows(const QUrl& url, const QUrl& file);
    // Registers the page's scheme; must run before the engine's first profile.
    static void registerScheme();

signals:
    void loadFinished(bool ok);

private:
    QWebEngineView* m_view = nullptr;
    QUrl m_url;
};
