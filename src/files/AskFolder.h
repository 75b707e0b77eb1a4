#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh scratch folder the landing rules ask the user's tools in, removed with what it holds: below the
// session's runtime folder (else the app's own cache folder), checked to be a real folder of the user's, mode
// 0700. Not in the shared temporary folder, where another local user may lay the files a tool climbs to from
// where it runs.
class AskFolder {
public:
    AskFolder();

    // False when no such folder could be made or the app's one is not the user's alone.
    bool isValid() const;
    QString path() const;
    QString filePath(const QString& name) const;

    // Where the scratch folders lie.
    static QString root();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};
