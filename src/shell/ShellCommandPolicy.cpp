/*
 * Judges the text of shell commands in two ways, without running them.
 * requiresExplicitConfirmation looks for patterns of risky actions and gives the reason of the
 * first match. isSafeReadOnlyDiagnostic accepts a narrow list of read-only, version, build and
 * test forms and, when a folder is given, holds their path operands within it. It consults the
 * same risk patterns, so a command that matches one of them is never accepted as a diagnostic.
 * Whatever fits no listed form is refused.
 */
#include "shell/AgentShell.h"

#include "base/IcuRegex.h"
#include "base/SensitivePath.h"
#include "base/Text.h"
#include "files/LocalFilePaths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <array>

namespace AgentShell {

namespace {

struct Rule {
    IcuRegex pattern;
    QString reason;
};

// A recursive forced removal whose target is the root, its contents, the home
// folder or the parent: flags may be split or long and stand anywhere among the
// operands of the same command; "/*" is the form that gets past --preserve-root.
const char* const kDestructiveRemoval =
    R"((?:rm\s+-[a-zA-Z]*r[a-zA-Z]*f?\s+(/|~|\$HOME|\.\.)(\s|$)))"
    R"(|(?:(?<![\w.-])rm\s+)"
    R"((?=(?:[^;&|\n]*?\s)?(?:-[a-z]*r[a-z]*|--recursive)(?=[\s;&|)]|$)))"
    R"((?:[^;&|\n]*?\s)?["']?(?:/|~|\$HOME|\$\{HOME\}|\.\.)/?\*?["']?(?=[\s;&|)]|$)))";

// Order decides which reason is shown, because the first match is reported: "sudo rm -rf /" gives
// the sudo reason, not the one for removal. The group in front of sudo and ssh wants the start of
// the text, a separator or white space, so "pseudo x" does not match.
const std::array<Rule, 6>& rules()
{
    static const std::array<Rule, 6> list{
        Rule{IcuRegex(QStringLiteral(R"((^|[;&|\s])sudo\s+)"), IcuRegex::CaseInsensitive), QStringLiteral("请求管理员权限 (sudo)")},
        Rule{IcuRegex(QString::fromLatin1(kDestructiveRemoval), IcuRegex::CaseInsensitive), QStringLiteral("高风险删除目录")},
        Rule{IcuRegex(QStringLiteral(R"(\b(mkfs|diskutil\s+erase|dd\s+if=))"), IcuRegex::CaseInsensitive), QStringLiteral("高风险磁盘操作")},
        Rule{IcuRegex(QStringLiteral(R"(git\s+(push\s+.*--force|push\s+-f\b|reset\s+--hard|clean\s+-[a-zA-Z]*f))"), IcuRegex::CaseInsensitive),
             QStringLiteral("不可逆 Git 历史或工作区清理")},
        Rule{IcuRegex(QStringLiteral(R"(\b(vercel\b.*--prod|wrangler\s+deploy|netlify\s+deploy\b.*--prod|flyctl\s+deploy|fly\s+deploy|railway\s+up|npm\s+publish|cargo\s+publish|twine\s+upload))"),
                      IcuRegex::CaseInsensitive),
             QStringLiteral("发布或部署到线上环境")},
        Rule{IcuRegex(QStringLiteral(R"((^|[;&|\s])(ssh|scp|rsync)\s+)"), IcuRegex::CaseInsensitive), QStringLiteral("连接远程服务器")},
    };
    return list;
}

// Leaves out quotes, "$", "*", "~", "|", ";", "&", redirections, backslashes and parentheses. A
// command that passes therefore has nothing for a shell to expand, chain or redirect, and
// splitting it at spaces gives the words the program will receive.
const IcuRegex& plainCommand()
{
    static const IcuRegex pattern(QStringLiteral(R"(^[\p{L}\p{N}._ /:@+-]+$)"));
    return pattern;
}

// This form needs its own pattern because the value of -p contains quotes and an asterisk, which
// plainCommand refuses. It covers the whole text with the options in a fixed order: "python3 -m
// unittest discover -s tests -v" matches, while "-s src" does not.
const IcuRegex& unitTestDiscovery()
{
    static const IcuRegex pattern(QStringLiteral(
        R"(\Apython3 -m unittest(?: -v)? discover(?: -s (?:tests|\.))?(?: -t \.)?(?: -p (?:'test\*\.py'|"test\*\.py"|'\*_test\.py'|"\*_test\.py"))?(?: -v)?\z)"));
    return pattern;
}

// Compared with the whole trimmed command, so "git status" passes while "git status -s" does not.
const QSet<QString>& fixedCommands()
{
    static const QSet<QString> set{
        QStringLiteral("pwd"), QStringLiteral("uname"), QStringLiteral("sw_vers"), QStringLiteral("git status"), QStringLiteral("git diff"),
        QStringLiteral("git log"), QStringLiteral("git branch"), QStringLiteral("git remote -v"), QStringLiteral("git rev-parse"),
        QStringLiteral("python3 -V"), QStringLiteral("vercel whoami"), QStringLiteral("npx vercel whoami"), QStringLiteral("wrangler whoami"),
        QStringLiteral("npx wrangler whoami"), QStringLiteral("gh auth status"), QStringLiteral("netlify status"), QStringLiteral("swift test"),
        QStringLiteral("swift build"), QStringLiteral("npm test"), QStringLiteral("pnpm test"), QStringLiteral("yarn test"),
        QStringLiteral("bun test"), QStringLiteral("pytest"), QStringLiteral("python3 -m unittest"), QStringLiteral("cargo test"),
        QStringLiteral("go test"), QStringLiteral("go test ./..."),
    };
    return set;
}

const QSet<QString>& versionPrograms()
{
    static const QSet<QString> set{QStringLiteral("node"), QStringLiteral("npm"), QStringLiteral("pnpm"), QStringLiteral("yarn"),
                                   QStringLiteral("bun"), QStringLiteral("python3"), QStringLiteral("swift"), QStringLiteral("cargo"),
                                   QStringLiteral("vercel"), QStringLiteral("gh")};
    return set;
}

// Read-only programs and the option words each accepts as they stand.
const QHash<QString, QSet<QString>>& readOnlyPrograms()
{
    // Options are compared as whole words, so "ls -la" passes and "ls -lah" is refused. An option
    // that makes a program write or run something must stay out of this table; find, for instance,
    // has neither -exec nor -delete.
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("cat"), {QStringLiteral("-n")}},
        {QStringLiteral("head"), {QStringLiteral("-n")}},
        {QStringLiteral("tail"), {QStringLiteral("-n")}},
        {QStringLiteral("wc"), {QStringLiteral("-c"), QStringLiteral("-l"), QStringLiteral("-w")}},
        {QStringLiteral("stat"), {}},
        {QStringLiteral("file"), {QStringLiteral("-b")}},
        {QStringLiteral("find"),
         {QStringLiteral("-name"), QStringLiteral("-iname"), QStringLiteral("-type"), QStringLiteral("-maxdepth"), QStringLiteral("-print")}},
        {QStringLiteral("grep"),
         {QStringLiteral("-i"), QStringLiteral("-n"), QStringLiteral("-in"), QStringLiteral("-r"), QStringLiteral("-rn"), QStringLiteral("-l"),
          QStringLiteral("-F")}},
        {QStringLiteral("rg"), {QStringLiteral("-n"), QStringLiteral("-i"), QStringLiteral("-l"), QStringLiteral("-F"), QStringLiteral("--files")}},
        {QStringLiteral("du"), {QStringLiteral("-h"), QStringLiteral("-s"), QStringLiteral("-sh")}},
        {QStringLiteral("df"), {QStringLiteral("-h")}},
        {QStringLiteral("ps"), {QStringLiteral("-p"), QStringLiteral("-ef"), QStringLiteral("aux")}},
        {QStringLiteral("which"), {}},
        {QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("-a"), QStringLiteral("-la"), QStringLiteral("-al"), QStringLiteral("-lh")}},
        {QStringLiteral("lsof"), {QStringLiteral("-i"), QStringLiteral("-nP")}},
    };
    return table;
}

// Entries looked at under one searched tree before the search is judged too big to vouch for.
constexpr int kTreeEntryLimit = 20000;

bool matchesAnyRule(const QString& command)
{
    const QString trimmed = text::trimmed(command);
    for (const auto& rule : rules()) {
        if (rule.pattern.contains(trimmed))
            return true;
    }
    return false;
}

// The characters that ICU takes as line ends: line feed to carriage return, next line, and the
// line and paragraph separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Takes off nothing but spaces and tabs, so a line break at either end stays in the text and gets
// the command refused.
QString trimSpacesAndTabs(const QString& command)
{
    qsizetype begin = 0;
    qsizetype end = command.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(command.at(begin)))
        ++begin;
    while (end > begin && blank(command.at(end - 1)))
        --end;
    return command.mid(begin, end - begin);
}

// Turns an exception into an empty result, so the checks below can answer false for a path that
// does not resolve instead of throwing.
std::optional<QString> resolvedOrNone(const QString& path)
{
    try {
        return LocalFiles::resolved(path);
    } catch (...) {
        return std::nullopt;
    }
}

// Expects a token that begins with "-" and skips that character: -20 from "head -20" passes, -n5
// does not.
bool isNumericOption(const QString& token)
{
    for (qsizetype i = 1; i < token.size(); ++i) {
        if (!token.at(i).isDigit())
            return false;
    }
    return true;
}

// Whether nothing below tree (itself already judged) names credentials. Links
// are not followed, as a recursive grep or rg does not follow them.
bool treeHoldsNoCredentials(const QString& tree)
{
    const QFileInfo info(tree);
    // A file has nothing below it and a link is not walked, so both pass here.
    if (!info.isDir() || info.isSymLink())
        return true;
    // Hidden brings in names that start with a dot, which the iterator would otherwise leave out,
    // so a file such as .env is judged too.
    QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int seen = 0;
    // Cuts each path down to the part below the tree: for /a/b the prefix is 5, and /a/b/c/d is
    // judged as c/d. The root folder already ends in its slash and needs no extra one.
    const qsizetype prefix = tree.endsWith(QLatin1Char('/')) ? tree.size() : tree.size() + 1;
    while (it.hasNext()) {
        const QString path = it.next();
        // Entry 20001 ends the walk with the same answer as a credential found.
        if (++seen > kTreeEntryLimit)
            return false;
        if (sensitivepath::isSensitive(path.mid(prefix)))
            return false;
    }
    return true;
}

// A grep -r or rg reads every file under its path operands (the folder itself
// when none is given): it is read-only only when none of them is a credential.
bool recursiveSearchIsClean(const QString& program, const QStringList& operands, const QStringList& options,
                            const std::optional<QString>& root)
{
    // rg searches recursively by default. For grep, -r and -rn are the recursive spellings that
    // the options table lets through, so a new one there has to be added here as well.
    const bool recursive = program == u"rg" || options.contains(QStringLiteral("-r")) || options.contains(QStringLiteral("-rn"));
    if (!recursive)
        return true;
    // Without a folder there is no telling which files the search would read.
    if (!root)
        return false;
    // The first operand is the pattern, except for rg --files, which takes only paths.
    const bool patternFirst = !(program == u"rg" && options.contains(QStringLiteral("--files")));
    // "grep -r key src" has the operands key and src, so src is walked; "rg key" leaves no path,
    // so the whole folder is walked.
    QStringList trees = patternFirst ? operands.mid(1) : operands;
    if (trees.isEmpty())
        return treeHoldsNoCredentials(*root);
    for (const QString& tree : trees) {
        const auto resolved = resolvedOrNone(*root + QLatin1Char('/') + tree);
        if (!resolved || !treeHoldsNoCredentials(*resolved))
            return false;
    }
    return true;
}

}  // namespace

Confirmation requiresExplicitConfirmation(const QString& command)
{
    const QString trimmed = text::trimmed(command);
    for (const auto& rule : rules()) {
        if (rule.pattern.contains(trimmed))
            return {true, rule.reason};
    }
    return {false, QString()};
}

// An unknown option, or an operand that does not resolve inside the folder, gives false. Without a
// directory, operands are judged by their text alone and recursive searches are refused.
bool isSafeReadOnlyDiagnostic(const QString& command, const std::optional<QString>& directory)
{
    const QString trimmed = trimSpacesAndTabs(command);

    if (directory && unitTestDiscovery().contains(trimmed)) {
        const auto root = resolvedOrNone(*directory);
        if (!root)
            return false;
        // Test discovery imports and runs the code it finds, so a tests folder that resolves to a
        // place outside the root is refused.
        const auto tests = resolvedOrNone(*root + QStringLiteral("/tests"));
        if (!tests)
            return false;
        if (LocalFiles::hasPrefixComponents(*tests, *root))
            return !matchesAnyRule(command);
        return false;
    }

    if (matchesAnyRule(command))
        return false;
    if (!plainCommand().contains(trimmed))
        return false;
    // In ICU "$" also matches just before a line break that ends the text, so "pwd" followed by a
    // newline gets past the pattern and is stopped here.
    for (QChar c : trimmed) {
        if (isLineBreak(c))
            return false;
    }
    const QStringList tokens = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return false;
    if (fixedCommands().contains(trimmed))
        return true;
    if (versionPrograms().contains(tokens.first())) {
        // The remaining words are joined, so any extra argument fails the comparison. None of
        // these programs is in readOnlyPrograms, so one that fails here is refused by the lookup
        // below.
        const QString rest = tokens.mid(1).join(QLatin1Char(' '));
        // Python's -v is its verbose flag, which starts the interpreter; its
        // version flag is -V, a fixed command above.
        if (rest == u"--version" || (rest == u"-v" && tokens.first() != u"python3"))
            return true;
    }
    const auto program = readOnlyPrograms().constFind(tokens.first());
    if (program == readOnlyPrograms().cend())
        return false;

    std::optional<QString> root;
    if (directory)
        root = resolvedOrNone(*directory);
    QStringList operands;
    QStringList options;
    for (const QString& token : tokens.mid(1)) {
        if (token.startsWith(QLatin1Char('-'))) {
            if (!program->contains(token) && !isNumericOption(token))
                return false;
            options.append(token);
            continue;
        }
        // Refused by form, even when the path lies within the folder. A search pattern goes
        // through the same checks as a path, so "grep /api src" is refused too.
        if (token.startsWith(QLatin1Char('/')))
            return false;
        // Compared part by part: "a/../b" is refused, while a name such as "a..b" passes.
        if (token.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        if (sensitivepath::isSensitive(QLatin1Char('/') + token))
            return false;
        if (directory) {
            if (!root)
                return false;
            // Judged again after resolving, because a name that looks plain can resolve to a place
            // outside the folder or to a sensitive file.
            const auto operand = resolvedOrNone(*root + QLatin1Char('/') + token);
            if (!operand || !LocalFiles::hasPrefixComponents(*operand, *root) || sensitivepath::isSensitive(*operand))
                return false;
        }
        operands.append(token);
    }
    return recursiveSearchIsClean(tokens.first(), operands, options, root);
}

}  // namespace AgentShell
