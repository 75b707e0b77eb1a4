#include "ui/composer/SendRouting.h"

bool emptyDraft(const QString& draft, qsizetype attachments, qsizetype contextChips)
{
    return draft.trimmed().isEmpty() && attachments == 0 && contextChips == 0;
}

SendKeyRoute sendKeyRoute(bool chatRunning, FollowUpDelivery delivery, bool draftIsEmpty)
{
    if (chatRunning && delivery == FollowUpDelivery::queue && !draftIsEmpty)
        return SendKeyRoute::queue;
    return SendKeyRoute::send;
}

bool startsWithLocalCommand(const QString& draft)
{
    return draft.startsWith(QStringLiteral("/运行 ")) || draft.startsWith(QStringLiteral("/run "));
}
