#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// Debian's chromium under an X server of its own (Xvfb), with a throwaway
// profile in the test's XDG_CONFIG_HOME and the extension folder loaded
// unpacked. Both process groups go with the object. Names under .test reach
// 127.0.0.2, so that a test can play a public site on its own server, but
// rebound.test, a public name that leads to this machine, reaches 127.0.0.1.
class LiveChromium {
public:
    ~LiveChromium();

    // Why Chromium cannot run here (no program, no X server), or none.
    static std::optional<QString> unavailable();

    // Starts the browser on about:blank; false with why() when it exited
    // before a host listened at bridgeSocket within the bound.
    bool start(const QString& extension, const QString& bridgeSocket);
    const QString& why() const { return m_why; }
    // The X display the browser shows on (":N").
    const QString& display() const { return m_display; }
    // Opens url in a new tab of the running browser; in a new window of its own with window.
    void open(const QString& url, bool window = false);
    // Runs xdotool on the browser's display with arguments; false when it failed.
    bool xdotool(const QStringList& arguments) const;
    // What xdotool printed, trimmed; none when it failed.
    std::optional<QString> xdotoolAnswer(const QStringList& arguments) const;
    // Starts a window manager on the display (openbox), which then keeps the
    // active window; false when none can start.
    bool manageWindows();
    // Starts program on the browser's display with the variables of environment added, in a process group
    // that goes with the object.
    bool startBeside(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    // A picture of the whole display, for a failure message or a look.
    bool capture(const QString& png) const;
    // The browser's recent output, for a failure message.
    QString output() const;

private:
    void stop();

    QStringList browserArguments() const;
    QProcessEnvironment browserEnvironment() const;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_beside;
    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QString m_profile;
    QString m_why;
    QString m_log;
    // The browser's temporary folder: a browser ended by a signal leaves its
    // singleton socket's folder there, which goes with the object.
    QTemporaryDir m_temporary;
};
