/*
 * Compiles a pattern once and gives each search its own matcher, because an ICU matcher holds the
 * state of its search while the compiled pattern stays unchanged. Search ties a matcher to the
 * caller's text, and current turns its position into plain offsets that outlive it. The other
 * searches build on these: contains on firstMatch, split on allMatches. A bad pattern shows as an
 * exception from the constructor, as nullopt from tryCompile and as a null pointer from cached.
 */
#include "base/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <QHash>
#include <mutex>
#include <stdexcept>

namespace {

uint32_t icuFlags(int options)
{
    uint32_t flags = 0;
    if (options & IcuRegex::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & IcuRegex::MultiLine)
        flags |= UREGEX_MULTILINE;
    if (options & IcuRegex::DotMatchesLineBreaks)
        flags |= UREGEX_DOTALL;
    if (options & IcuRegex::Comments)
        flags |= UREGEX_COMMENTS;
    return flags;
}

// A matcher over text that aliases the caller's UTF-16 buffer.
struct Search {
    UText input = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> matcher;

    Search(const icu::RegexPattern& pattern, QStringView text)
    {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&input, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        matcher.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher)
            throw std::runtime_error("regex matcher could not be created");
        matcher->reset(&input);
    }
    ~Search() { utext_close(&input); }

    // Call only after a successful find or lookingAt; before that the matcher has no position to
    // report.
    IcuRegex::Match current() const
    {
        UErrorCode status = U_ZERO_ERROR;
        IcuRegex::Match match;
        match.start = matcher->start64(status);
        match.end = matcher->end64(status);
        const int32_t groups = matcher->groupCount();
        // ICU numbers groups from 1 and keeps 0 for the whole match, so group g is stored at
        // groups[g - 1].
        for (int32_t g = 1; g <= groups; ++g)
            match.groups.append({matcher->start64(g, status), matcher->end64(g, status)});
        return match;
    }
};

}  // namespace

// The text must be the one that was searched, since the match holds only offsets into it. With
// groups (0, 2) and (-1, -1), group 1 gives the first two units, while group 2 gives an empty
// string, as does a number out of range.
QString IcuRegex::Match::captured(QStringView text, int group) const
{
    if (group == 0)
        return text.mid(start, end - start).toString();
    if (group < 1 || group > groups.size())
        return {};
    const auto [s, e] = groups[group - 1];
    return s < 0 ? QString() : text.mid(s, e - s).toString();
}

IcuRegex::IcuRegex(const QString& pattern, int options) : m_pattern(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // Aliases the pattern's buffer by length; false says that no terminating NUL is promised.
    icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(pattern.utf16()), int32_t(pattern.size()));
    m_compiled.reset(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !m_compiled)
        throw std::invalid_argument(std::string("invalid pattern: ") + u_errorName(status));
}

IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

// Only the constructor's invalid_argument becomes nullopt; any other exception passes through.
std::optional<IcuRegex> IcuRegex::tryCompile(const QString& pattern, int options)
{
    try {
        return IcuRegex(pattern, options);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// The lock is held through the compile, so two threads asking for the same new pattern do not both
// build it. A pattern that fails is stored as null and is not tried again. The returned pointer
// stays valid when the hash grows, because the entries are shared pointers and none is removed.
const IcuRegex* IcuRegex::cached(const QString& pattern, int options)
{
    static std::mutex lock;
    static QHash<std::pair<QString, int>, std::shared_ptr<const IcuRegex>> compiled;
    const std::lock_guard<std::mutex> guard(lock);
    const std::pair<QString, int> key{pattern, options};
    if (const auto found = compiled.constFind(key); found != compiled.constEnd())
        return found->get();
    std::optional<IcuRegex> fresh = tryCompile(pattern, options);
    std::shared_ptr<const IcuRegex> kept = fresh ? std::make_shared<const IcuRegex>(std::move(*fresh)) : nullptr;
    compiled.insert(key, kept);
    return kept.get();
}

bool IcuRegex::contains(QStringView text) const
{
    return firstMatch(text).has_value();
}

std::optional<IcuRegex::Match> IcuRegex::firstMatch(QStringView text, qsizetype from) const
{
    // from may equal the size: a pattern that matches the empty string can still match at the very
    // end.
    if (from < 0 || from > text.size())
        return std::nullopt;
    Search search(*m_compiled, text);
    UErrorCode status = U_ZERO_ERROR;
    if (!search.matcher->find(from, status) || U_FAILURE(status))
        return std::nullopt;
    return search.current();
}

std::optional<IcuRegex::Match> IcuRegex::matchAtStart(QStringView text) const
{
    Search search(*m_compiled, text);
    UErrorCode status = U_ZERO_ERROR;
    // lookingAt fixes the start but not the end: \d+ on "12ab" gives 0 to 2, and on "ab12"
    // nothing.
    if (!search.matcher->lookingAt(status) || U_FAILURE(status))
        return std::nullopt;
    return search.current();
}

QList<IcuRegex::Match> IcuRegex::allMatches(QStringView text) const
{
    QList<Match> matches;
    Search search(*m_compiled, text);
    // Each find goes on from the previous match, and ICU steps ahead after an empty one, so the
    // loop ends.
    while (search.matcher->find())
        matches.append(search.current());
    return matches;
}

QString IcuRegex::replaceAll(QStringView text, const QString& replacement) const
{
    // appendReplacement handles $n and escapes exactly as ICU defines them.
    Search search(*m_compiled, text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString replacementText(false, reinterpret_cast<const char16_t*>(replacement.utf16()),
                                       int32_t(replacement.size()));
    icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    // Replaces the input set by Search. The matcher refers to source, which must therefore live
    // until replaceAll returns.
    search.matcher->reset(source);
    icu::UnicodeString result = search.matcher->replaceAll(replacementText, status);
    if (U_FAILURE(status))
        throw std::invalid_argument(std::string("invalid replacement: ") + u_errorName(status));
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

QList<QString> IcuRegex::split(QStringView text) const
{
    QList<QString> pieces;
    qsizetype last = 0;
    for (const Match& match : allMatches(text)) {
        // Drops an empty match right behind the previous one, which would add a false empty piece.
        // For ,* on "a,b" the matches are (0,0), (1,2), (2,2) and (3,3); skipping (2,2) gives "",
        // "a", "b", "" with no extra piece between a and b.
        if (match.end == match.start && match.start == last && match.start != 0)
            continue;
        pieces.append(text.mid(last, match.start - last).toString());
        last = match.end;
    }
    pieces.append(text.mid(last).toString());
    return pieces;
}
