/*
 * Loads the library index into memory, answers the views' questions about it and carries out the
 * changes to spaces. A change is a function that edits an index; commit runs it on a copy under a
 * lock, writes the copy to disk on the worker and only then makes it the current index. Methods
 * that change one item go through update, which finds the item inside such a change. Navigation
 * state such as section, filter and query lives only in memory, and setters announce it with the
 * same changed signal as the index.
 */
#include "library/LibrarySpaceStore.h"

#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/PrivateFolders.h"
#include "base/Text.h"
#include "library/LibraryIndexFile.h"
#include "library/LibraryWorker.h"
#include "platform/AppPaths.h"
#include "platform/FileManager.h"

#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace {

const QString kReadFailed = QStringLiteral("资料索引读取失败，请先恢复原索引。");

// An item that was not opened yet ranks by its last update, so a new import competes with recently
// opened items.
Timestamp lastUse(const LibrarySpaceItem& item)
{
    return item.lastOpened.value_or(item.updated);
}

}  // namespace

// A missing index is a normal first start and leaves an empty library. An unreadable one also
// leaves m_index empty but sets m_readFailed, which makes commit refuse; otherwise the next change
// would replace the user's file with a nearly empty index.
LibrarySpaceStore::LibrarySpaceStore(QString root, QObject* parent)
    : QObject(parent), m_root(root.isEmpty() ? apppaths::librarySpace() : std::move(root))
{
    openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    reveal = filemanager::reveal;
    const LibraryIndexLoad load = libraryindexfile::read(indexPath());
    switch (load.outcome) {
    case LibraryIndexLoad::Outcome::loaded:
        m_index = load.index;
        break;
    case LibraryIndexLoad::Outcome::missing:
        break;
    case LibraryIndexLoad::Outcome::unreadable:
        m_readFailed = true;
        m_issue = load.message();
        break;
    }
}

LibrarySpaceStore::~LibrarySpaceStore() = default;

QString LibrarySpaceStore::indexPath() const
{
    return m_root + QStringLiteral("/library.json");
}

QString LibrarySpaceStore::itemFolder(const QUuid& id) const
{
    return m_root + QStringLiteral("/Files/") + json::idString(id);
}

// ---- published state

void LibrarySpaceStore::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit changed();
}

void LibrarySpaceStore::setFilter(std::optional<LibraryFormat> filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit changed();
}

// There is no check for an equal value here: setting the same item again still emits changed, so
// views hear of a repeated request.
void LibrarySpaceStore::setEditor(std::optional<LibrarySpaceItem> item)
{
    m_editor = std::move(item);
    emit changed();
}

void LibrarySpaceStore::setPreview(std::optional<LibrarySpaceItem> item)
{
    m_preview = std::move(item);
    emit changed();
}

void LibrarySpaceStore::setShowingTemplates(bool shown)
{
    if (m_showingTemplates == shown)
        return;
    m_showingTemplates = shown;
    emit changed();
}

void LibrarySpaceStore::setSearchRequested(bool requested)
{
    if (m_searchRequested == requested)
        return;
    m_searchRequested = requested;
    emit changed();
}

void LibrarySpaceStore::setIssue(std::optional<QString> issue)
{
    m_issue = std::move(issue);
    emit changed();
}

// A new section starts without the old filter and search text, which could hide its items. The
// three fields change before the single signal, so listeners do not see a half-switched state.
void LibrarySpaceStore::go(LibrarySpaceSection section)
{
    m_section = section;
    m_filter.reset();
    m_query.clear();
    emit changed();
}

// ---- the one write path

QCoro::Task<> LibrarySpaceStore::commit(Change change)
{
    if (m_readFailed)
        throw WorkspaceError(kReadFailed);
    // The store can be destroyed while this coroutine waits. The lock is therefore held by a
    // shared pointer of its own, and self is tested after each wait before a member is touched.
    QPointer<LibrarySpaceStore> self(this);
    const std::shared_ptr<AsyncLock> lock = m_commits;
    AsyncLock::Guard guard = co_await lock->acquire();
    if (!self)
        throw Cancelled();
    // The copy is taken only once the lock is held. If two changes wait together, the second then
    // starts from the result of the first; a copy taken before the wait would drop the first
    // change when written.
    LibraryIndex copy = m_index;
    try {
        // The change works on the copy alone, so one that throws halfway, for instance on a
        // duplicate name, leaves m_index and the file as they were.
        change(copy);
    } catch (const Unchanged&) {
        co_return;
    }
    const QString root = m_root;
    const QString path = indexPath();
    // The worker gets its own copy of root, path and index and uses no member of the store, which
    // may be gone or in use on the main thread while the file is written.
    auto encoded = std::make_shared<LibraryIndex>(copy);
    co_await libraryworker::run([root, path, encoded] {
        privatefolders::make(root);
        atomicfile::write(path, encoded->encode(), {.mode = 0600, .ownFile = true});
    });
    if (!self)
        throw Cancelled();
    // Reached only when the write succeeded; a failed write throws out of the wait above and
    // leaves the published index unchanged.
    m_index = std::move(copy);
    emit changed();
}

QCoro::Task<> LibrarySpaceStore::update(QUuid id, std::function<void(LibrarySpaceItem&)> change)
{
    // The item is looked up by id in the fresh copy, since the caller's own copy may be out of
    // date. If it is gone, the throw ends commit before anything is written.
    co_await commit([id, change = std::move(change)](LibraryIndex& index) {
        for (LibrarySpaceItem& item : index.items) {
            if (item.id == id) {
                change(item);
                return;
            }
        }
        throw WorkspaceError(QStringLiteral("该条目已移除。"));
    });
}

// ---- reading

std::optional<QString> LibrarySpaceStore::url(const LibrarySpaceItem& item) const
{
    // A delivered address decides alone: if it is not local the result is empty, with no fallback
    // to the item folder.
    if (item.outputURL) {
        if (!item.outputURL->isLocalFile())
            return std::nullopt;
        return item.outputURL->localPath();
    }
    // The filename is joined to the folder below, so a name such as ".." or one with "/" would
    // lead out of that folder. It gives no path instead.
    if (item.isDriveLink() || !isPlainComponent(item.filename))
        return std::nullopt;
    return itemFolder(item.id) + QLatin1Char('/') + item.filename;
}

// The pointer leads into m_index, which the next successful commit replaces. Use it at once and do
// not keep it across a co_await or a change.
const LibrarySpaceGroup* LibrarySpaceStore::space(const QUuid& id) const
{
    for (const LibrarySpaceGroup& group : m_index.spaces)
        if (group.id == id)
            return &group;
    return nullptr;
}

std::optional<QUuid> LibrarySpaceStore::currentSpace() const
{
    if (m_section.kind == LibrarySpaceSection::Kind::space)
        return m_section.space;
    return std::nullopt;
}

QString LibrarySpaceStore::heading() const
{
    switch (m_section.kind) {
    case LibrarySpaceSection::Kind::all: return QStringLiteral("全部");
    case LibrarySpaceSection::Kind::mine: return QStringLiteral("你的条目");
    case LibrarySpaceSection::Kind::shared: return QStringLiteral("与你共享");
    case LibrarySpaceSection::Kind::drive: return QStringLiteral("Google Drive");
    case LibrarySpaceSection::Kind::trash: return QStringLiteral("回收站");
    case LibrarySpaceSection::Kind::space:
        // The space can be missing for a moment: removeSpace publishes the new index before it
        // leaves the section, so a view may ask in between and gets the general title.
        if (const LibrarySpaceGroup* group = space(m_section.space))
            return group->title;
        return QStringLiteral("资料空间");
    }
    return {};
}

QList<LibrarySpaceItem> LibrarySpaceStore::recent() const
{
    QList<LibrarySpaceItem> items;
    for (const LibrarySpaceItem& item : m_index.items)
        if (!item.trashed)
            items.append(item);
    // The stable sort keeps items with equal times in index order, so the list does not jump
    // between calls.
    std::stable_sort(items.begin(), items.end(),
                     [](const LibrarySpaceItem& a, const LibrarySpaceItem& b) { return lastUse(a) > lastUse(b); });
    if (items.size() > 8)
        items.resize(8);
    return items;
}

QList<LibrarySpaceItem> LibrarySpaceStore::visibleItems() const
{
    const QLocale locale;
    // Query and candidate texts are lowered with the same locale, so case does not matter. A query
    // of blanks trims to nothing and filters nothing.
    const QString search = locale.toLower(text::trimmed(m_query));
    const bool inTrash = m_section.kind == LibrarySpaceSection::Kind::trash;
    const auto matches = [&](const QString& text) { return locale.toLower(text).contains(search); };
    QList<LibrarySpaceItem> shown;
    for (const LibrarySpaceItem& item : m_index.items) {
        // Trash shows only trashed items and the other sections only the rest, so one comparison
        // serves both.
        if (item.trashed != inTrash)
            continue;
        if (m_section.kind == LibrarySpaceSection::Kind::mine && item.isDriveLink())
            continue;
        // An item without a space holds an empty optional, which is unequal to any id and is
        // skipped too.
        if (m_section.kind == LibrarySpaceSection::Kind::space && item.space != m_section.space)
            continue;
        if (m_filter && item.format() != *m_filter)
            continue;
        if (!search.isEmpty()) {
            const LibraryDriveSource* source = item.driveSource();
            const bool found = matches(item.title) || matches(item.filename) ||
                               (source && (matches(source->name) || (source->owner && matches(*source->owner))));
            if (!found)
                continue;
        }
        shown.append(item);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const LibrarySpaceItem& a, const LibrarySpaceItem& b) { return a.updated > b.updated; });
    return shown;
}

bool LibrarySpaceStore::isEditable(const LibrarySpaceItem& item) const
{
    if (item.isDriveLink())
        return false;
    const QString name = item.filename;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // This rejects names without a dot (-1) and names whose only dot comes first (0), such as
    // ".md". For "notes.MD" the dot is at 5, the rest "MD" is lowered to "md", and the item is
    // editable.
    if (dot <= 0)
        return false;
    static const QStringList editable = {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt"),
                                         QStringLiteral("html"), QStringLiteral("htm")};
    return editable.contains(name.mid(dot + 1).toLower());
}

// ---- names

QString LibrarySpaceStore::checkedName(const QString& text)
{
    const QString name = text::trimmed(text);
    // The limit counts bytes, not characters. A common Chinese character takes 3 bytes in UTF-8,
    // so 60 of them (180) pass and 61 (183) are refused.
    bool bad = name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
               text::utf8Size(name) > 180 || name.contains(QLatin1Char('/'));
    for (const QChar c : name)
        bad = bad || c.category() == QChar::Other_Control;
    if (bad)
        throw WorkspaceError(QStringLiteral("请输入有效名称，最多 180 个 UTF-8 字节。"));
    return name;
}

bool LibrarySpaceStore::isPlainComponent(const QString& text)
{
    // A zero character is refused because system calls would end the path there.
    return !text.isEmpty() && text != QStringLiteral(".") && text != QStringLiteral("..") &&
           !text.contains(QLatin1Char('/')) && !text.contains(QChar(0));
}

bool LibrarySpaceStore::sameSpaceTitle(const QString& a, const QString& b) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) == 0;
}

// ---- spaces

QCoro::Task<LibrarySpaceGroup> LibrarySpaceStore::addSpace(QString title)
{
    const QString name = checkedName(title);
    LibrarySpaceGroup group{QUuid::createUuid(), name};
    // The duplicate test runs inside the change, on the locked copy, so two additions of one title
    // started together cannot both succeed. Capturing this works because commit checks that the
    // store still exists before it runs the change.
    co_await commit([this, group](LibraryIndex& index) {
        for (const LibrarySpaceGroup& existing : index.spaces)
            if (sameSpaceTitle(existing.title, group.title))
                throw WorkspaceError(QStringLiteral("已有同名资料空间。"));
        index.spaces.append(group);
    });
    co_return group;
}

QCoro::Task<> LibrarySpaceStore::renameSpace(LibrarySpaceGroup space, QString title)
{
    const QString name = checkedName(title);
    co_await commit([this, id = space.id, name](LibraryIndex& index) {
        LibrarySpaceGroup* target = nullptr;
        for (LibrarySpaceGroup& group : index.spaces)
            if (group.id == id)
                target = &group;
        if (!target)
            throw WorkspaceError(QStringLiteral("该资料空间已移除。"));
        // The space itself is left out of the comparison, so "notes" can be renamed to "Notes"
        // although both count as the same title.
        for (const LibrarySpaceGroup& other : index.spaces)
            if (other.id != id && sameSpaceTitle(other.title, name))
                throw WorkspaceError(QStringLiteral("已有同名资料空间。"));
        target->title = name;
    });
}

QCoro::Task<> LibrarySpaceStore::removeSpace(LibrarySpaceGroup space)
{
    const QUuid id = space.id;
    co_await commit([id](LibraryIndex& index) {
        index.spaces.removeIf([&](const LibrarySpaceGroup& group) { return group.id == id; });
        // Items of the removed space stay in the library and merely belong to no space; their
        // files are not touched.
        for (LibrarySpaceItem& item : index.items)
            if (item.space == id)
                item.space.reset();
    });
    // The section is read after the wait, so a user who has moved elsewhere meanwhile stays there.
    if (m_section == LibrarySpaceSection::inSpace(id))
        go(LibrarySpaceSection::of(LibrarySpaceSection::Kind::all));
}
