#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;
class Workspace;

// Opens the links clicked in the chat. The system opener gets only http,
// https and mailto addresses (and the checked address of a local web page);
// any other address is shown whole and opened only when the user agrees;
// desktop entries and executable files are revealed in the file manager,
// never opened.
class ChatLinkOpener : public QObject {
    Q_OBJECT

public:
    enum class Action { open, ask, reveal, localPage };

    // The local web-page links the app opens itself: a test and the address
    // to open, which throws a UserFacingError for a link it cannot map.
    struct LocalWebLink {
        std::function<bool(const QUrl&)> handles;
        std::function<QUrl(const QUrl&)> destination;
    };

    ChatLinkOpener(Workspace& workspace, QWidget* window);

    static Action decide(const QUrl& url, const LocalWebLink& local = {});
    void setLocalWebLink(LocalWebLink local) { m_local = std::move(local); }
    // Replaces the system calls (tests): false stands for no browser.
    void setOpener(std::function<bool(const QUrl&)> open);
    void setRevealer(std::function<void(const QString&)> reveal) { m_reveal = std::move(reveal); }

    void open(const QUrl& url);

signals:
    // The confirmation for an address of another scheme is showing.
    void asking(const QString& address);

private:
    void openExternally(const QUrl& url);

    Workspace& m_workspace;
    QWidget* m_window;
    LocalWebLink m_local;
    std::function<void(const QUrl&, std::function<void(const QString&)>)> m_open;
    std::function<void(const QString&)> m_reveal;
};
