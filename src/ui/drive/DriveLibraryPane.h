/*
 * Holds the state of one Drive listing beside the widgets that show it. What to list is boiled
 * down to a single Criteria value, kept in m_listed, so that relist can tell a real change from a
 * repeated call before load runs with a cancellation token. The inline getters hand out the state
 * as it stands and start no work.
 */
#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveLibraryFile.h"
#include "library/LibraryDriveSource.h"
#include "ui/drive/DriveLibrarySignIn.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class ElidedLabel;
class DriveLibraryAccount;
class LibrarySpaceStore;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The connected Drive in the library: own or shared files, search by name,
// folders, paging, and taking a file in as a link or a local copy. Every
// listing runs under its own cancellation and `generation`; a result of a
// superseded listing, or of an account that changed meanwhile, is dropped.
class DriveLibraryPane : public QWidget {
    Q_OBJECT
public:
    DriveLibraryPane(bool shared, LibrarySpaceStore& store, DriveLibraryAccount& account, QWidget* parent = nullptr);
    ~DriveLibraryPane() override;

    static constexpr int searchDelayMs = 240;

    void setShared(bool shared);
    bool shared() const { return m_shared; }
    const QList<DriveLibraryFile>& files() const { return m_files; }
    std::optional<QString> problem() const { return m_problem; }
    std::optional<QString> notice() const { return m_notice; }
    bool loading() const { return m_loading; }
    bool paging() const { return m_paging; }
    // A present but empty string still counts as a next page; only nullopt means the end of the
    // listing.
    bool hasNextPage() const { return m_next.has_value(); }
    std::optional<QString> importing() const { return m_importing; }
    // Null when there is no sheet. m_sheet is a QPointer, so it also turns null by itself once the
    // dialog is deleted.
    DriveLibrarySignIn* accountSheet() const { return m_sheet; }

    void setQuery(const QString& query);
    void openFolder(const DriveLibraryFile& folder);
    void goBack();
    void refresh();
    void loadNext();
    void saveLink(const DriveLibraryFile& file);
    void importItem(const DriveLibraryFile& file);
    void showAccountSheet();

    static std::optional<LibraryDriveSource> source(const DriveLibraryFile& file);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The inputs that decide a listing. The defaulted comparison covers every field, so a field
    // added here takes part in the check without further work. Two values for the same folder and
    // query, one with reload 0 and one with 1, are unequal, so raising the counter is enough to
    // make an unchanged place count as new.
    struct Criteria {
        bool shared = false;
        QString query;
        std::optional<QString> folder;
        QUuid version;
        int reload = 0;
        bool operator==(const Criteria&) const = default;
    };
    Criteria criteria() const;
    // Starts a listing when the criteria moved since the last one.
    void relist();
    void load(CancellationToken cancel);
    void accountChanged();
    void resetPlace();
    void sync();
    void rebuildRows();
    QWidget* row(const DriveLibraryFile& file);

    bool m_shared;
    // The store and the account are borrowed, not owned: both must outlive the pane, and neither
    // can be exchanged after construction.
    LibrarySpaceStore& m_store;
    DriveLibraryAccount& m_account;
    QString m_query;
    QList<DriveLibraryFile> m_path;
    QList<DriveLibraryFile> m_files;
    std::optional<QString> m_next;
    QUuid m_generation = QUuid::createUuid();
    bool m_loading = false;
    bool m_paging = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_notice;
    std::optional<QString> m_importing;
    std::optional<CancellationToken> m_importer;
    int m_reload = 0;
    QUuid m_seenRevision;
    // Empty until a listing is recorded. An empty optional is unequal to any Criteria, so the
    // first comparison counts as a change.
    std::optional<Criteria> m_listed;
    std::optional<CancellationToken> m_listing;

    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_accountButton = nullptr;
    QWidget* m_prompt = nullptr;
    QLabel* m_promptIcon = nullptr;
    QLabel* m_promptText = nullptr;
    QWidget* m_connected = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_backRow = nullptr;
    ElidedLabel* m_folderName = nullptr;
    QLabel* m_problemLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_more = nullptr;
    QPointer<DriveLibrarySignIn> m_sheet;
};
