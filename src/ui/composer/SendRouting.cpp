/*
 * Decides whether a draft counts as empty, whether the send key queues or sends, and whether a
 * draft opens with a local command.
 */
#include "ui/composer/SendRouting.h"

#include <algorithm>

bool emptyDraft(const QString& draft, qsizetype attachments, qsizetype contextChips)
{
    // Only white space, found without the trimmed copy of a long draft.
    const bool blank = std::all_of(draft.begin(), draft.end(), [](QChar c) { return c.isSpace(); });
    return blank && attachments == 0 && contextChips == 0;
}

SendKeyRoute sendKeyRoute(bool chatRunning, FollowUpDelivery delivery, bool draftIsEmpty)
{
    if (chatRunning && delivery == FollowUpDelivery::queue && !draftIsEmpty)
        return SendKeyRoute::queue;
    return SendKeyRoute::send;
}

bool startsWithLocalCommand(const QString& draft)
{
    // The closing space belongs to each prefix, so "/running" does not match.
    return draft.startsWith(QStringLiteral("/运行 ")) || draft.startsWith(QStringLiteral("/run "));
}
