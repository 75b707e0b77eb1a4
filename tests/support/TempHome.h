#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MemoryUserDefaults;

// A fresh HOME with its own XDG folders and in-memory user defaults for one
// test; everything is put back when it goes out of scope.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    QString configHome() const;
    MemoryUserDefaults& defaults() { return *m_defaults; }

    // Writes a file under the home (parents created); returns its absolute path.
    QString writeFile(const QString& relativePath, const QByteArray& content) const;

    // Runs before the home is removed: a wait for what is still being written into it.
    void beforeRemoval(std::function<void()> wait) { m_beforeRemoval.push_back(std::move(wait)); }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    std::shared_ptr<MemoryUserDefaults> m_defaults;
    std::vector<std::function<void()>> m_beforeRemoval;
};
