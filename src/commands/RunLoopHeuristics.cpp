/*
 * Answers separate questions about one turn by matching words, patterns and sizes, without calling
 * a model. The functions keep no state between calls apart from constant patterns and word lists
 * built on first use. Only the folding of tool outputs changes its argument; the others return a
 * verdict, a set or a text. The permission tests walk from an error to its causes through the
 * helpers at the top.
 */
#include "commands/RunLoopHeuristics.h"

#include "base/Clock.h"
#include "base/FileError.h"
#include "base/IcuRegex.h"
#include "base/Keywords.h"
#include "base/LoweredText.h"
#include "base/Text.h"
#include "files/FileAccessDenied.h"
#include "trace/ConversationContinuity.h"
#include "trace/HeuristicText.h"
#include "trace/ToolTraits.h"

#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <system_error>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

namespace {

// Formats in the default ICU locale with a full date and medium time, in the zone given by zoneID.
// Without an ICU formatter, Qt's long format in local time stands in.
QString localDateTime(const QDateTime& now, const QByteArray& zoneID)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kFull, icu::DateFormat::kMedium,
                                                icu::Locale::getDefault()));
    if (!format)
        return QLocale().toString(now.toLocalTime(), QLocale::LongFormat);
    // The formatter takes ownership of the zone, so it must not be deleted here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
    icu::UnicodeString out;
    format->format(UDate(now.toMSecsSinceEpoch()), out);
    // The length is passed because the ICU buffer need not end in a null character; QString copies
    // the text before out goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

bool isPermissionCode(int code)
{
    return code == EACCES || code == EPERM;
}

bool isPermissionFailure(const std::exception& error)
{
    if (const auto* denied = dynamic_cast<const FileAccessDenied*>(&error))
        return isPermissionCode(denied->code());
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return file->isPermissionDenied();
    // A number can be compared with errno values only in these two categories; in another category
    // the same number may mean something else.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return (system->code().category() == std::generic_category()
                || system->code().category() == std::system_category())
            && isPermissionCode(system->code().value());
    return false;
}

// The failure an error was made from, when it carries one.
std::exception_ptr causeOf(const std::exception& error)
{
    if (const auto* denied = dynamic_cast<const FileAccessDenied*>(&error))
        return denied->cause();
    // std::throw_with_nested throws a type derived from both the original error and
    // std::nested_exception, so this cast finds the nested part from a plain std::exception.
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error))
        return nested->nested_ptr();
    return nullptr;
}

// examined counts the errors looked at, this one included. Starting from 1, the fifth error is
// still tested but its cause is not followed, which also bounds the recursion if causes form a
// ring.
bool permissionInChain(const std::exception& error, int examined)
{
    if (isPermissionFailure(error))
        return true;
    if (examined >= 5)
        return false;
    const std::exception_ptr cause = causeOf(error);
    if (!cause)
        return false;
    try {
        // An exception_ptr can be inspected only by throwing it again. The recursion stays inside
        // the catch block, where next is still alive.
        std::rethrow_exception(cause);
    } catch (const std::exception& next) {
        return permissionInChain(next, examined + 1);
    } catch (...) {
        return false;
    }
}

}  // namespace

QString RunLoopHeuristics::directPrompt(const QString& identity, Access mode)
{
    // Read once, so the formatted time and the zone named after it agree.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    return identity + QStringLiteral("\n本机当前时间为 ") + localDateTime(Clock::current().now(), zone)
        + QStringLiteral("（") + QString::fromUtf8(zone)
        + QStringLiteral("）。本机日期、星期和时间推算以此为准。\n当前权限模式是「") + accessRawValue(mode)
        + QStringLiteral("」。本轮未提供执行工具时仅作文字回答，不假称已执行本地操作。\n"
                         "用用户的语言回答最新问题，简单请求一两句答完。指代、续问和明确约束才参考历史。"
                         "独立新问题直接切换话题，不附带上一题的建议。");
}

bool RunLoopHeuristics::isStandaloneGreeting(const TurnMessage* message)
{
    if (!message || !message->fromUser || message->hasImages() || message->hasAttachedTextBlock())
        return false;
    static const QStringList greetings{
        QStringLiteral("hi"),   QStringLiteral("hey"),    QStringLiteral("hello"),  QStringLiteral("good morning"),
        QStringLiteral("good night"), QStringLiteral("你好"), QStringLiteral("您好"), QStringLiteral("嗨"),
        QStringLiteral("哈喽"), QStringLiteral("早上好"), QStringLiteral("中午好"), QStringLiteral("下午好"),
        QStringLiteral("晚上好"), QStringLiteral("晚安"), QStringLiteral("👋")};
    // White space, line breaks and the marks are trimmed together, in any mix.
    QString t = message->editableText;
    // One pass can uncover more to trim: "Hi! ?" becomes "Hi! " and then "Hi" on the next pass.
    // The loop ends when a pass changes nothing.
    for (;;) {
        const QString next = heuristictext::trimChars(text::trimmed(t), u"！!。.?？～~");
        if (next == t)
            break;
        t = next;
    }
    // The whole remaining text must equal a greeting, so "hello, open the file" is not one.
    return greetings.contains(t.toLower());
}

ReplyContext RunLoopHeuristics::replyContext(const TurnMessages& messages, TurnComplexity::Weight complexity,
                                             bool inChromePanel)
{
    // Comes before the complexity switch, so a bare greeting in the panel ignores earlier messages
    // whatever its weight.
    if (inChromePanel && !messages.isEmpty() && isStandaloneGreeting(&messages.last()))
        return {true, false};
    // Leaves out the new user message, so it cannot count as its own history.
    const TurnMessages earlier = messages.mid(0, std::max<qsizetype>(0, messages.size() - 1));
    switch (complexity) {
    case TurnComplexity::quickReply:
        return {true, ConversationContinuity::hasReplyPreferences(earlier)};
    case TurnComplexity::contextualReply: {
        // A contextual reply is focused only if there is an earlier answer with text to refer to;
        // otherwise it gets the same context as a standard turn.
        const bool hasReply = std::any_of(earlier.begin(), earlier.end(), [](const TurnMessage& m) {
            return !m.fromUser && !m.text.isEmpty();
        });
        return {hasReply, true};
    }
    case TurnComplexity::standard:
    case TurnComplexity::complexTask:
        break;
    }
    return {false, true};
}

bool RunLoopHeuristics::needsDesktopTools(const TurnMessages& recent, const QUuid& conversation,
                                          const TaskRuns& runs)
{
    // The words, then the English ones as a whole word; those only where one of them stands at all (a search
    // for the alternation tries each place of a long text in turn).
    static const IcuRegex englishWords(QString::fromUtf8(
        R"re((?<![a-z])(?:finder|apps?|applications?|windows?|screens?(?:hot)?|ocr|buttons?|desktop)(?![a-z]))re"));
    for (const TurnMessage& message : recent) {
        const QString text = LoweredText::of(message.editableText);
        if (keywords::containsAny(text, {"客户端", "电脑", "本机", "梯子", "代理", "额度", "配额", "余额", "订阅", "账号",
                                         "账户", "流量", "节点", "邮箱", "应用", "软件", "程序", "窗口", "桌面", "屏幕",
                                         "截图", "识别", "文字", "控件", "按钮", "输入框", "文本框", "访达"}))
            return true;
        // The substring test is a cheap filter whose short words cover each alternative of the
        // pattern: "screen" also admits "screenshot". The pattern then decides: "happy" contains
        // "app" but fails because a letter stands before it. A new alternative needs a matching
        // word in this list.
        if (keywords::containsAny(text, {"finder", "app", "window", "screen", "ocr", "button", "desktop"})
            && englishWords.contains(text))
            return true;
    }
    // Reached only when no message matched. An operation of this conversation then suffices, so a
    // follow-up that names no app keeps the tools.
    for (const TaskRun& run : runs) {
        if (run.conversation != conversation)
            continue;
        for (const TaskRun::Operation& operation : run.operations)
            if (tooltraits::is(operation.detail, tooltraits::Kind::desktop)
                || tooltraits::is(operation.detail, tooltraits::Kind::appWindow))
                return true;
    }
    return false;
}

QSet<QUrl> RunLoopHeuristics::webURLs(const QString& text)
{
    // Addresses with a web scheme, and "www." addresses, which count as http.
    static const IcuRegex link(QStringLiteral("(?<![\\w@.-])(?:https?://|www\\.)[^\\s<>\"'`「」『』（）《》，。；！？、]+"),
                               IcuRegex::CaseInsensitive);
    QSet<QUrl> urls;
    for (const IcuRegex::Match& match : link.allMatches(text)) {
        QString candidate = match.captured(text);
        // Strips marks one at a time, so an address followed by ")." loses both.
        while (!candidate.isEmpty() && QStringLiteral(".,:;!?)]}'\"").contains(candidate.back()))
            candidate.chop(1);
        // Added before parsing, because without a scheme QUrl would find no host and the address
        // would be dropped below.
        if (candidate.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            candidate.prepend(QStringLiteral("http://"));
        const QUrl url(candidate, QUrl::StrictMode);
        // QUrl lowercases the scheme, so the comparison also holds for text typed in capitals.
        const QString scheme = url.scheme();
        if (url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http"))
            urls.insert(url);
    }
    return urls;
}

void RunLoopHeuristics::compactStaleToolOutputs(QJsonArray& messages)
{
    const qsizetype count = messages.size();
    if (count < 11)
        return;
    const QString marker = QStringLiteral("[早期长输出已折叠");
    // With 11 entries this visits 1 and 2, keeping entry 0 and the last eight, 3 to 10.
    for (qsizetype i = 1; i <= count - 9; ++i) {
        if (!messages[i].isObject())
            continue;
        QJsonObject entry = messages[i].toObject();
        const QJsonValue role = entry.value(QStringLiteral("role"));
        const QJsonValue content = entry.value(QStringLiteral("content"));
        if (!role.isString() || role.toString() != u"tool" || !content.isString())
            continue;
        const QString text = content.toString();
        const qsizetype characters = text::graphemeCount(text);
        // Folding starts above 4500 characters. The result holds 3000 characters plus a short
        // note, so it falls below the limit and a later pass leaves it alone, as does the marker
        // test.
        if (characters < 4501 || text.contains(marker))
            continue;
        entry.insert(QStringLiteral("content"),
                     text::graphemePrefix(text, 1800) + QStringLiteral("\n\n…[早期长输出已折叠，原始长度 ")
                         + QString::number(characters)
                         + QStringLiteral(" 字符；如需最新完整内容请重新读取]…\n\n") + text::graphemeSuffix(text, 1200));
        // entry is a copy, so the change reaches the array only through this assignment.
        messages[i] = entry;
    }
}

bool RunLoopHeuristics::unverifiedActionReply(const QString& reply)
{
    // Both alternatives are anchored at the start: "好的，已打开设置" matches, while the same claim in a
    // later sentence does not.
    static const IcuRegex claim(QString::fromUtf8(
        R"re(^(?:好的[，,。 ]*)?(?:我|Tamsel)?(?:已(?:经)?)(?:帮你|为你)?(?:打开|点击|填写|切换到|替你发送|发送到|读取了|读取到|完成了操作|执行完毕)|^(?:我|Tamsel)(?:目前|现在)?(?:没有|缺少)(?:辅助功能|屏幕录制|操作浏览器|操作应用)权限)re"));
    return claim.contains(text::trimmed(reply));
}

bool RunLoopHeuristics::filePermissionDenied(const std::exception& error)
{
    return permissionInChain(error, 1);
}

bool RunLoopHeuristics::filePermissionDenied(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so no error is answered here as no refusal.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return filePermissionDenied(e);
    } catch (...) {
        return false;
    }
}
