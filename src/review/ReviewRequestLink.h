#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A public pull request on GitHub or merge request on GitLab, from a pasted web link.
struct ReviewRequestLink {
    enum class Service { github, gitlab };

    // The one web host accepted per service.
    static constexpr const char* kGitHubWebHost = "github.com";
    static constexpr const char* kGitLabWebHost = "gitlab.com";

    Service service = Service::github;
    // Owner/repository on GitHub; the whole namespace path on GitLab.
    QString project;
    qint64 number = 0;
    // The request's canonical web page, rebuilt from the fields above.
    QUrl webURL;

    // "GitHub" / "GitLab".
    static QString serviceName(Service service);
    // An https link without port or user to a request page, else none.
    static std::optional<ReviewRequestLink> parse(const QString& text);

    bool operator==(const ReviewRequestLink&) const = default;
};
