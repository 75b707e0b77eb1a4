#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The rules the live preview shows a page under: the preview document of a
// file's text, the file an asset request names inside the page's folder, the
// navigations it admits and the type of a served file. The inspector's core
// provides them; the views only apply them.
struct PreviewSandbox {
    std::function<QString(const QString& source, bool localAssets)> document;
    std::function<std::optional<QUrl>(const QUrl& url, const QUrl& root)> asset;
    std::function<bool(const QUrl& url, bool mainFrame, bool initial)> permitsNavigation;
    std::function<QByteArray(const QString& suffix)> mime;

    bool complete() const { return document && asset && permitsNavigation && mime; }
};
