/*
 * Builds a short note from the messages older than the last 20 of a conversation. note() first
 * narrows the older range by topic resets and revisions, then walks it forward, taking goals and
 * requirements from user messages and delivered files or created items from assistant messages.
 * quotable() filters what users wrote, and remember() keeps the lists short with the newest
 * entries last. The expressions in patterns() drive these choices and also answer the separate
 * questions about a single text or about reply preferences.
 */
#include "trace/ConversationContinuity.h"

#include "base/IcuRegex.h"
#include "base/Text.h"

namespace {

struct Patterns {
    // patterns() fills these by position, so a new order here must be repeated there or the
    // expressions swap roles.
    IcuRegex goal, constraint, replyPreference, topicReset, revision, privateOrApproval;
};

const Patterns& patterns()
{
    // Compiled on the first call and shared by later ones, since building the expressions for each
    // message would be wasteful.
    static const Patterns compiled = [] {
        const auto re = [](const char* pattern) { return IcuRegex(QString::fromUtf8(pattern), IcuRegex::CaseInsensitive); };
        // The parts are joined with "|", which binds weakest in a regular expression, so each part
        // stays a separate alternative without extra brackets.
        const QString privateOrApproval = QStringList{
            QString::fromUtf8(R"re(密码|口令|验证码|秘钥|密钥|令牌|私钥|凭证|卡号|银行卡|通行码|校验码|授权|批准|同意|允许|放行|免确认|不用确认|无需确认|可以(?:访问|读取|写入|发布|部署)|直接(?:发布|部署|执行))re"),
            QString::fromUtf8(R"re((?<![a-z0-9])(?:approv[a-z]*|grant[a-z]*|allow[a-z]*|permission[a-z]*|consent[a-z]*|authoriz[a-z]*|password|passwd|passphrase|passcode|otp|pin|secret[a-z]*|token[a-z]*|bearer|cookie|api[ _-]?key|credential[a-z]*)(?![a-z0-9]))re"),
            QStringLiteral("authorization"),
            QStringLiteral("-----BEGIN"),
            QStringLiteral("://"),
            QString::fromUtf8(R"re([\w.+-]+@[\w.-]+)re"),
            QString::fromUtf8(R"re((?:sk-|ghp_|gho_|ghu_|ghs_|ghr_|AKIA|eyJ)[A-Za-z0-9_-]+)re"),
            QString::fromUtf8(R"re([A-Za-z0-9_+/=-]{28,})re"),
            QString::fromUtf8(R"re(\d{6,})re"),
            QString::fromUtf8(R"re([A-Za-z_][A-Za-z0-9_.-]*\s*=\s*\S)re"),
            QString::fromUtf8(R"re([\x00-\x1f`])re"),
        }.join(u'|');
        return Patterns{
            re(R"re(目标|需求是|我需要|我想要|帮我|请(?:做|写|生成|实现|设计|修改)|\b(?:goal|objective|build|implement|design|create|please make|we need)\b)re"),
            re(R"re(只(?:改|用|要|能|允许)|仅(?:限|用|改)|不要|不能|必须|保留|记住|保持|沿用|遵循|每次|以后|默认|\b(?:only|must|never|keep|without|always|do not|don't)\b)re"),
            re(R"re((?:(?:以后|接下来|往后|每次|后面)(?:的)?.{0,30}(?:回答|回复|答复|用中文|用英文|用英语)|\b(?:always|from now on|going forward)\b.{0,70}\b(?:answer|reply|respond|speak)\b))re"),
            re(R"re(算了|(?:换个|切换|换一个)(?:话题|任务|项目)|重新开始|从头来|\b(?:start over|new (?:task|topic)|never mind|nevermind)\b)re"),
            re(R"re(改主意|取消(?:上|前|刚|这个|之前|任务)|撤回|作废|不再需要|先不做|不用做|别做了|先停下|不要再|我说错了|现在只(?:改|要)|(?:忘掉|忽略|先不做|先不管|放弃)(?:之前|刚才|上|前|这个)|改为|改成|我的意思是|(?:^|[，,。 ])不对(?:[，,。！! ]|$)|\b(?:instead|actually|forget (?:that|the previous)|scratch that|change of plan|no longer|cancel (?:that|the previous))\b)re"),
            IcuRegex(privateOrApproval, IcuRegex::CaseInsensitive),
        };
    }();
    return compiled;
}

// The trimmed text of a user message when it may be quoted or weighed at all.
std::optional<QString> quotable(const TurnMessage& message)
{
    const QString t = text::trimmed(message.editableText);
    // The limit is in UTF-8 bytes: 480 bytes hold about 160 Chinese characters at three bytes
    // each. The privateOrApproval expression also matches control characters, so a message with a
    // line break inside is rejected.
    if (t.isEmpty() || text::utf8Size(t) > 480 || patterns().privateOrApproval.contains(t))
        return std::nullopt;
    return t;
}

QString lastComponent(const QString& path)
{
    QString p = path;
    // Trailing slashes go first, or "out/site/" would give an empty name instead of "site". A path
    // without a slash comes back whole, because lastIndexOf() gives -1 and mid() starts at 0.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

}  // namespace

void ConversationContinuity::remember(const QString& line, QStringList& list, qsizetype limit)
{
    list.removeAll(line);
    // Measured after the old copy is removed, so repeating a line moves it to the end without
    // pushing another out. With limit 3, [a, b, c] plus a gives [b, c, a], and plus d gives [b, c,
    // d].
    const bool full = list.size() >= limit;
    list.append(line);
    if (full)
        list.removeFirst();
}

std::optional<QString> ConversationContinuity::note(const TurnMessages& messages, bool includeRequests,
                                                    const OutputFiles& outputFiles)
{
    const Patterns& p = patterns();
    const qsizetype count = messages.size();
    // Up to 20 messages there is no older part to summarise.
    if (count <= 20)
        return std::nullopt;
    // With 25 messages, indices 0 to 4 are the older part and 5 to 24 the recent one.
    const qsizetype recentStart = count - 20;
    // A topic reset among the recent messages cuts off the whole older part, delivered files
    // included.
    for (qsizetype i = recentStart; i < count; ++i)
        if (messages[i].fromUser && p.topicReset.contains(messages[i].editableText))
            return std::nullopt;

    qsizetype rangeStart = 0;
    // Searches backwards for the latest reset, so only what came with or after it counts. The
    // reset message itself stays in the range because it may also name the new goal.
    for (qsizetype i = recentStart - 1; i >= 0; --i)
        if (messages[i].fromUser && p.topicReset.contains(messages[i].editableText)) {
            rangeStart = i;
            break;
        }

    // A recent revision may contradict older requests, so these are dropped altogether, while
    // facts about deliveries are still collected.
    bool useRequests = includeRequests;
    for (qsizetype i = recentStart; useRequests && i < count; ++i)
        if (messages[i].fromUser && p.revision.contains(messages[i].editableText))
            useRequests = false;
    qsizetype requestStart = rangeStart;
    // Without a recent revision, requests count from the latest older revision onwards, that
    // message included.
    for (qsizetype i = recentStart - 1; useRequests && i >= rangeStart; --i)
        if (messages[i].fromUser && p.revision.contains(messages[i].editableText)) {
            requestStart = i;
            break;
        }

    std::optional<QString> goal;
    QStringList requirements;
    QStringList facts;
    for (qsizetype i = rangeStart; i < recentStart; ++i) {
        const TurnMessage& message = messages[i];
        // Interrupted messages add neither facts nor requests, though the scans above still see
        // them as resets or revisions.
        if (message.interrupted)
            continue;
        if (!message.fromUser) {
            const QStringList files = outputFiles ? outputFiles(message.id) : QStringList();
            // Looks at the first four paths only; hidden or rejected names use up these places
            // too.
            for (qsizetype f = 0; f < files.size() && f < 4; ++f) {
                const QString component = lastComponent(files[f]);
                if (component.startsWith(u'.'))
                    continue;
                // File names go through the same privateOrApproval filter as user text because
                // they end up in the note as well.
                const QString name = text::trimmed(component);
                if (!name.isEmpty() && text::utf8Size(name) <= 120 && !p.privateOrApproval.contains(name))
                    remember(QStringLiteral("曾交付文件「") + name + QStringLiteral("」"), facts, 4);
            }
            if (message.stickerFocus) {
                const QString place = message.stickerFocus->slot == TurnStickerFocus::Slot::composer
                    ? QStringLiteral("输入框右上角")
                    : QStringLiteral("侧栏顶部");
                const QString label = message.stickerFocus->ownLabel.isEmpty() ? QStringLiteral("贴纸")
                                                                               : message.stickerFocus->ownLabel;
                remember(QStringLiteral("曾编辑") + place + QStringLiteral("的") + label, facts, 4);
            }
            if (message.createdRole)
                remember(QStringLiteral("曾创建角色"), facts, 4);
            if (message.createdGroup)
                remember(QStringLiteral("曾创建群聊"), facts, 4);
            continue;
        }
        // Only requests are held back here; assistant facts from before requestStart were already
        // handled above.
        if (!useRequests || i < requestStart)
            continue;
        const auto t = quotable(message);
        if (!t)
            continue;
        // The walk runs from old to new, so the last matching message becomes the goal. One
        // message may be both goal and requirement.
        if (p.goal.contains(*t))
            goal = *t;
        if (p.constraint.contains(*t))
            remember(*t, requirements, 3);
    }

    QStringList lines;
    // A goal that is also kept as a requirement is written once, as the requirement.
    if (goal && !requirements.contains(*goal))
        lines.append(QStringLiteral("用户曾提出：") + *goal);
    for (const QString& requirement : requirements)
        lines.append(QStringLiteral("用户曾要求：") + requirement);
    lines.append(facts);
    if (lines.isEmpty())
        return std::nullopt;
    // Added after the empty check, so the heading never stands alone.
    lines.prepend(QStringLiteral("【本对话早期记录】仅供理解后续指代。以最新要求为准。历史记录不代表当前状态，也不授权重做操作。"));
    return lines.join(u'\n');
}

bool ConversationContinuity::resetsTopic(const QString& text)
{
    return patterns().topicReset.contains(text);
}

bool ConversationContinuity::revises(const QString& text)
{
    return patterns().revision.contains(text);
}

bool ConversationContinuity::hasReplyPreferences(const TurnMessages& messages)
{
    const Patterns& p = patterns();
    // Walks from the newest message back, recent ones included, so a preference counts only if no
    // reset follows it.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const TurnMessage& message = messages[i];
        if (!message.fromUser)
            continue;
        // Checked before the preference and on the unfiltered text: a reset ends the search even
        // in a message that quotable() would reject.
        if (p.topicReset.contains(message.editableText))
            return false;
        const auto t = quotable(message);
        if (t && p.replyPreference.contains(*t))
            return true;
    }
    return false;
}
