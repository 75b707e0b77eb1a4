#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The icon drawings the window's first frame asks for, made ahead on a pool
// thread: each start keeps the list of what it asked before its first paint,
// and the next start draws them while the toolkit and the app are made.
// Main thread only.
class StartIcons {
public:
    // The program's own, keeping its list in $XDG_CACHE_HOME/Tamsel/start-icons.
    static StartIcons& process();
    static QString processListFile();

    // Reads the list at listFile and starts drawing it; once.
    void start(const QString& listFile);
    // The drawing made ahead for key, waiting for it when it is being made;
    // none when it was not asked ahead. Notes the key until the first frame.
    std::optional<QImage> take(const QString& key);
    // The first frame has been painted: the keys asked until now are kept for
    // the next start when they differ from the list read. The write's end.
    QFuture<void> firstFrameDone();

private:
    bool m_started = false;
    bool m_recording = false;
    QString m_listFile;
    QSet<QString> m_read;
    QStringList m_asked;
    QSet<QString> m_askedSet;
    QHash<QString, QFuture<QImage>> m_ahead;
};
