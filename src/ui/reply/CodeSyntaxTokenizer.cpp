/*
 * Finds the coloured tokens of a piece of code with one regular expression per grammar. groups()
 * lists a grammar's rules in order of priority, expressionText() joins them as named alternatives,
 * and expression() compiles the result once and notes which group number stands for which class.
 * tokens() then maps each match back to its class through those numbers. Numbers and expression
 * both follow the order of groups(), so the rules themselves must use only non-capturing groups.
 */
#include "ui/reply/CodeSyntaxTokenizer.h"

#include "base/IcuRegex.h"

#include <array>
#include <mutex>
#include <vector>

namespace CodeSyntaxTokenizer {

namespace {

const QString kTag = QStringLiteral("</?[a-zA-Z][\\w:.-]*");
// An unclosed block comment runs to the end of the text (\z) instead of failing to match.
const QString kSlashComments = QStringLiteral("//[^\\r\\n]*|/\\*[\\s\\S]*?(?:\\*/|\\z)");
const QString kHashComments = QStringLiteral("#[^\\r\\n]*");
const QString kMarkupComments = QStringLiteral("<!--[\\s\\S]*?(?:-->|\\z)");
const QString kBlockComments = QStringLiteral("/\\*[\\s\\S]*?(?:\\*/|\\z)");
const QString kSqlComments = QStringLiteral("--[^\\r\\n]*|/\\*[\\s\\S]*?(?:\\*/|\\z)");
// The closing quote is optional and line breaks are excluded, so an unclosed string colours no
// further than its own line. A backslash takes the next character with it, which keeps an escaped
// quote inside.
const QString kQuoted = QStringLiteral("\"(?:\\\\.|[^\"\\\\\\r\\n])*\"?|'(?:\\\\.|[^'\\\\\\r\\n])*'?");
// The triple forms come first; otherwise the first two quotes of """ would match as an empty
// string. It is built from kQuoted, which must therefore be defined above it.
const QString kTriple = QStringLiteral("\\\"\\\"\\\"[\\s\\S]*?(?:\\\"\\\"\\\"|\\z)|\\x27{3}[\\s\\S]*?(?:\\x27{3}|\\z)|") + kQuoted;
// Unlike the quoted forms, a backtick string may span lines and, unclosed, runs to the end of the
// text.
const QString kBacktick = QStringLiteral("\\x60(?:\\\\.|[^\\x60\\\\])*(?:\\x60|\\z)|") + kQuoted;
// The closing \b rejects a number with letters attached: 1_000 and 1.5e-3 are single tokens, 12px
// is none.
const QString kNumber = QStringLiteral("\\b(?:0[xX][\\da-fA-F_]+|0[bB][01_]+|\\d[\\d_]*(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)\\b");
// The parenthesis is only looked at, so the token covers the name alone, also with spaces between
// the two.
const QString kCall = QStringLiteral("\\b[\\p{L}_][\\w]*(?=\\h*\\()");
// The \s* before the colon can cross line breaks, so whether a word is coloured may depend on a
// later line.
const QString kCssType = QStringLiteral("@[\\w-]+|[\\w-]+(?=\\s*:)");
const QString kType = QStringLiteral("@[\\w.]+|\\b[A-Z][A-Za-z0-9_]*\\b");

// The array is indexed by the value of TokenClass, so its size has to follow that enum.
struct Compiled {
    IcuRegex regex;
    // Group number (1-based) of each token class, 0 when absent.
    std::array<int, 7> groupOf{};
};

// Order is priority, as the first alternative that matches at a position wins. Keywords stand
// before calls, so "if (" stays a keyword, and calls before types, so "Foo(" is a call.
std::vector<std::pair<TokenClass, QString>> groups(Grammar g)
{
    std::vector<std::pair<TokenClass, QString>> out;
    if (g == Grammar::javascript || g == Grammar::markup)
        out.push_back({TokenClass::tag, kTag});
    switch (g) {
    case Grammar::swift: case Grammar::javascript: case Grammar::rust: case Grammar::go:
        out.push_back({TokenClass::comment, kSlashComments});
        break;
    case Grammar::python: case Grammar::shell:
        out.push_back({TokenClass::comment, kHashComments});
        break;
    case Grammar::markup:
        out.push_back({TokenClass::comment, kMarkupComments});
        break;
    case Grammar::css:
        out.push_back({TokenClass::comment, kBlockComments});
        break;
    case Grammar::sql:
        out.push_back({TokenClass::comment, kSqlComments});
        break;
    case Grammar::json:
        break;
    }
    switch (g) {
    case Grammar::swift: case Grammar::python:
        out.push_back({TokenClass::string, kTriple});
        break;
    case Grammar::javascript: case Grammar::shell: case Grammar::go:
        out.push_back({TokenClass::string, kBacktick});
        break;
    default:
        out.push_back({TokenClass::string, kQuoted});
        break;
    }
    out.push_back({TokenClass::number, kNumber});
    const QStringList words = keywords(g).split(u' ', Qt::SkipEmptyParts);
    // The \b on both sides makes the order of the words irrelevant: on "init" the word "in" fails
    // at its end and the search goes on to the longer one. A grammar without words gets no keyword
    // group, since an empty alternative would match at any word boundary.
    if (!words.isEmpty())
        out.push_back({TokenClass::keyword, QStringLiteral("\\b(?:") + words.join(u'|') + QStringLiteral(")\\b")});
    if (g == Grammar::swift || g == Grammar::python || g == Grammar::javascript || g == Grammar::rust
        || g == Grammar::go || g == Grammar::sql)
        out.push_back({TokenClass::call, kCall});
    out.push_back({TokenClass::type, g == Grammar::css ? kCssType : kType});
    return out;
}

// Each grammar's expression is compiled the first time code of it is read.
const Compiled& expression(Grammar g)
{
    // Both arrays are indexed by the value of Grammar and must grow with it. The compiled objects
    // stay for the life of the process, so returned references remain valid.
    static std::array<Compiled*, 10> all{};
    // One flag per grammar, so compiling one does not hold up a thread that needs another.
    static std::array<std::once_flag, 10> once;
    const auto i = size_t(g);
    std::call_once(once[i], [g, i] {
        // The SQL words are listed in lower case; the flag lets SELECT match as well.
        auto* compiled = new Compiled{IcuRegex(expressionText(g), g == Grammar::sql ? IcuRegex::CaseInsensitive : 0), {}};
        // Capturing groups are numbered from 1 by their opening parenthesis, which leaves 0 free
        // to mean absent.
        int number = 1;
        for (const auto& [kind, rule] : groups(g))
            compiled->groupOf[size_t(kind)] = number++;
        all[i] = compiled;
    });
    return *all[i];
}

}  // namespace

std::optional<Grammar> grammar(const QString& language)
{
    const QString l = language.toLower();
    if (l == u"swift")
        return Grammar::swift;
    if (l == u"py" || l == u"python")
        return Grammar::python;
    for (const char16_t* n : {u"js", u"jsx", u"ts", u"tsx", u"javascript", u"typescript", u"mjs", u"cjs"})
        if (l == n)
            return Grammar::javascript;
    for (const char16_t* n : {u"html", u"htm", u"svg", u"xml"})
        if (l == n)
            return Grammar::markup;
    if (l == u"css")
        return Grammar::css;
    for (const char16_t* n : {u"sh", u"shell", u"bash", u"zsh"})
        if (l == n)
            return Grammar::shell;
    if (l == u"json")
        return Grammar::json;
    if (l == u"rs" || l == u"rust")
        return Grammar::rust;
    if (l == u"go" || l == u"golang")
        return Grammar::go;
    if (l == u"sql")
        return Grammar::sql;
    return std::nullopt;
}

// Words are separated by spaces, as groups() splits them there. Case counts except in SQL, hence
// True and None in the Python list.
QString keywords(Grammar g)
{
    switch (g) {
    case Grammar::swift:
        return QStringLiteral("actor associatedtype async await break case catch class continue default defer deinit do else enum extension false fileprivate for func guard if import in init inout internal is let nil open override private protocol public return self some static struct switch throws throw true try typealias var where while");
    case Grammar::python:
        return QStringLiteral("and as assert async await break class continue def del elif else except False finally for from global if import in is lambda None nonlocal not or pass raise return True try while with yield match case");
    case Grammar::javascript:
        return QStringLiteral("as async await break case catch class const continue default delete else enum export extends false finally for from function if implements import in instanceof interface let new null of private readonly return static super switch this throw true try type typeof undefined var void while yield");
    case Grammar::markup:
        return QString();
    case Grammar::css:
        return QStringLiteral("important inherit initial unset auto none flex grid block relative absolute");
    case Grammar::shell:
        return QStringLiteral("case do done echo elif else esac exit export fi for function if in local printf read return set then until while");
    case Grammar::json:
        return QStringLiteral("true false null");
    case Grammar::rust:
        return QStringLiteral("as async await break const continue crate dyn else enum extern false fn for if impl in let loop match mod move mut pub ref return self static struct super trait true type unsafe use where while");
    case Grammar::go:
        return QStringLiteral("break case chan const continue default defer else fallthrough for func go goto if import interface map package range return select struct switch type var true false nil");
    case Grammar::sql:
        return QStringLiteral("select from where join left right inner outer on as group by order having asc desc and or not in is null insert into values update set delete create table drop alter distinct union limit offset case when then end");
    }
    return QString();
}

// For json this gives (?<string>...)|(?<number>...)|(?<keyword>...)|(?<type>...).
QString expressionText(Grammar g)
{
    QStringList parts;
    for (const auto& [kind, rule] : groups(g))
        parts.append(QStringLiteral("(?<") + className(kind) + u'>' + rule + u')');
    return parts.join(u'|');
}

QList<Token> tokens(QStringView text, Grammar g)
{
    const Compiled& compiled = expression(g);
    QList<Token> out;
    for (const auto& match : compiled.regex.allMatches(text)) {
        for (int k = 0; k < 7; ++k) {
            const int group = compiled.groupOf[size_t(k)];
            if (group == 0)
                continue;
            // The list leaves out the whole match, so group 1 sits at index 0. A negative start
            // means the group took no part.
            const auto range = match.groups.value(group - 1, {-1, -1});
            if (range.first < 0)
                continue;
            // The range is a start and an end: 4 to 7 becomes start 4, length 3.
            out.append(Token{range.first, range.second - range.first, TokenClass(k)});
            break;
        }
    }
    return out;
}

QString className(TokenClass kind)
{
    // In the order of TokenClass. The names also serve as group names in the expression, so they
    // must stay valid there.
    static const char* names[] = {"comment", "string", "keyword", "number", "type", "tag", "call"};
    return QString::fromLatin1(names[int(kind)]);
}

}  // namespace CodeSyntaxTokenizer
