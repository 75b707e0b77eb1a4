#include "projects/git/RepositoryGuards.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "platform/AppPaths.h"
#include "projects/git/IncludedConfiguration.h"
#include "projects/git/ProjectGit.h"
#include "projects/git/RepositoryLayout.h"
#include "projects/git/ResolvedPath.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace repositoryguards {

namespace {

using landingrule::Guard;

// The keys whose values git runs as a command line, as a listing spells them (section and variable in lower
// case): without a subsection, and with any subsection.
bool runsProgram(const QString& section, bool subsection, const QString& variable)
{
    if (section == u"pager")
        return true;
    if (!subsection) {
        static const QStringList plain{QStringLiteral("core.fsmonitor"), QStringLiteral("core.sshcommand"),
                                       QStringLiteral("core.pager"),     QStringLiteral("core.editor"),
                                       QStringLiteral("core.askpass"),   QStringLiteral("sequence.editor"),
                                       QStringLiteral("gpg.program"),    QStringLiteral("credential.helper"),
                                       QStringLiteral("diff.external")};
        return plain.contains(section + u'.' + variable);
    }
    static const QStringList named{QStringLiteral("filter.clean"),  QStringLiteral("filter.smudge"),
                                   QStringLiteral("filter.process"), QStringLiteral("diff.command"),
                                   QStringLiteral("diff.textconv"), QStringLiteral("merge.driver"),
                                   QStringLiteral("gpg.program"),   QStringLiteral("credential.helper")};
    return named.contains(section + u'.' + variable);
}

bool isBoolean(const QString& value)
{
    static const QStringList words{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("yes"), QStringLiteral("no"),
                                   QStringLiteral("on"),   QStringLiteral("off"),   QStringLiteral("1"),   QStringLiteral("0")};
    return value.isEmpty() || words.contains(value.toLower());
}

struct Word {
    QString text;
    bool command = false;  // names the command
};

// The words of a command line as the shell splits them: at blanks and operators outside quotes, quotes and
// escapes taken away.
QList<Word> split(QString value)
{
    if (value.startsWith(u'!'))
        value.remove(0, 1);
    QList<Word> out;
    QString word;
    bool command = true;  // the next word names the command
    bool quoted = false;
    const auto flush = [&] {
        if (word.isEmpty() && !quoted)
            return;
        out.append({word, command});
        command = false;
        quoted = false;
        word.clear();
    };
    QChar quote;
    bool escaped = false;
    for (const QChar c : std::as_const(value)) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == u'\\' && quote != u'\'') {
            escaped = true;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            quoted = true;
        } else if (c.isSpace()) {
            flush();
        } else if (QStringView(u";|&()<>`{}").contains(c)) {
            flush();
            command = true;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// The words of a command line that may name a file: an option's value after its "="; none the shell would
// expand first, nor a command's name without a slash, which is looked for on PATH.
QStringList words(const QString& value)
{
    QStringList out;
    for (Word word : split(value)) {
        if (word.text.startsWith(u'-'))
            word.text = word.text.contains(u'=') ? word.text.section(u'=', 1) : QString();
        if (!word.text.isEmpty() && !word.text.contains(u'$') && !(word.command && !word.text.contains(u'/')))
            out.append(word.text);
    }
    return out;
}

// The folders a command line has Python import from first, as written: the folder it runs in for a module
// run by name, code given with -c or read from its input; a script's folder; none with -I or -P. Python is
// a command named python or pypy (with a version), run directly or through env.
QStringList importFolders(const QString& value)
{
    static const QRegularExpression python(QStringLiteral("^(python|pypy)[0-9.]*$"));
    const QList<Word> line = split(value);
    QStringList out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!line[i].command)
            continue;
        qsizetype at = i;
        if (line[at].text.section(u'/', -1) == u"env") {
            while (at + 1 < line.size() && !line[at + 1].command && (line[at + 1].text.startsWith(u'-') || line[at + 1].text.contains(u'=')))
                ++at;
            if (at + 1 >= line.size() || line[at + 1].command)
                continue;
            ++at;
        }
        if (!python.match(line[at].text.section(u'/', -1)).hasMatch())
            continue;
        QString folder = QStringLiteral(".");  // where it runs, unless a script is named
        bool safe = false;
        for (qsizetype k = at + 1; k < line.size() && !line[k].command; ++k) {
            const QString& word = line[k].text;
            if (word == u"-" || word == u"--" || !word.startsWith(u'-')) {
                if (word != u"-" && word != u"--")
                    folder = word.contains(u'/') ? word.section(u'/', 0, -2) : QStringLiteral(".");
                break;
            }
            if (word.startsWith(u"--")) {
                k += word == u"--check-hash-based-pycs" ? 1 : 0;
                continue;
            }
            // Short options, one word: c and m take the rest of the line, W and X a value.
            const qsizetype taking = word.indexOf(QRegularExpression(QStringLiteral("[cmWX]")), 1);
            safe = safe || word.left(taking < 0 ? word.size() : taking).contains(QRegularExpression(QStringLiteral("[IP]")));
            if (taking < 0)
                continue;
            if (word[taking] == u'c' || word[taking] == u'm')
                break;
            if (taking + 1 == word.size())
                ++k;
        }
        if (!safe && !folder.contains(u'$'))
            out.append(folder);
    }
    return out;
}

QString placed(const QString& value, const QString& base, const QString& home)
{
    if (value.startsWith(QStringLiteral("~/")))
        return home + value.mid(1);
    return value.startsWith(u'/') ? value : base + u'/' + value;
}

// The path through the links of its longest part that is there now, the rest as written.
QString physical(const QString& path)
{
    QString head = path;
    QString rest;
    for (;;) {
        if (const std::optional<QString> resolved = resolvedpath::of(head))
            return rest.isEmpty() ? *resolved : QDir::cleanPath(*resolved + u'/' + rest);
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash <= 0)
            return path;
        rest = rest.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + u'/' + rest;
        head = head.left(slash);
    }
}

struct Collected {
    QString folder;
    QList<Guard> guards;

    // path as written and as it leads now, when inside the folder; the top itself only when allowed.
    void add(const QString& path, const QString& reason, bool topAllowed, bool importable = false)
    {
        const QString written = QDir::cleanPath(path);
        for (const QString& one : {written, physical(written)}) {
            QString relative;
            if (one == folder)
                relative.clear();
            else if (one.startsWith(folder + u'/') || folder == u"/")
                relative = one.mid(folder == u"/" ? 1 : folder.size() + 1);
            else
                continue;
            if (relative.isEmpty() && !topAllowed)
                continue;
            const Guard guard{rawname::encoded(relative), reason, importable};
            if (!guards.contains(guard))
                guards.append(guard);
        }
    }
};

}  // namespace

QList<Guard> fromListing(const QString& entries, const QStringList& included, const QString& workTree,
                         const QString& gitDir, const QString& home, const QString& folder)
{
    Collected collected{folder, {}};
    for (const QString& file : included)
        collected.add(file, landingrule::includedReason(), true);
    const QList<QStringView> pieces = QStringView(entries).split(QChar(0));
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        // What the app's own command line sets is not the repository's.
        if (pieces[i] == u"command")
            continue;
        const QStringView entry = pieces[i + 1];
        const qsizetype newline = entry.indexOf(u'\n');
        if (newline <= 0)
            continue;
        const QString key = entry.left(newline).toString();
        const QString value = entry.mid(newline + 1).toString();
        const qsizetype firstDot = key.indexOf(u'.');
        const qsizetype lastDot = key.lastIndexOf(u'.');
        if (firstDot <= 0 || lastDot == key.size() - 1)
            continue;
        const QString section = key.left(firstDot);
        const QString variable = key.mid(lastDot + 1);
        const bool subsection = lastDot > firstDot;
        if (!subsection && section == u"core" && variable == u"hookspath") {
            // The last one is git's; every one counts, an earlier one may come back when a later file goes.
            if (!value.isEmpty())
                collected.add(placed(value, workTree, home), landingrule::hooksReason(), true);
            continue;
        }
        if (section == u"alias" ? !value.startsWith(u'!') : !runsProgram(section, subsection, variable))
            continue;
        // A helper's bare name is git's own credential-<name>; only a shell snippet or a path names a file.
        if (section == u"credential" && !value.startsWith(u'!') && !value.startsWith(u'/') && !value.startsWith(u'~'))
            continue;
        if (section == u"core" && variable == u"fsmonitor" && isBoolean(value))
            continue;
        for (const QString& word : words(value))
            collected.add(placed(word, workTree, home), landingrule::programReason(key), false);
        // Git runs the program at the work tree's top; what Python imports there comes before its own modules.
        for (const QString& folder : importFolders(value))
            collected.add(placed(folder, workTree, home), landingrule::importReason(key), true, true);
    }
    if (!gitDir.isEmpty())
        collected.add(gitDir + QStringLiteral("/hooks"), landingrule::hooksReason(), true);
    return collected.guards;
}

QCoro::Task<QList<Guard>> read(QString folder, QStringList nested, CancellationToken cancellation)
{
    QList<Guard> guards;
    QStringList places{folder};
    places += nested;
    for (const QString& place : std::as_const(places)) {
        try {
            // Listed at the work tree's top, so that git is shown all of it that an include may name. A
            // repository the app's git never runs on counts with the user's own configuration alone, listed
            // in an empty folder.
            std::optional<RepositoryLayout> found;
            std::optional<QTemporaryDir> empty;
            try {
                found = RepositoryLayout::find(place);
            } catch (const RepositoryOutside&) {
                empty.emplace();
                if (!empty->isValid())
                    throw;
            }
            const QString at = empty ? QDir(empty->path()).canonicalPath() : found ? found->top : place;
            const projectgit::Configuration configuration = co_await projectgit::configuration(at, cancellation);
            const std::optional<RepositoryLayout>& layout = configuration.layout;
            // What the user's git reads beyond the confined listing's view: includes through files outside it.
            QString entries = configuration.listing.entries;
            QStringList included = configuration.listing.included;
            const gitlisting::Parsed further = co_await includedconfiguration::beyond(configuration.listing, at, apppaths::home(), cancellation);
            entries += further.entries;
            for (const QString& file : further.included) {
                if (!included.contains(file))
                    included.append(file);
            }
            for (const Guard& guard : fromListing(entries, included,
                                                  layout ? layout->top : place, layout ? layout->gitDir : QString(),
                                                  apppaths::home(), folder)) {
                if (!guards.contains(guard))
                    guards.append(guard);
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            co_return QList<Guard>{{QByteArray(), landingrule::configurationUnreadReason(QString::fromUtf8(error.what()))}};
        }
    }
    co_return guards;
}

}  // namespace repositoryguards
