/*
 * Appends the URIs of each ShowItems call to shown, in call order, so a test can check what was
 * asked for.
 */
#pragma once

#include <QObject>
#include <QStringList>

// Answers org.freedesktop.FileManager1.ShowItems on a test's own bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup)
    {
        Q_UNUSED(startup);
        shown += uris;
    }
};
