#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

// Makes a file a turn wrote safe to show as a live page: the preview document
// with a policy that forbids every network load, the page's sibling files
// served through the private scheme, and the one navigation the view may make.
// No state; every operation may run on any thread.
namespace InspectorSandbox {

inline constexpr qint64 kAssetLimit = 16777216;

// "tamsel-asset": the scheme of the document and of its assets.
QString scheme();
// "tamsel-asset://preview/": asset paths below it name files relative to the
// previewed file's folder.
const QUrl& base();
// "tamsel-asset://document/": the one address the preview document is served at.
const QUrl& documentURL();
// Lower-case extension to MIME type of the files that may be served.
const QHash<QString, QString>& types();

// The Content-Security-Policy of the document.
QString policy(bool localAssets);
// The whole preview document for an HTML or SVG text.
QString document(const QString& source, bool localAssets);

// The file an asset URL names inside root, links resolved; none when the
// request must be refused (no root, another scheme or host, an empty path, a
// part starting with ".", outside root, a type not served, a credential
// name, not a regular file or over kAssetLimit bytes).
std::optional<QUrl> asset(const QUrl& url, const std::optional<QUrl>& root);

// Whether url lies strictly below root, links resolved on both sides.
bool contains(const QUrl& url, const QUrl& root);

// Whether the view may navigate: only the main frame, only a load the program
// started (the view's Typed or Other navigation), only to documentURL().
bool permitsNavigation(const std::optional<QUrl>& url, bool mainFrame, bool initial);

}  // namespace InspectorSandbox
