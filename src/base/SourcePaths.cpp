/*
 * Decides by text alone which names a folder walk skips and which paths may be shown. allowed cuts
 * a path into its pieces and puts them through allowsEntry, which looks the lower-cased name up in
 * three fixed sets; the credential test of sensitivepath has the last word.
 */
#include "base/SourcePaths.h"

#include "base/SensitivePath.h"

#include <initializer_list>

namespace sourcepaths {

namespace {

// Entries must be written in lower case, because allowsEntry lower-cases the name before it looks
// it up.
QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* name : names)
        out.insert(QString::fromLatin1(name));
    return out;
}

bool hasLineBreakOrNul(const QString& path)
{
    for (QChar c : path) {
        switch (c.unicode()) {
        case 0x0000:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

}  // namespace

const QSet<QString>& skippedDirectories()
{
    static const QSet<QString> names = setOf({"node_modules", "bower_components", "vendor", "pods", "carthage",
                                              "deriveddata", "build", "dist", "target", "coverage", "__pycache__",
                                              "venv", "site-packages", "xcuserdata", "sourcemap", "index.noindex"});
    return names;
}

const QSet<QString>& skippedFiles()
{
    static const QSet<QString> names = setOf(
        {"credentials", "credentials.json", "credentials.yml", "credentials.yaml", "secrets", "secrets.json",
         "secrets.yml", "secrets.yaml", "credentials.txt", "credentials.ini", "credentials.toml", "secrets.txt",
         "secrets.toml", "secrets.env", "id_rsa", "id_ed25519", "id_ecdsa", "id_dsa", "auth.json", "kubeconfig",
         "google-services.json"});
    return names;
}

const QSet<QString>& skippedExtensions()
{
    static const QSet<QString> names =
        setOf({"env", "pem", "key", "p8", "p12", "pfx", "jks", "keystore", "mobileprovision", "der", "keychain-db",
               "keychain", "zip", "gz", "tar", "pdf", "png", "jpg", "jpeg", "gif", "ico", "webp", "dylib", "a", "o",
               "class", "woff", "woff2", "ttf", "mp4", "mov", "db", "sqlite", "sqlite3"});
    return names;
}

bool allowsEntry(const QString& name)
{
    // Both name sets are tested without knowing whether the entry is a folder or a file, so a
    // plain file called "build" is refused too.
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1Char('.')) || skippedDirectories().contains(lower) || skippedFiles().contains(lower))
        return false;
    // Only the part after the last dot counts: "data.tar.gz" is looked up as "gz". A name without
    // a dot has no extension to refuse.
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || !skippedExtensions().contains(lower.mid(dot + 1));
}

bool allowed(const QString& path)
{
    if (path.isEmpty() || hasLineBreakOrNul(path))
        return false;
    // Empty pieces are dropped, so a leading or doubled "/" does no harm, while "." and ".." are
    // refused as hidden names.
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts))
        if (!allowsEntry(piece))
            return false;
    return !sensitivepath::isSensitive(path);
}

}  // namespace sourcepaths
