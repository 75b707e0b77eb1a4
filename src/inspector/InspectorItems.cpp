/*
 * Turns a turn's operations into the inspector's rows, one per file, and answers what may be done
 * with a row: preview, rollback, selection. FileFold merges operations in order, then the prepared
 * preview and the running step, so a later change to a file updates its row in place.
 * InspectorItemsCache runs the same fold but keeps the merged result of older operations for a few
 * runs, so that a call repeats little work. Its result must equal that of the uncached items
 * function for the same input.
 */
#include "inspector/InspectorItems.h"

#include "base/IcuRegex.h"
#include "inspector/InspectorPaths.h"
#include "trace/InspectorFileLocator.h"

#include <QHash>

#include <algorithm>

namespace inspectoritems {

namespace {

using State = ChatOperation::State;

bool finishedAndApplied(const InspectorFileItem& item)
{
    return item.state == State::applied && !item.isLiveStreaming;
}

bool isPage(const QString& extension)
{
    return extension == u"html" || extension == u"htm" || extension == u"svg";
}

// Judges by the recorded text alone whether it is whole enough to render, for pages that
// previewFile gives no file for. Truncated text never is.
bool completeMarkup(const InspectorFileItem& item, const QString& extension)
{
    if (item.preview.isTruncated.value_or(false))
        return false;
    const QString text = item.preview.content.toString().trimmed().toLower();
    if (extension == u"svg") {
        static const IcuRegex selfClosing(QStringLiteral("<svg\\b[^>]*\\s*/>$"));
        return text.endsWith(QStringLiteral("</svg>")) || selfClosing.contains(text);
    }
    static const IcuRegex htmlElement(QStringLiteral("<html\\b"));
    static const IcuRegex closingTag(QStringLiteral("</[a-z][\\w:-]*\\s*>$"));
    // A document with an html element must end in its closing tag, so "<html><body></body>" fails.
    // A fragment without one passes when it ends in some closing tag, as "<div>hi</div>" does.
    if (htmlElement.contains(text))
        return text.endsWith(QStringLiteral("</html>"));
    return closingTag.contains(text);
}

// The turn's rows so far: one per file, at the place of its first change.
struct FileFold {
    QList<InspectorFileItem> result;
    // Maps the id the locator gives to an index in result. Rows are replaced but never removed or
    // reordered, so the indexes stay valid.
    QHash<QString, qsizetype> positions;

    // The first change to a file fixes its row's place; later ones replace the content there
    // unless the earlier row has to be kept.
    void include(InspectorFileItem item, const QString& id)
    {
        const auto known = positions.constFind(id);
        if (known == positions.cend()) {
            positions.insert(id, result.size());
            result.append(std::move(item));
            return;
        }
        InspectorFileItem& earlier = result[*known];
        // An applied change is not displaced by a later one that was not applied, with one
        // exception: a live item may replace an applied row that is no file snapshot.
        const bool keepsApplied = earlier.state == State::applied && item.state != State::applied;
        if (keepsApplied && (earlier.preview.isFileSnapshot.value_or(false) || !item.isLiveStreaming))
            return;
        earlier = std::move(item);
    }

    void add(InspectorFileLocator& locator, const ChatOperation& operation)
    {
        if (!operation.codePreview || ChatOperation::changedNothing(operation.state, *operation.codePreview))
            return;
        QString id;
        InspectorFileItem item = locator.make(*operation.codePreview, operation.state, false, &id);
        include(std::move(item), id);
    }

    // The prepared preview and the running step, last.
    void addLive(InspectorFileLocator& locator, const std::optional<ChatOperation>& current,
                 const std::optional<OperationCodePreview>& preparing)
    {
        // The running step goes in after the prepared preview, so when both concern one file the
        // step's row replaces the draft.
        QString id;
        if (preparing) {
            InspectorFileItem item = locator.make(*preparing, State::draft, true, &id);
            include(std::move(item), id);
        }
        if (current && current->codePreview && !ChatOperation::changedNothing(current->state, *current->codePreview)) {
            // A step without a state counts as a draft, and it is live until it is applied.
            const State state = current->state.value_or(State::draft);
            InspectorFileItem item = locator.make(*current->codePreview, state, state != State::applied, &id);
            include(std::move(item), id);
        }
    }
};

}  // namespace

QString icon(const InspectorFileItem& item)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (extension == u"swift")
        return QStringLiteral("swift");
    if (extension == u"html" || extension == u"htm" || extension == u"svg" || extension == u"xml")
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (extension == u"json" || extension == u"js" || extension == u"ts" || extension == u"jsx" || extension == u"tsx"
        || extension == u"css")
        return QStringLiteral("curlybraces");
    if (extension == u"py" || extension == u"sh" || extension == u"bash" || extension == u"zsh")
        return QStringLiteral("terminal");
    return QStringLiteral("doc.text");
}

// Whether the record holds enough to undo the change: the whole text, applied, with a known
// baseline. A new file must be a write without old text, any other an edit that carries it.
bool hasSnapshot(const InspectorFileItem& item)
{
    const OperationCodePreview& preview = item.preview;
    if (!finishedAndApplied(item) || !preview.isFileSnapshot.value_or(false))
        return false;
    if (preview.isTruncated.value_or(false) || preview.baselineUnavailable.value_or(false))
        return false;
    if (item.isNew())
        return preview.kind == OperationCodePreview::Kind::write && !preview.oldText;
    return preview.kind == OperationCodePreview::Kind::edit && preview.oldText.has_value();
}

// Checks the record and the location only. Whether the file still exists is asked separately,
// through existingFile in offersRollback.
bool canRollback(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    if (!hasSnapshot(item) || !item.url || !item.url->isLocalFile())
        return false;
    // The recorded path, before "~" is expanded, must be absolute.
    if (!item.preview.filePath || !item.preview.filePath->startsWith(u'/'))
        return false;
    // The located file must carry the name shown in the row, so that the rollback cannot act on a
    // differently named file.
    const QString path = item.url->toLocalFile();
    if (path.section(u'/', -1) != item.preview.fileName || OperationCodePreview::isSensitivePath(path))
        return false;
    // A file recorded as the operation's own output may be rolled back even outside the roots.
    if (item.recordedOutput && InspectorFileItem::standardized(*item.recordedOutput) == *item.url)
        return true;
    return inspectorpaths::insideAny(*item.url, roots);
}

std::optional<QUrl> existingFile(const InspectorFileItem& item)
{
    if (!item.url || !item.url->isLocalFile() || !inspectorpaths::isRegularFile(item.url->toLocalFile()))
        return std::nullopt;
    return item.url;
}

// Returns the file to render, which may be another path than item.url, since the standardized or
// resolved one is handed back. Nullopt means that no file qualifies, though prefersPreview may
// still accept the recorded text.
std::optional<QUrl> previewFile(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (!isPage(extension) || !finishedAndApplied(item))
        return std::nullopt;
    const std::optional<QUrl> existing = existingFile(item);
    if (!existing)
        return std::nullopt;
    const QUrl file = InspectorFileItem::standardized(*existing);
    // A recorded output needs no root around it, but only while it is not a link; a link has to
    // pass the checks on its resolved path below.
    if (item.recordedOutput && InspectorFileItem::standardized(*item.recordedOutput) == file
        && inspectorpaths::extension(file.toLocalFile()) == extension
        && !inspectorpaths::isLinkOrUnknown(file.toLocalFile()))
        return file;
    const QUrl resolved = inspectorpaths::resolved(file);
    // Asked again after resolving: a page.html that resolves to data.txt is not previewed as a
    // page.
    if (inspectorpaths::extension(resolved.toLocalFile()) != extension)
        return std::nullopt;
    if (inspectorpaths::insideAny(resolved, roots))
        return resolved;
    return std::nullopt;
}

bool prefersPreview(const InspectorFileItem& item, const QList<QUrl>& roots)
{
    const QString extension = inspectorpaths::extension(item.preview.fileName);
    if (!isPage(extension) || !finishedAndApplied(item))
        return false;
    if (previewFile(item, roots))
        return true;
    return completeMarkup(item, extension);
}

std::optional<InspectorFileItem> selected(const QList<InspectorFileItem>& items, const std::optional<QString>& path)
{
    if (items.isEmpty())
        return std::nullopt;
    if (!path)
        return items.first();
    for (const InspectorFileItem& item : items)
        if (item.id() == *path)
            return item;
    // No row has this id, so the bare file name decides if exactly one row carries it. With two
    // index.html rows the name is ambiguous and the first row of the list is taken.
    const QString name = path->section(u'/', -1);
    const InspectorFileItem* only = nullptr;
    int named = 0;
    for (const InspectorFileItem& item : items) {
        if (item.preview.fileName == name) {
            only = &item;
            ++named;
        }
    }
    return named == 1 ? *only : items.first();
}

QList<InspectorFileItem> items(const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
                               const std::optional<OperationCodePreview>& preparing,
                               const std::optional<QUrl>& directory)
{
    FileFold fold;
    InspectorFileLocator locator(directory);
    for (const ChatOperation& operation : operations)
        fold.add(locator, operation);
    fold.addLive(locator, current, preparing);
    return fold.result;
}

InspectorItemsBuilder builder()
{
    // Copies of the returned function share this one cache. Nothing here locks it, so calls must
    // come one at a time.
    auto cache = std::make_shared<InspectorItemsCache>();
    return [cache](const QList<ChatOperation>& operations, const std::optional<ChatOperation>& current,
                   const std::optional<OperationCodePreview>& preparing, const std::optional<QUrl>& directory) {
        return cache->items(operations, current, preparing, directory);
    };
}

}  // namespace inspectoritems

namespace {

// How many runs are remembered, and how many of the latest matching operations are kept out of a
// run's base.
constexpr std::size_t kRuns = 3;
constexpr qsizetype kRecent = 8;

// What of an operation the items depend on, and its id, so runs keep apart.
struct Step {
    QUuid id;
    Boxed<OperationCodePreview> preview;
    std::optional<ChatOperation::State> state;

    static Step of(const ChatOperation& operation) { return {operation.id, operation.codePreview, operation.state}; }
    // Shared previews compare by address; a held one cannot be freed and its address reused.
    bool matches(const ChatOperation& operation) const
    {
        return id == operation.id && state == operation.state && preview == operation.codePreview;
    }
};

}  // namespace

// What is remembered of one run. The first folded entries of seen are merged into base, so folded
// must not exceed the number of leading operations that still match.
struct InspectorItemsCache::Slot {
    explicit Slot(const std::optional<QUrl>& directory) : directory(directory), locator(directory) {}

    // How many leading operations are those of the last call.
    qsizetype matching(const QList<ChatOperation>& operations) const
    {
        // The list the last call was given, unchanged: a change would have copied it.
        if (operations.constData() == list.constData() && operations.size() == list.size()
            && seen.size() == list.size())
            return seen.size();
        // Stops at the first difference: if the fourth of ten operations changed, the answer is 3,
        // even when the later ones are the same.
        const qsizetype end = qMin(operations.size(), seen.size());
        qsizetype k = 0;
        while (k < end && seen[k].matches(operations[k]))
            ++k;
        return k;
    }

    std::optional<QUrl> directory;
    InspectorFileLocator locator;
    QList<Step> seen;       // the last call's operations
    QList<ChatOperation> list;  // and the list itself, held so that a change detaches it
    qsizetype folded = 0;   // how many of them base holds
    inspectoritems::FileFold base;
};

// Defined below Slot because destroying the held slots needs the complete type.
InspectorItemsCache::InspectorItemsCache() = default;
InspectorItemsCache::~InspectorItemsCache() = default;

QList<InspectorFileItem> InspectorItemsCache::items(const QList<ChatOperation>& operations,
                                                    const std::optional<ChatOperation>& current,
                                                    const std::optional<OperationCodePreview>& preparing,
                                                    const std::optional<QUrl>& directory)
{
    if (operations.isEmpty())
        return inspectoritems::items(operations, current, preparing, directory);
    // The run whose last operations agree the longest with these.
    std::size_t chosen = m_slots.size();
    // Starting at -1 lets a slot with no match be chosen too; the test for 0 below then starts a
    // new slot instead of overwriting that run. On a tie the more recently used slot wins.
    qsizetype same = -1;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->directory != directory)
            continue;
        const qsizetype k = m_slots[i]->matching(operations);
        if (k > same) {
            same = k;
            chosen = i;
        }
    }
    if (chosen == m_slots.size() || same == 0) {
        // Slots are ordered by last use, so the back one is dropped to make room.
        if (m_slots.size() >= kRuns)
            m_slots.pop_back();
        m_slots.insert(m_slots.begin(), std::make_unique<Slot>(directory));
        same = 0;
    } else {
        const auto at = m_slots.begin() + std::ptrdiff_t(chosen);
        // Moves the chosen slot to the front and shifts those before it back by one, keeping the
        // rest in order.
        std::rotate(m_slots.begin(), at, at + 1);
    }
    Slot& slot = *m_slots.front();

    m_lastFolded = 0;
    // The last few operations stay out of the base: a running step's record changes on.
    const qsizetype stable = qMax<qsizetype>(0, same - kRecent);
    // An operation the base holds changed: the base is made again.
    if (same < slot.folded) {
        slot.base = {};
        slot.folded = 0;
    }
    // Only moves forward. With 21 operations, 20 of them matching and 11 already folded, stable is
    // 12: one operation joins the base and nine go into the copy below, so m_lastFolded is 10.
    for (; slot.folded < stable; ++slot.folded, ++m_lastFolded)
        slot.base.add(slot.locator, operations[slot.folded]);
    // Recent operations and the live items go into a copy, because an item merged into base cannot
    // be taken out again.
    inspectoritems::FileFold fold = slot.base;
    for (qsizetype k = slot.folded; k < operations.size(); ++k, ++m_lastFolded)
        fold.add(slot.locator, operations[k]);
    fold.addLive(slot.locator, current, preparing);

    // The first same steps are known to match, so only the tail is recorded anew.
    slot.seen.resize(same);
    slot.seen.reserve(operations.size());
    for (qsizetype k = same; k < operations.size(); ++k)
        slot.seen.append(Step::of(operations[k]));
    // Sharing the list makes a later change by the caller detach to new memory, which is what lets
    // matching trust an equal address.
    slot.list = operations;
    return fold.result;
}
