#pragma once

#include "base/Async.h"
#include "library/LibraryPrompts.h"
#include "library/LibrarySpaceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <deque>
#include <memory>

namespace librarytest {

// Answers the store's questions from queues; an empty queue cancels.
class ScriptedPrompts : public LibraryPrompts {
public:
    std::deque<std::optional<QString>> names;
    std::deque<QStringList> imports;
    std::deque<std::optional<QString>> exports;
    QStringList asked;

    QCoro::Task<std::optional<QString>> requestName(QString prompt, QString initial, QString action) override
    {
        // Logged before the queue is looked at, so a cancelled question is recorded too. A prompt
        // "P" with initial "I" and action "A" becomes "P|I|A".
        asked << prompt + QLatin1Char('|') + initial + QLatin1Char('|') + action;
        if (names.empty())
            co_return std::nullopt;
        std::optional<QString> answer = names.front();
        names.pop_front();
        co_return answer;
    }
    QCoro::Task<QStringList> chooseImports() override
    {
        if (imports.empty())
            co_return QStringList();
        QStringList answer = imports.front();
        imports.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> chooseExport(QString proposedName) override
    {
        // Shares the log with the name questions, but as the bare proposed name without
        // separators; choosing imports logs nothing.
        asked << proposedName;
        if (exports.empty())
            co_return std::nullopt;
        std::optional<QString> answer = exports.front();
        exports.pop_front();
        co_return answer;
    }
};

template <typename T>
T run(QCoro::Task<T> task)
{
    return async::runBlocking(std::move(task));
}
inline void run(QCoro::Task<> task)
{
    async::runBlocking(std::move(task));
}

// The message of what task throws; empty when it does not throw.
template <typename T>
QString failure(QCoro::Task<T> task)
{
    try {
        async::runBlocking(std::move(task));
    } catch (...) {
        return async::describe(std::current_exception());
    }
    return {};
}

inline QByteArray readAll(const QString& path)
{
    // A file that cannot be opened and an empty file both give empty bytes, so a test that must
    // tell them apart has to check for existence itself.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    // Opening for writing does not create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A library over a fresh folder, with scripted prompts and a recorded desktop.
struct Library {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    QList<QUrl> opened;
    QStringList revealed;
    bool desktopAnswers = true;
    std::unique_ptr<LibrarySpaceStore> store;

    Library() { reopen(); }
    // A change still being written when the store goes (an opening recorded,
    // say) ends before its folder is removed.
    ~Library()
    {
        store.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    // The hooks capture this and the store holds the address of prompts, so a copy would leave
    // them pointing at the original.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    QString root() const { return dir.filePath(QStringLiteral("LibrarySpace")); }
    QString indexPath() const { return root() + QStringLiteral("/library.json"); }
    QStringList itemFolders() const
    {
        return QDir(root() + QStringLiteral("/Files")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    void reopen()
    {
        // The new store is constructed over the same root before the assignment destroys the old
        // one. Files and recorded lists carry over; prompts and hooks must be attached again.
        store = std::make_unique<LibrarySpaceStore>(root());
        store->setPrompts(&prompts);
        store->openURL = [this](const QUrl& url) {
            opened << url;
            // Read when the hook is called, so a test can flip the flag after construction to make
            // the desktop refuse.
            return desktopAnswers;
        };
        store->reveal = [this](const QString& path) { revealed << path; };
    }
    LibrarySpaceStore& operator*() { return *store; }
    LibrarySpaceStore* operator->() { return store.get(); }
};

}  // namespace librarytest
