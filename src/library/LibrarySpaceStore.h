#pragma once

#include "base/AsyncLock.h"
#include "library/LibraryIndex.h"
#include "library/LibrarySpaceSection.h"
#include "library/MaterialTemplate.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class LibraryPrompts;
struct OutputFile;

// The one owner of the document library: reads library.json at start, makes
// every change through one write path (change a copy, write the file
// atomically, publish after success), places item files below Files/<id>/ and
// keeps the library views' navigation state. Main thread only; changes are
// serialised, so two awaited changes never publish from the same old copy.
class LibrarySpaceStore : public QObject {
    Q_OBJECT

public:
    // root empty: apppaths::librarySpace().
    explicit LibrarySpaceStore(QString root = {}, QObject* parent = nullptr);
    ~LibrarySpaceStore() override;

    // Published state.
    const LibraryIndex& index() const { return m_index; }
    LibrarySpaceSection section() const { return m_section; }
    const QString& query() const { return m_query; }
    std::optional<LibraryFormat> filter() const { return m_filter; }
    const std::optional<LibrarySpaceItem>& editor() const { return m_editor; }
    const std::optional<LibrarySpaceItem>& preview() const { return m_preview; }
    bool showingTemplates() const { return m_showingTemplates; }
    bool searchRequested() const { return m_searchRequested; }
    const std::optional<QString>& issue() const { return m_issue; }
    const QString& root() const { return m_root; }
    bool readFailed() const { return m_readFailed; }

    void setQuery(const QString& query);
    void setFilter(std::optional<LibraryFormat> filter);
    void setEditor(std::optional<LibrarySpaceItem> item);
    void setPreview(std::optional<LibrarySpaceItem> item);
    void setShowingTemplates(bool shown);
    void setSearchRequested(bool requested);
    void setIssue(std::optional<QString> issue);

    // Services of the desktop; tests replace them.
    void setPrompts(LibraryPrompts* prompts) { m_prompts = prompts; }
    LibraryPrompts* prompts() const { return m_prompts; }
    std::function<bool(const QUrl&)> openURL;
    std::function<void(const QString& path)> reveal;

    // The item's file: its delivered file, else Files/<id>/<filename>.
    // Nothing for a Drive link, a filename that is not one plain path
    // component, or a delivered address that is no local file.
    std::optional<QString> url(const LibrarySpaceItem& item) const;
    QString heading() const;
    QList<LibrarySpaceItem> recent() const;
    QList<LibrarySpaceItem> visibleItems() const;
    const LibrarySpaceGroup* space(const QUuid& id) const;
    bool isEditable(const LibrarySpaceItem& item) const;
    // The space of the current section, if it is one.
    std::optional<QUuid> currentSpace() const;

    void go(LibrarySpaceSection section);

    // Item changes; each throws the user-facing refusal or the file error.
    QCoro::Task<LibrarySpaceItem> create(MaterialTemplate kind, QString title, std::optional<QUuid> space);
    QCoro::Task<LibrarySpaceItem> create(MaterialTemplate kind, QString title);
    QCoro::Task<LibrarySpaceItem> importFile(QString path, std::optional<QUuid> space,
                                             std::optional<LibraryDriveSource> source);
    QCoro::Task<LibrarySpaceItem> importFile(QString path, std::optional<LibraryDriveSource> source = std::nullopt);
    QCoro::Task<LibrarySpaceItem> saveDriveReference(LibraryDriveSource source);
    QCoro::Task<> ingest(QList<OutputFile> outputs);
    // A delivered chat file that went to the system's Trash (a rolled-back new
    // file) goes to the library's trash with it; one not ingested yet is
    // recorded there, so that a later ingest does not list it again.
    QCoro::Task<> trashDelivered(QString path);
    QCoro::Task<> edit(LibrarySpaceItem item, QString text, QString original);
    QCoro::Task<> rename(LibrarySpaceItem item, QString title);
    QCoro::Task<> trash(LibrarySpaceItem item, bool trashed);
    QCoro::Task<> move(LibrarySpaceItem item, std::optional<QUuid> space);
    QCoro::Task<> open(LibrarySpaceItem item);
    QCoro::Task<LibrarySpaceGroup> addSpace(QString title);
    QCoro::Task<> renameSpace(LibrarySpaceGroup space, QString title);
    QCoro::Task<> removeSpace(LibrarySpaceGroup space);

    // Operations that report their problems through issue and never throw.
    QCoro::Task<> createFrom(MaterialTemplate kind);
    QCoro::Task<> catalogClosed();
    QCoro::Task<> importFiles();
    QCoro::Task<> exportCopy(LibrarySpaceItem item);
    void openSource(const LibrarySpaceItem& item);
    void openExternally(const LibrarySpaceItem& item);
    // Through the prompts; nothing when there are none or the user cancels.
    QCoro::Task<std::optional<QString>> requestName(QString prompt, QString initial, QString action);

    // The name rule for titles and spaces: trimmed, not empty, "." or "..",
    // at most 180 UTF-8 bytes, no "/" and no control character.
    static QString checkedName(const QString& text);
    // Whether text is usable as one path component.
    static bool isPlainComponent(const QString& text);
    // Whether the address may be handed to the desktop as a Drive file.
    static bool isDriveAddress(const QUrl& url);

signals:
    // Any published field changed.
    void changed();

private:
    // Thrown by a change that finds nothing to do: nothing is written.
    struct Unchanged {};
    using Change = std::function<void(LibraryIndex&)>;
    QCoro::Task<> commit(Change change);
    QCoro::Task<> update(QUuid id, std::function<void(LibrarySpaceItem&)> change);
    QCoro::Task<LibrarySpaceItem> store(LibrarySpaceItem item, std::function<void(const QString& path)> write);
    QString itemFolder(const QUuid& id) const;
    QString indexPath() const;
    bool sameSpaceTitle(const QString& a, const QString& b) const;

    LibraryIndex m_index;
    LibrarySpaceSection m_section;
    QString m_query;
    std::optional<LibraryFormat> m_filter;
    std::optional<LibrarySpaceItem> m_editor;
    std::optional<LibrarySpaceItem> m_preview;
    bool m_showingTemplates = false;
    std::optional<LibrarySpaceItem> m_openAfterCatalog;
    bool m_searchRequested = false;
    std::optional<QString> m_issue;
    QString m_root;
    bool m_readFailed = false;
    LibraryPrompts* m_prompts = nullptr;
    // Shared with each running change, which may outlive the store.
    std::shared_ptr<AsyncLock> m_commits = std::make_shared<AsyncLock>();
};
