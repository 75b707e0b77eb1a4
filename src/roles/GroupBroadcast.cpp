/*
 * Recognises messages that ask a whole group for a short sign of presence or for a word from each
 * member, and answers the first kind without a model. Both patterns join the same head to a tail
 * of their own. replies() builds the receipts from the token that rollCallToken() extracts, and
 * recoverLastRollCall() uses them to mend a chat that ended in a failed assignment.
 */
#include "roles/GroupBroadcast.h"

#include "base/Clock.h"
#include "base/IcuRegex.h"
#include "store/RunStatus.h"

#include <QSet>

namespace GroupBroadcast {

namespace {

// Anchored at the start, while the tails end in $, so the whole text has to fit. Its groups do not
// capture, which leaves group 1 to the token in rollCallTail.
const QString head = QStringLiteral(
    "^\\s*(?:请|麻烦|让|请让)?\\s*(?:[@＠](?:全体成员|所有人|全员|everyone|all)|(?:群里(?:的)?|群内(?:的)?|群中(?:的)?|群里的所有)?"
    "(?:小伙伴们?|所有(?:的)?(?:人|成员|角色|小伙伴)|每(?:个|位)(?:人|成员|角色|小伙伴)|各位(?:成员|同事|小伙伴)?|全体(?:成员|同事|小伙伴)?"
    "|全员|大家|每人|人人|你们(?:每个人|所有人)?))[\\s，,：:]*(?:请|麻烦|都|各自|各|每人|每个人|分别|依次|轮流|一人|一起)*\\s*");

// "请大家回复1" splits into 请大家 for head, then 回复 and the token 1; "大家回复12" fails, since 2 is no
// closing quote, particle or punctuation.
const QString rollCallTail = QStringLiteral(
    "(?:发送|回复|回应|发|回|打|扣|敲)\\s*(?:一下|一条|一声|一个|个|句|一)?\\s*[:：]?\\s*(?:[“「『\"‘])?(1|１|收到|在|到|OK)"
    "(?:[”」』\"’])?\\s*(?:吧|哈|哦)?[。！!.\\s]*$");

// "大家谈谈计划" matches, "大家谈谈计划并写成文档" does not: further work after the topic makes it no discussion
// request.
const QString discussionTail = QStringLiteral(
    "(?:自我介绍(?:一下)?|介绍(?:一下)?(?:自己|各自的职责)|(?:打|道)(?:个|声)?招呼|(?:说说|说一下|谈谈|谈一下|讲讲|聊聊|分享|发表|汇报)"
    "(?:一下)?(?:自己|各自|个人|你们)?(?:的)?(?:看法|意见|建议|想法|观点|思路|计划|进度|职责|分工))[吧啊。！!？?\\s]*$");

}  // namespace

const IcuRegex& rollCall()
{
    static const IcuRegex pattern(head + rollCallTail, IcuRegex::CaseInsensitive);
    return pattern;
}

const IcuRegex& discussion()
{
    static const IcuRegex pattern(head + discussionTail, IcuRegex::CaseInsensitive);
    return pattern;
}

std::optional<QString> rollCallToken(const QString& text)
{
    const std::optional<IcuRegex::Match> match = rollCall().firstMatch(text);
    if (!match || match->groups.isEmpty() || match->groups.first().first < 0)
        return std::nullopt;
    return match->captured(text, 1);
}

bool isDiscussion(const QString& text)
{
    return discussion().contains(text);
}

QList<Message> replies(const Message& message, const std::optional<QList<GPTProfile>>& members)
{
    if (!message.fromUser || (message.images() && !message.images()->isEmpty()))
        return {};
    if (message.requestText() && *message.requestText() != message.text)
        return {};
    if (!members)
        return {};
    const std::optional<QString> token = rollCallToken(message.text);
    if (!token)
        return {};
    QList<Message> receipts;
    QSet<QUuid> seen;
    for (const GPTProfile& member : *members) {
        if (seen.contains(member.id))
            continue;
        seen.insert(member.id);
        Message receipt;
        receipt.id = QUuid::createUuid();
        receipt.fromUser = false;
        receipt.text = *token;
        receipt.model = receiptModel;
        receipt.createdAt = Timestamp::fromDateTime(Clock::current().now());
        receipt.extras().speaker = member.name;
        // recoverLastRollCall() passes over a last message with a speakerID, so a receipt is not
        // taken for the notice.
        receipt.extras().speakerID = member.id;
        receipts.append(receipt);
    }
    return receipts;
}

bool recoverLastRollCall(History& history)
{
    Conversation* chat = nullptr;
    for (Conversation& conversation : history.conversations) {
        if (history.selected && conversation.id == *history.selected) {
            chat = &conversation;
            break;
        }
    }
    if (!chat || chat->isArchived() || chat->messages.size() < 2)
        return false;
    const Message& notice = chat->messages.last();
    if (notice.fromUser || notice.speakerID() || notice.text != failedAssignment || !notice.runID)
        return false;
    ::Run* run = nullptr;
    for (::Run& candidate : history.runs) {
        if (candidate.id == *notice.runID) {
            if (candidate.conversation == chat->id && candidate.status == runstatus::failed)
                run = &candidate;
            break;
        }
    }
    if (!run)
        return false;
    const Message& request = chat->messages.at(chat->messages.size() - 2);
    if (!request.fromUser)
        return false;
    const QList<Message> receipts = replies(request, chat->groupMembers);
    // The tests all come before the first change, so a false return leaves the history's content
    // as it was.
    if (receipts.isEmpty())
        return false;
    // notice and request refer into this list and must not be read from here on.
    chat->messages.removeLast();
    chat->messages.append(receipts);
    run->steps.append(QStringLiteral("升级后已在本机补发群成员点名回执"));
    run->status = runstatus::completed;
    return true;
}

}  // namespace GroupBroadcast
