#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A throwaway home for the real program started on an X server and D-Bus
// session of its own: its config, data, cache and runtime folders, and the
// environment that points the program at them.
class SessionHome {
public:
    SessionHome();
    // Ends what the session left running before the folders go (see endLeftovers).
    ~SessionHome();
    SessionHome(const SessionHome&) = delete;
    SessionHome& operator=(const SessionHome&) = delete;

    // The folders were made.
    bool ready() const { return m_ready; }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // This process's environment without its display, session bus, proxies and
    // smoke run choices; HOME and the XDG folders here, the xcb platform, the
    // web engine without its sandbox, the keyring's password in PW.
    QProcessEnvironment environment(const QString& password) const;

    // Processes of this user still running with this home as HOME: the
    // session's X server, its keyring daemon (which removes its folder in
    // runtime as it ends, so a removal of the home racing it gives up and
    // leaves the home behind) and what the program opened detached (the
    // browser, xdg-open and what that runs). They are asked to end, killed
    // after five seconds, and waited for up to ten; the names of those found.
    QStringList endLeftovers();

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

// The number of colours of image, counted up to enough on a grid of every
// third pixel: a picture nothing drew on is one flat colour.
int distinctColours(const QImage& image, int enough = 16);
