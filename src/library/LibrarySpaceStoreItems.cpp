// The item operations of the library store: new items with a file, Drive
// links, delivered chat files, text edits, opening and exporting.

#include "library/LibrarySpaceStore.h"

#include "base/AtomicFile.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/OwnFile.h"
#include "base/Json.h"
#include "base/PrivateFolders.h"
#include "base/Text.h"
#include "library/LibraryPrompts.h"
#include "library/LibraryWorker.h"
#include "store/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kMissingFile = QStringLiteral("文件已移到别处或被删除。");

// created and updated take one reading of the clock, so a new item starts with both equal. The
// fresh id also gives it a folder that no other item uses.
LibrarySpaceItem freshItem(const QString& title, const QString& filename, std::optional<QUuid> space)
{
    LibrarySpaceItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.filename = filename;
    item.created = Timestamp::now();
    item.updated = item.created;
    item.space = space;
    return item;
}

// A file that the desktop would run rather than open.
bool isLaunchable(const QString& path)
{
    const QFileInfo info(path);
    // A .desktop file counts even without the execute bit, in any letter case.
    if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    // The isFile test matters because folders normally carry the execute bit as well.
    return info.isFile() && info.isExecutable();
}

}  // namespace

// Adds an item that has a file: write fills the file first, then the index entry is committed, so
// the index does not list an item before its file exists. The item needs a fresh id, as from
// freshItem, because a failure removes the whole item folder.
QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::store(LibrarySpaceItem item, std::function<void(const QString&)> write)
{
    // commit makes the same test, but only after the folder and file would have been created.
    if (m_readFailed)
        throw WorkspaceError(QStringLiteral("资料索引读取失败，请先恢复原索引。"));
    const QString folder = itemFolder(item.id);
    privatefolders::make(folder);
    const QString path = folder + QLatin1Char('/') + item.filename;
    QPointer<LibrarySpaceStore> self(this);
    std::exception_ptr failure;
    try {
        co_await libraryworker::run([write, path] { write(path); });
        // commit is a member, so the store must still exist here. The cleanup below needs only the
        // local folder path and works without it.
        if (!self)
            throw Cancelled();
        co_await commit([item](LibraryIndex& index) { index.items.append(item); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The half-made item's folder is removed before the first error goes on to the caller, so a
    // failed write or commit leaves no orphaned file.
    if (failure) {
        QDir(folder).removeRecursively();
        std::rethrow_exception(failure);
    }
    co_return item;
}

QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::create(MaterialTemplate kind, QString title, std::optional<QUuid> space)
{
    // The checked name becomes the title and, with the template's extension added, the filename.
    // The check keeps "/" out, so the file lands directly in the item folder.
    const QString name = checkedName(title);
    const QByteArray bytes = materialtemplate::data(kind, name);
    LibrarySpaceItem item = freshItem(name, name + QLatin1Char('.') + materialtemplate::extension(kind), space);
    co_return co_await store(item, [bytes](const QString& path) { atomicfile::write(path, bytes, {.mode = 0600}); });
}

QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::create(MaterialTemplate kind, QString title)
{
    // The space is taken from the section shown at the time of the call. Outside a space section
    // it is empty and the item belongs to no space.
    co_return co_await create(kind, std::move(title), currentSpace());
}

QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::importFile(QString path, std::optional<QUuid> space,
                                                            std::optional<LibraryDriveSource> source)
{
    // Symbolic links are resolved for reading, while the name below comes from the path the user
    // chose. A link "report.pdf" to "r1.pdf" is thus stored as "report.pdf" with the contents of
    // "r1.pdf". The result is empty when the file does not exist.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    struct stat info {};
    // With an empty resolved path stat is not called and errno may be 0, so ENOENT stands in for
    // it.
    if (resolved.isEmpty() || ::stat(QFile::encodeName(resolved).constData(), &info) != 0)
        throw FileError(QStringLiteral("stat"), path, errno ? errno : ENOENT);
    // Folders, pipes and devices are refused before copying starts; reading from a pipe could wait
    // without end.
    if (!S_ISREG(info.st_mode))
        throw WorkspaceError(QStringLiteral("请选择可读取的普通文件。"));
    const QString name = QFileInfo(path).fileName();
    LibrarySpaceItem item = freshItem(name, name, space);
    // The source stays attached to the copy, so visibleItems can also find it by its Drive name or
    // owner.
    if (source)
        item.drive = LibraryDriveAttachment::localCopy(*source);
    co_return co_await store(item, [resolved](const QString& target) { libraryworker::copyFile(resolved, target); });
}

QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::importFile(QString path, std::optional<LibraryDriveSource> source)
{
    co_return co_await importFile(std::move(path), currentSpace(), std::move(source));
}

QCoro::Task<LibrarySpaceItem> LibrarySpaceStore::saveDriveReference(LibraryDriveSource source)
{
    // A Drive file has one link entry, recognised by its source id. Saving it again refreshes that
    // entry and takes it out of the trash, but keeps its title and space.
    for (const LibrarySpaceItem& stored : m_index.items) {
        if (!stored.isDriveLink() || stored.drive->source.id != source.id)
            continue;
        // The id is copied because stored refers into m_index, which the commit inside update
        // replaces. After the wait, nothing of the loop may be used.
        const QUuid id = stored.id;
        std::optional<LibrarySpaceItem> refreshed;
        // The change may write to the local refreshed because this coroutine waits until update is
        // done. update throws when the item is gone, so refreshed is set whenever the return below
        // is reached.
        co_await update(id, [&refreshed, source](LibrarySpaceItem& item) {
            item.drive = LibraryDriveAttachment::reference(source);
            item.updated = Timestamp::now();
            item.trashed = false;
            refreshed = item;
        });
        co_return *refreshed;
    }
    // The Drive name also fills filename, though no file is written for a link.
    LibrarySpaceItem item = freshItem(source.name, source.name, currentSpace());
    item.drive = LibraryDriveAttachment::reference(source);
    co_await commit([item](LibraryIndex& index) { index.items.append(item); });
    co_return item;
}

QCoro::Task<> LibrarySpaceStore::ingest(QList<OutputFile> outputs)
{
    // Newest first: if several outputs share a path, the newest is taken and the later ones are
    // skipped as known.
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const OutputFile& a, const OutputFile& b) { return a.created > b.created; });
    co_await commit([outputs](LibraryIndex& index) {
        QSet<QString> known;
        // Trashed items count as known too, so a delivered file that the user put in the trash
        // does not come back with the next ingest.
        for (const LibrarySpaceItem& item : index.items)
            if (item.outputURL && item.outputURL->isLocalFile())
                known.insert(item.outputURL->localPath());
        QList<LibrarySpaceItem> added;
        for (const OutputFile& output : outputs) {
            if (!output.url.isLocalFile())
                continue;
            // The path goes through StoredUrl before it is compared, so it has the same form as
            // the paths collected from stored items.
            const StoredUrl standard = StoredUrl::fromLocalPath(output.url.localPath());
            const QString path = standard.localPath();
            if (known.contains(path))
                continue;
            known.insert(path);
            LibrarySpaceItem item;
            item.id = QUuid::createUuid();
            item.title = QFileInfo(path).fileName();
            item.filename = item.title;
            item.created = output.created;
            item.updated = output.created;
            item.outputURL = standard;
            added.append(item);
        }
        // Repeated ingests of the same outputs end here, without writing the index or emitting
        // changed.
        if (added.isEmpty())
            throw Unchanged();
        index.items.append(added);
    });
}

QCoro::Task<> LibrarySpaceStore::trashDelivered(QString path)
{
    const StoredUrl standard = StoredUrl::fromLocalPath(path);
    co_await commit([standard](LibraryIndex& index) {
        const QString file = standard.localPath();
        bool known = false;
        bool changed = false;
        // The loop does not stop at the first match, so all entries for this path end up in the
        // trash.
        for (LibrarySpaceItem& item : index.items) {
            if (!item.outputURL || !item.outputURL->isLocalFile() || item.outputURL->localPath() != file)
                continue;
            known = true;
            if (!item.trashed) {
                item.trashed = true;
                changed = true;
            }
        }
        // A known path needs no new entry. If its entries were in the trash already, Unchanged
        // also saves the write.
        if (known) {
            if (!changed)
                throw Unchanged();
            return;
        }
        // The path was not ingested yet. This trashed entry makes it known, which is what keeps a
        // later ingest from adding it.
        LibrarySpaceItem item;
        item.id = QUuid::createUuid();
        item.title = QFileInfo(file).fileName();
        item.filename = item.title;
        item.created = Timestamp::now();
        item.updated = item.created;
        item.outputURL = standard;
        item.trashed = true;
        index.items.append(item);
    });
}

// Saves text only if the file still holds original, the content the editor was opened with. With
// original "abc", a file now holding "abcde" is too large for the 3-byte read and one holding
// "abd" differs; both are refused, so another program's change is not overwritten.
QCoro::Task<> LibrarySpaceStore::edit(LibrarySpaceItem item, QString text, QString original)
{
    // The item file is written before the index: a read-failed library writes neither.
    if (m_readFailed)
        throw WorkspaceError(QStringLiteral("资料索引读取失败，请先恢复原索引。"));
    const std::optional<QString> path = url(item);
    if (!path)
        throw WorkspaceError(kMissingFile);
    const QString file = *path;
    QPointer<LibrarySpaceStore> self(this);
    co_await libraryworker::run([file, text, original] {
        // Read within the size of what the editor opened: anything longer was changed.
        const QByteArray expected = original.toUtf8();
        const ownfile::Read current = ownfile::read(file, expected.size());
        if (current.outcome == ownfile::Read::Outcome::notRegular)
            throw WorkspaceError(QStringLiteral("请选择可读取的普通文件。"));
        // A read that failed without an error number is reported as ENOENT.
        if (current.outcome == ownfile::Read::Outcome::missing || current.outcome == ownfile::Read::Outcome::failed)
            throw FileError(QStringLiteral("open"), file, current.error ? current.error : ENOENT);
        if (current.outcome == ownfile::Read::Outcome::tooLarge || current.bytes != expected)
            throw WorkspaceError(QStringLiteral("文件已在其他应用中更新。请关闭编辑器并重新打开，以加载最新内容。"));
        atomicfile::write(file, text.toUtf8());
    });
    // The text is on disk by now and only the index is left. update sets the new time and can
    // still throw, for example when the item was removed meanwhile.
    if (!self)
        throw Cancelled();
    co_await update(item.id, [](LibrarySpaceItem& stored) { stored.updated = Timestamp::now(); });
}

QCoro::Task<> LibrarySpaceStore::rename(LibrarySpaceItem item, QString title)
{
    const QString name = checkedName(title);
    // Only the title changes. The filename stays, so the file's path and the item's format stay as
    // well.
    co_await update(item.id, [name](LibrarySpaceItem& stored) { stored.title = name; });
}

QCoro::Task<> LibrarySpaceStore::trash(LibrarySpaceItem item, bool trashed)
{
    // Only the flag changes: the file is not moved or deleted, so passing false brings the item
    // back complete.
    co_await update(item.id, [trashed](LibrarySpaceItem& stored) { stored.trashed = trashed; });
}

QCoro::Task<> LibrarySpaceStore::move(LibrarySpaceItem item, std::optional<QUuid> target)
{
    const QUuid id = item.id;
    co_await commit([id, target](LibraryIndex& index) {
        // The target is checked inside the change, so a space removed while this call waited for
        // the lock is noticed and no item points to a missing space. An empty target takes the
        // item out of its space.
        if (target && std::none_of(index.spaces.cbegin(), index.spaces.cend(),
                                   [&](const LibrarySpaceGroup& group) { return group.id == *target; }))
            throw WorkspaceError(QStringLiteral("该资料空间已移除。"));
        for (LibrarySpaceItem& stored : index.items) {
            if (stored.id == id) {
                stored.space = target;
                return;
            }
        }
        throw WorkspaceError(QStringLiteral("该条目已移除。"));
    });
}

QCoro::Task<> LibrarySpaceStore::open(LibrarySpaceItem item)
{
    if (item.isDriveLink()) {
        // The time is stored first, so a link that has left the index throws here and is not
        // opened. A problem with the address itself appears as an issue from openSource.
        co_await update(item.id, [](LibrarySpaceItem& stored) { stored.lastOpened = Timestamp::now(); });
        openSource(item);
        co_return;
    }
    const std::optional<QString> path = url(item);
    if (!path)
        throw WorkspaceError(kMissingFile);
    if (!QFileInfo::exists(*path))
        throw WorkspaceError(kMissingFile + QLatin1Char('\n') + *path);
    // Both conditions are needed for the editor; a page whose extension is not in isEditable's
    // list gets the preview. The view is set before the wait below, so it does not depend on the
    // index write.
    if (item.format() == LibraryFormat::page && isEditable(item))
        setEditor(item);
    else
        setPreview(item);
    co_await update(item.id, [](LibrarySpaceItem& stored) { stored.lastOpened = Timestamp::now(); });
}

bool LibrarySpaceStore::isDriveAddress(const QUrl& url)
{
    if (url.scheme() != QStringLiteral("https"))
        return false;
    const QString host = url.host().toLower();
    const QString domain = QStringLiteral("google.com");
    // The added dot matters: a subdomain ends in ".google.com" and passes, while another host that
    // merely ends in the letters "google.com" fails.
    if (host != domain && !host.endsWith(QLatin1Char('.') + domain))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    // QUrl gives -1 when the address names no port, which for https means 443.
    return url.port() == -1 || url.port() == 443;
}

void LibrarySpaceStore::openSource(const LibrarySpaceItem& item)
{
    if (!item.drive)
        return;
    const QUrl address = item.drive->source.url.url();
    // A refused address, an empty openURL and an opener that returns false all end in the same
    // issue. The address is tested first, so a refused one does not reach the desktop.
    if (!isDriveAddress(address) || !openURL || !openURL(address))
        setIssue(QStringLiteral("无法打开此 Google Drive 原件链接。"));
}

void LibrarySpaceStore::openExternally(const LibrarySpaceItem& item)
{
    const std::optional<QString> path = url(item);
    if (!path) {
        setIssue(kMissingFile);
        return;
    }
    // A launcher or program is shown in the file manager, never started.
    if (isLaunchable(*path)) {
        // reveal can be replaced and may be empty, and calling an empty std::function throws.
        // Without it nothing happens, but the file is still not opened.
        if (reveal)
            reveal(*path);
        return;
    }
    if (!openURL || !openURL(QUrl::fromLocalFile(*path)))
        setIssue(QStringLiteral("找不到能打开这个文件的应用。请从文件管理器选择打开方式。"));
}

QCoro::Task<> LibrarySpaceStore::exportCopy(LibrarySpaceItem item)
{
    if (!m_prompts)
        co_return;
    QPointer<LibrarySpaceStore> self(this);
    const std::optional<QString> destination = co_await m_prompts->chooseExport(item.filename);
    // The store may have gone while the dialog was open, so self is tested before url() is called.
    // A cancelled dialog ends without an issue.
    if (!self || !destination || destination->isEmpty())
        co_return;
    const std::optional<QString> source = url(item);
    if (!source) {
        setIssue(kMissingFile);
        co_return;
    }
    // The target is made absolute and both paths are cleaned, so "/a/./b" and "/a/b" compare
    // equal. Exporting a file onto itself then does nothing instead of copying over its own
    // source.
    const QString target = QDir::cleanPath(QDir(*destination).absolutePath());
    if (target == QDir::cleanPath(*source))
        co_return;
    const QString from = *source;
    std::exception_ptr failure;
    try {
        co_await libraryworker::run(
            [from, target] { libraryworker::copyFile(from, target, json::idString(QUuid::createUuid())); });
    } catch (...) {
        failure = std::current_exception();
    }
    // If the store is gone there is nowhere left to show the error, so it is dropped.
    if (failure && self)
        setIssue(async::describe(failure));
}

QCoro::Task<std::optional<QString>> LibrarySpaceStore::requestName(QString prompt, QString initial, QString action)
{
    if (!m_prompts)
        co_return std::nullopt;
    co_return co_await m_prompts->requestName(std::move(prompt), std::move(initial), std::move(action));
}

QCoro::Task<> LibrarySpaceStore::createFrom(MaterialTemplate kind)
{
    QPointer<LibrarySpaceStore> self(this);
    const QString initial =
        kind == MaterialTemplate::blank ? QStringLiteral("未命名页面") : materialtemplate::title(kind);
    const std::optional<QString> name =
        co_await requestName(QStringLiteral("创建") + materialtemplate::kindLabel(kind), initial, QStringLiteral("创建"));
    if (!self || !name)
        co_return;
    std::exception_ptr failure;
    try {
        // create throws when the store goes away, so the members below can be used once it
        // returns.
        const LibrarySpaceItem item = co_await create(kind, *name);
        // An old search or filter could hide the new item, so both are cleared.
        m_query.clear();
        m_filter.reset();
        using Kind = LibrarySpaceSection::Kind;
        // visibleItems would hide the new, untrashed item in the trash section, so the view moves
        // to all; shared and drive are left the same way.
        if (m_section.kind == Kind::trash || m_section.kind == Kind::shared || m_section.kind == Kind::drive)
            go(LibrarySpaceSection::of(Kind::all));
        // query and filter were changed directly, and go emits only if the section had to change,
        // so this signal covers the remaining cases.
        emit changed();
        if (m_showingTemplates) {
            // The item is remembered before the catalog is hidden, because setShowingTemplates
            // emits changed and a listener may call catalogClosed straight away. That call then
            // opens the item.
            m_openAfterCatalog = item;
            setShowingTemplates(false);
        } else {
            co_await open(item);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        setIssue(async::describe(failure));
}

QCoro::Task<> LibrarySpaceStore::catalogClosed()
{
    if (!m_openAfterCatalog)
        co_return;
    // The exchange empties the field, so a second close does not open the item again.
    const LibrarySpaceItem item = *std::exchange(m_openAfterCatalog, std::nullopt);
    QPointer<LibrarySpaceStore> self(this);
    // Opened as it stands now: it may have been trashed or removed meanwhile.
    const auto stored = std::find_if(m_index.items.cbegin(), m_index.items.cend(),
                                     [&](const LibrarySpaceItem& candidate) { return candidate.id == item.id; });
    // A copy is needed because open replaces m_index while it runs. An item that is no longer in
    // the index falls back to the remembered one; open then fails on the missing file or entry,
    // and the user sees an issue.
    const LibrarySpaceItem current = stored != m_index.items.cend() ? *stored : item;
    if (current.trashed)
        co_return;
    std::exception_ptr failure;
    try {
        co_await open(current);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        setIssue(async::describe(failure));
}

QCoro::Task<> LibrarySpaceStore::importFiles()
{
    if (!m_prompts)
        co_return;
    QPointer<LibrarySpaceStore> self(this);
    const QStringList files = co_await m_prompts->chooseImports();
    if (!self || files.isEmpty())
        co_return;
    // Read once after the dialog, so all files of one import go to the same space even if the user
    // changes section while they are copied.
    const std::optional<QUuid> target = currentSpace();
    QStringList lines;
    // Files are imported one after the other, and a failure does not stop the rest. It adds a line
    // such as "a.txt · reason", and the lines are shown together at the end.
    for (const QString& file : files) {
        std::exception_ptr failure;
        try {
            co_await importFile(file, target, std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            lines << QFileInfo(file).fileName() + QStringLiteral(" · ") + async::describe(failure);
    }
    // m_issue is set directly so that the one signal below announces issue, query and filter
    // together. With no failures an earlier issue stays as it is.
    if (!lines.isEmpty())
        m_issue = lines.join(QLatin1Char('\n'));
    m_query.clear();
    m_filter.reset();
    emit changed();
}
