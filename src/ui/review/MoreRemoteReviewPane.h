/*
 * Keeps the state of one remote review beside the controls that show it. A Query says what to
 * fetch, the coroutine fetch() takes it as an argument, and the page of files, the chosen path and
 * the error are separate optionals, so each can be absent on its own. Review text leaves through
 * the callback given at construction. stateChanged() carries no data, so a listener reads the
 * accessors to learn what is new.
 */
#pragma once

#include "base/CancellationToken.h"
#include "review/RemoteReviewFile.h"
#include "review/ReviewRequestClient.h"
#include "review/ReviewRequestLink.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ElidedLabel;
class ReviewSpinner;

// Reviews public pull and merge requests: a pasted link, its changed files
// twenty at a time, one file's patch and a review prompt for it. One fetch is
// current; a newer query cancels the older one, which then writes nothing.
class MoreRemoteReviewPane : public QWidget {
    Q_OBJECT

public:
    using OnReview = std::function<void(const QString& text)>;
    using OpenLink = std::function<void(const QUrl& url)>;

    // Two queries are equal only when link, page and revision all match. Pages count from 1: at
    // twenty files each, page 3 starts with the forty-first file. A revision left unset is the
    // null QUuid, so two queries without one can differ only by link or page.
    struct Query {
        ReviewRequestLink link;
        int page = 1;
        QUuid revision;
        bool operator==(const Query&) const = default;
    };

    // MoreReviewDesk passes an onReview that opens a draft without a folder, since a remote
    // request has no local directory to go with it.
    MoreRemoteReviewPane(OnReview onReview, ReviewRequestClient client = ReviewRequestClient(),
                         QWidget* parent = nullptr);
    ~MoreRemoteReviewPane() override;

    // How "在浏览器查看" opens the page; the default browser unless replaced.
    void setLinkOpener(OpenLink opener) { m_openLink = std::move(opener); }

    void setInput(const QString& text);
    // "读取差异" or Return: page 1 of the request in the field.
    void read();
    void previousPage();
    void nextPage();
    void select(const QString& path);
    void reviewSelected();

    // These return references to the pane's own members, so a caller that needs a value to outlast
    // the next change must copy it.
    const QString& input() const { return m_input; }
    const std::optional<Query>& query() const { return m_query; }
    const std::optional<ReviewFilePage>& result() const { return m_result; }
    const std::optional<QString>& selected() const { return m_selected; }
    const std::optional<QString>& error() const { return m_error; }
    bool isLoading() const { return m_loading; }

    QLineEdit* field() const { return m_field; }
    QPushButton* readButton() const { return m_read; }
    QPushButton* browserLink() const { return m_browser; }
    QLabel* hint() const { return m_hint; }
    QLabel* errorLine() const { return m_errorLine; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QComboBox* filePicker() const { return m_picker; }
    QLabel* excerptText() const { return m_excerptText; }
    QLabel* note() const { return m_note; }
    QPushButton* reviewButton() const { return m_review; }

signals:
    void stateChanged();

private:
    void load(const ReviewRequestLink& link, int page);
    // Both arguments are taken by value, so they live in the coroutine's frame and stay valid
    // across a suspension even if m_query or m_fetch is replaced meanwhile.
    QCoro::Task<> fetch(Query query, CancellationToken token);
    void render();
    const RemoteReviewFile* selectedFile() const;

    OnReview m_onReview;
    ReviewRequestClient m_client;
    OpenLink m_openLink;
    CancellationToken m_fetch;

    QString m_input;
    std::optional<Query> m_query;
    std::optional<ReviewFilePage> m_result;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    bool m_loading = false;

    QLineEdit* m_field = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_browser = nullptr;
    ReviewSpinner* m_spinner = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_resultBlock = nullptr;
    ElidedLabel* m_project = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageLabel = nullptr;
    QWidget* m_files = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_excerpt = nullptr;
    QLabel* m_excerptText = nullptr;
    QPushButton* m_review = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_emptyPage = nullptr;
};
