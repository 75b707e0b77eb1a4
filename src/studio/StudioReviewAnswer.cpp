/*
 * Turns a reviewing model's free-form reply into a cross review record. Inline thinking and code
 * fence lines are stripped first, then the reply is read as a JSON object, and only if that fails
 * as tag lines cut out of the text. Both routes fill the same Tags, and the text left in the body
 * becomes the summary. Verdict, fix prompt and code anchor are then derived from those raw
 * strings, with fallbacks for replies that only loosely follow the format.
 */
#include "studio/StudioReviewAnswer.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "provider/ModelNaming.h"
#include "studio/StudioSource.h"
#include "trace/InlineThinkParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <cmath>
#include <map>

namespace {

using Verdict = StudioCrossReview::Verdict;

// Patterns compile once per process; a pattern that does not compile matches nothing.
const IcuRegex* compiled(const QString& pattern)
{
    // The lock covers the cache only. The returned pointer stays usable after unlocking because
    // std::map never moves its nodes and nothing here erases them.
    static QMutex lock;
    static std::map<QString, std::optional<IcuRegex>> cache;
    const QMutexLocker locker(&lock);
    auto found = cache.find(pattern);
    // A failed compile is stored as an empty optional, so the same bad pattern is not tried again.
    if (found == cache.end())
        found = cache.emplace(pattern, IcuRegex::tryCompile(pattern)).first;
    return found->second.has_value() ? &*found->second : nullptr;
}

std::optional<QString> firstGroup(const QString& pattern, const QString& text)
{
    const IcuRegex* regex = compiled(pattern);
    if (!regex)
        return std::nullopt;
    const auto match = regex->firstMatch(text);
    if (!match || match->groups.isEmpty() || match->groups.first().first < 0)
        return std::nullopt;
    return match->captured(text, 1);
}

QString textOf(const QJsonObject& object, const QString& key, const QString& fallbackKey)
{
    const QJsonValue value = object.contains(key) ? object.value(key) : object.value(fallbackKey);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> anchorTextOf(const QJsonObject& object)
{
    // A present "suggestedAnchor" key wins even when its value is null; "anchor" is read only when
    // that key is absent.
    const QJsonValue value =
        object.contains(QStringLiteral("suggestedAnchor")) ? object.value(QStringLiteral("suggestedAnchor")) : object.value(QStringLiteral("anchor"));
    if (value.isString())
        return value.toString();
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject anchor = value.toObject();
    const QJsonValue path = anchor.value(QStringLiteral("path"));
    const QJsonValue line = anchor.value(QStringLiteral("line"));
    if (!path.isString() || !line.isDouble())
        return std::nullopt;
    const double number = line.toDouble();
    // Rejects fractions such as 12.5, and bounds the value before the cast: beyond qint64's range
    // the conversion is undefined, and up to 9.0e15 a double still holds each whole number
    // exactly.
    if (number != std::floor(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return path.toString() + QLatin1Char(':') + QString::number(qint64(number));
}

struct Tags {
    std::optional<QString> verdict;
    std::optional<QString> fix;
    std::optional<QString> anchor;
};

bool readJson(QString& body, Tags& tags)
{
    // Taking the first "{" to the last "}" tolerates prose around the object. Two separate objects
    // in one reply make the slice invalid JSON, so the caller falls back to tag lines.
    const qsizetype open = body.indexOf(QLatin1Char('{'));
    const qsizetype close = body.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || open >= close)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A string summary is what marks the object as a review. Body and tags are untouched until
    // this check passes, so the tag route still sees the whole reply after a false return.
    if (!object.value(QStringLiteral("summary")).isString())
        return false;
    body = object.value(QStringLiteral("summary")).toString();
    if (const QJsonValue verdict = object.value(QStringLiteral("verdict")); verdict.isString())
        tags.verdict = verdict.toString();
    if (const QString fix = textOf(object, QStringLiteral("suggestedFixPrompt"), QStringLiteral("fix_prompt")); !fix.isNull())
        tags.fix = fix;
    tags.anchor = anchorTextOf(object);
    return true;
}

// Returns the value of the first line carrying the tag and removes every such line from the body,
// so tags don't show up in the summary. Brackets are optional, case is ignored and a full-width
// colon is accepted. The capture is lazy so that the closing bracket stays outside it: "[VERDICT:
// ISSUES]" gives "ISSUES".
std::optional<QString> takeTag(QString& body, const QString& tag)
{
    const IcuRegex* regex =
        compiled(QStringLiteral("(?im)^\\h*\\[?\\h*") + tag + QStringLiteral("\\h*[:：]\\h*([^\\r\\n]+?)\\]?\\h*$"));
    if (!regex)
        return std::nullopt;
    const auto match = regex->firstMatch(body);
    if (!match)
        return std::nullopt;
    const QString value = text::trimmed(match->captured(body, 1));
    body = regex->replaceAll(body, QString());
    return value;
}

Verdict verdictOf(const std::optional<QString>& word)
{
    if (!word)
        return Verdict::suggestions;
    // Upper-casing and dropping underscores lets "issues_found" arrive here as "ISSUESFOUND". A
    // missing or unknown word ends as suggestions, so an unclear reply never counts as approval.
    const QString normal = word->toUpper().remove(QLatin1Char('_'));
    if (normal == u"APPROVED" || normal == u"PASS")
        return Verdict::approved;
    if (normal == u"ISSUES" || normal == u"ISSUESFOUND" || normal == u"FAIL")
        return Verdict::issuesFound;
    return Verdict::suggestions;
}

QString trimmedOf(const QString& text, const QString& characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<CodeSelectionAnchor> anchorOf(const std::optional<QString>& anchorText, const QString& body)
{
    std::optional<QString> candidate;
    // A stated anchor is used even if it turns out unreadable; the body is searched for something
    // like "src/a.py:12" or "src/a.py#L12" only when no anchor was given.
    if (anchorText)
        candidate = trimmedOf(*anchorText, QStringLiteral("` "));
    else if (const auto found = firstGroup(QStringLiteral("([\\w./-]+\\.[\\w+-]+(?::|#L)\\d+)"), body))
        candidate = text::trimmed(*found);
    if (!candidate)
        return std::nullopt;
    const auto path = firstGroup(QStringLiteral("^(.+?)(?::|#L)\\d+"), *candidate);
    if (!path)
        return std::nullopt;
    const auto digits = firstGroup(QStringLiteral("(?:[:]|#L)(\\d+)"), *candidate);
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const qint64 line = text::trimmed(*digits).toLongLong(&ok);
    // Lines count from 1; zero and numbers too large for qint64 give no anchor.
    if (!ok || line < 1)
        return std::nullopt;
    // "./src/a.py" names the same file as "src/a.py".
    QString cleanPath = text::trimmed(*path);
    while (cleanPath.startsWith(QStringLiteral("./")))
        cleanPath = cleanPath.mid(2);
    if (!StudioSource::allowed(cleanPath))
        return std::nullopt;
    return CodeSelectionAnchor{cleanPath, line, std::nullopt};
}

}  // namespace

StudioCrossReview reviewanswer::parse(const QString& answer, const ModelChoice& reviewer)
{
    QString body = text::trimmed(InlineThinkParser::split(answer).answer);
    // Only the fence lines go, the text between them stays. \x60 is the backtick.
    if (const IcuRegex* fences = compiled(QStringLiteral("(?im)^\\h*\\x60{3}(?:json|markdown|md|text)?\\h*$")))
        body = fences->replaceAll(body, QString());

    Tags tags;
    if (!readJson(body, tags)) {
        // Each call shortens the body, so the tags must be taken before the emptiness check: a
        // reply made of nothing but tags has no review text and throws.
        tags.verdict = takeTag(body, QStringLiteral("VERDICT"));
        tags.fix = takeTag(body, QStringLiteral("FIX_PROMPT"));
        tags.anchor = takeTag(body, QStringLiteral("ANCHOR"));
    }
    const Verdict verdict = verdictOf(tags.verdict);
    body = text::trimmed(body);
    if (body.isEmpty())
        throw WorkspaceError(QStringLiteral("副模型未返回审查说明，请重新审查。"));

    StudioCrossReview review;
    review.reviewerModel = reviewer.model;
    review.reviewerDisplayName = modelnaming::displayName(reviewer);
    review.connectionName = reviewer.connection.name;
    review.verdict = verdict;
    review.summary = text::graphemePrefix(body, 6000);
    // An approved review carries neither anchor nor fix prompt, even if the reply supplied them.
    if (verdict != Verdict::approved) {
        // Searches the full body, so a location beyond the 6000-grapheme summary cut can still be
        // found.
        review.suggestedAnchor = anchorOf(tags.anchor, body);
        const QString fix = tags.fix ? text::trimmed(*tags.fix) : QString();
        // Without a usable fix the prompt is a general request to verify and repair, followed by
        // the first 500 graphemes of the review, so a review that isn't approved always has a
        // prompt to apply.
        review.suggestedFixPrompt = fix.isEmpty()
            ? QStringLiteral("请核实并修复交叉审查指出的问题，补充回归测试并验证。\n") + text::graphemePrefix(body, 500)
            : text::graphemePrefix(fix, 1000);
    }
    review.createdAt = Timestamp::now();
    return review;
}
