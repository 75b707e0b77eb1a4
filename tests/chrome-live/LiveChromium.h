#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Debian's chromium under a display of its own (xvfb-run), with a throwaway
// profile in the test's XDG_CONFIG_HOME and the extension folder loaded
// unpacked. The whole process group goes with the object.
class LiveChromium {
public:
    ~LiveChromium();

    // Why Chromium cannot run here (no program, no X server), or none.
    static std::optional<QString> unavailable();

    // Starts the browser on about:blank; false with why() when it exited
    // before bridgeSocket appeared within the bound.
    bool start(const QString& extension, const QString& bridgeSocket);
    const QString& why() const { return m_why; }
    // The browser's recent output, for a failure message.
    QString output() const;

private:
    void stop();

    std::unique_ptr<QProcess> m_process;
    QString m_why;
    QString m_log;
};
