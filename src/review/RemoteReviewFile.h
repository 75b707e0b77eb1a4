#pragma once

#include "review/ReviewRequestLink.h"

#include <QList>
#include <QString>
#include <optional>

// One changed file of a remote request.
struct RemoteReviewFile {
    static constexpr qsizetype kExcerptCharacters = 24000;

    QString path;  // on GitLab the new path
    // The file's hunks as the service sends them; none when it sends none.
    std::optional<QString> patch;

    const QString& id() const { return path; }
    // The patch cut at 24,000 user-perceived characters, with a notice when cut.
    std::optional<QString> excerpt() const;
    std::optional<QString> reviewPrompt(const ReviewRequestLink& link) const;

    bool operator==(const RemoteReviewFile&) const = default;
};

// One page of a request's changed files.
struct ReviewFilePage {
    QList<RemoteReviewFile> files;
    bool hasNext = false;
};
