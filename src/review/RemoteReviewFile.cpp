/*
 * Limits a remote file's patch to an excerpt and builds a review prompt around that excerpt; a
 * patch that is absent or empty gives none from both.
 */
#include "review/RemoteReviewFile.h"

#include "base/Text.h"

std::optional<QString> RemoteReviewFile::excerpt() const
{
    if (!patch || patch->isEmpty())
        return std::nullopt;
    const QString head = text::graphemePrefix(*patch, kExcerptCharacters);
    // Equal sizes mean the prefix dropped nothing, so no notice is added.
    if (head.size() == patch->size())
        return *patch;
    return head + QStringLiteral("\n\n（仅显示前 24,000 字符，完整差异请在浏览器查看。）");
}

std::optional<QString> RemoteReviewFile::reviewPrompt(const ReviewRequestLink& link) const
{
    const auto cut = excerpt();
    if (!cut)
        return std::nullopt;
    return QStringLiteral("请审查 ") + ReviewRequestLink::serviceName(link.service) + QStringLiteral(" 上 ") + link.project +
           QStringLiteral(" 的文件改动，给出具体问题和行号。\n\n请求链接 ") + link.webURL.toString(QUrl::FullyEncoded) +
           QStringLiteral("\n文件 ") + path + QStringLiteral("\n\n") + *cut;
}
