#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Where the run's version of a file goes when the user changed the file in
// the working folder meanwhile: a private folder of the app's (0700), never
// the working folder, so no name the run chose is read by git or the shell
// there. Files are kept by the same relative path, readable and writable by
// the user alone and never executable; links as links. Folders on the way
// are made here and opened without following a link.
class KeptVersions {
public:
    // Nothing is kept when root is empty.
    explicit KeptVersions(QString root = {});

    // Moves the file or link name of the folder open as layer to relative
    // below the root; the path it is kept at, or empty when it could not be.
    QString keep(int layer, const QByteArray& name, const QByteArray& relative);
    // Moves every file and link below the folder open as layer (at relative)
    // to the same place below the root, sensitive names left out; each in walk
    // order, with where it is kept (empty when it could not be).
    struct Kept {
        QByteArray relative;
        QString path;
    };
    QList<Kept> keepTree(int layer, const QByteArray& relative);

    const QString& root() const { return m_root; }

private:
    void keepBelow(int layer, const QByteArray& relative, int depth, QList<Kept>& kept);

    QString m_root;
};
