#include "store/GitBranch.h"

#include <QDir>
#include <QFile>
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
        QFile head(current + QStringLiteral("/.git/HEAD"));
        if (head.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = head.read(4096);
            if (bytes.size() > 4095)
                return std::nullopt;
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(bytes);
            if (decoder.hasError())
                return std::nullopt;
            const QString content = text.trimmed();
            if (content.startsWith(prefix) && content.size() > prefix.size())
                return content.mid(prefix.size());
            return std::nullopt;
        }
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return std::nullopt;
}

}  // namespace gitbranch
