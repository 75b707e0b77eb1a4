#pragma once

#include "base/CancellationToken.h"
#include "review/RemoteReviewFile.h"
#include "review/ReviewRequestLink.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

class QNetworkAccessManager;

// Reads the changed files of public requests page by page, without signing
// in: no token is read, sent or stored. The API bases are values of the
// client so tests can point it at a local server.
class ReviewRequestClient {
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr int kPerPage = 20;

    // The public APIs: GitHub's REST host and GitLab's host (its v4 API lives under /api/v4).
    static QUrl defaultGitHubApi();
    static QUrl defaultGitLabApi();

    // manager: the one to send through; none uses a shared one of the main thread.
    ReviewRequestClient(QUrl gitHubApi = defaultGitHubApi(), QUrl gitLabApi = defaultGitLabApi(),
                        QNetworkAccessManager* manager = nullptr);

    // The GET of one page; pages count from 1.
    QNetworkRequest request(const ReviewRequestLink& link, int page) const;
    // Sends request(link, page) and decodes the answer. Throws WorkspaceError
    // (the messages of decode, or the transport's own error) or Cancelled.
    QCoro::Task<ReviewFilePage> fetch(ReviewRequestLink link, int page,
                                      CancellationToken cancellation = CancellationToken::none()) const;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // One page from the status, headers and body of the answer.
    static ReviewFilePage decode(ReviewRequestLink::Service service, const QByteArray& body, int status,
                                 const Headers& headers);

private:
    QUrl m_gitHubApi;
    QUrl m_gitLabApi;
    QNetworkAccessManager* m_manager = nullptr;
};
