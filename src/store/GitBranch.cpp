/*
 * Finds the branch name by reading .git/HEAD directly, walking from the folder towards the root.
 * The first HEAD that loads decides the answer, even when that is none, so an outer repository
 * does not answer for an inner one. The root directory itself is not looked at.
 */
#include "store/GitBranch.h"

#include "base/OwnFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace gitbranch {

std::optional<QString> read(const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    QString current = QDir::cleanPath(folder);
    const QString prefix = QStringLiteral("ref: refs/heads/");
    while (!current.isEmpty() && current != QStringLiteral("/")) {
        // A regular file only: a FIFO in its place is never waited on.
        const ownfile::Read head = ownfile::read(current + QStringLiteral("/.git/HEAD"), 4095);
        if (head.outcome == ownfile::Read::Outcome::tooLarge)
            return std::nullopt;
        if (head.outcome == ownfile::Read::Outcome::loaded) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(head.bytes);
            if (decoder.hasError())
                return std::nullopt;
            const QString content = text.trimmed();
            // "ref: refs/heads/feature/x" gives "feature/x", slashes included; a bare commit hash
            // or the prefix alone gives none.
            if (content.startsWith(prefix) && content.size() > prefix.size())
                return content.mid(prefix.size());
            return std::nullopt;
        }
        const QString parent = QFileInfo(current).path();
        // Ends the walk for a relative folder: "a/b" leads to "a", then ".", whose parent is "."
        // again.
        if (parent == current)
            break;
        current = parent;
    }
    return std::nullopt;
}

}  // namespace gitbranch
