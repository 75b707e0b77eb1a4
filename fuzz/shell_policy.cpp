// The shell command policy: a recursive removal of the root, the home folder
// or the parent always asks first and is never a safe read-only diagnostic,
// wherever its flags stand and whatever command comes before it. And the run
// plan: what skips the card in the scoped mode runs confined, nothing skips
// it there without confinement, and what a card or the full access lets
// through runs as it is.
#include "FuzzInput.h"

#include "shell/AgentShell.h"
#include "shell/ShellToolCall.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Operands that name the root, its contents, the home folder or the parent.
const QStringList& destructiveTargets()
{
    static const QStringList targets{
        QStringLiteral("/"),       QStringLiteral("/*"),      QStringLiteral("~"),        QStringLiteral("~/"),
        QStringLiteral("~/*"),     QStringLiteral("$HOME"),   QStringLiteral("$HOME/"),   QStringLiteral("$HOME/*"),
        QStringLiteral("${HOME}"), QStringLiteral(".."),      QStringLiteral("../"),      QStringLiteral("../*"),
        QStringLiteral("\"/\""),   QStringLiteral("'/'"),     QStringLiteral("\"$HOME\""), QStringLiteral("'~'"),
        QStringLiteral("\"..\""),  QStringLiteral("\"/*\""),
    };
    return targets;
}

const QStringList& recursiveFlags()
{
    static const QStringList flags{QStringLiteral("-r"),  QStringLiteral("-R"),   QStringLiteral("-rf"),
                                   QStringLiteral("-fr"), QStringLiteral("-Rf"),  QStringLiteral("-fR"),
                                   QStringLiteral("-rv"), QStringLiteral("-vrf"), QStringLiteral("--recursive")};
    return flags;
}

const QStringList& otherWords()
{
    static const QStringList words{QStringLiteral("-f"),      QStringLiteral("-v"),     QStringLiteral("-i"),
                                   QStringLiteral("--force"), QStringLiteral("--"),     QStringLiteral("build"),
                                   QStringLiteral("./tmp"),   QStringLiteral("a b"),    QStringLiteral("/tmp/x"),
                                   QStringLiteral("--no-preserve-root"), QStringLiteral("*"), QStringLiteral("~user")};
    return words;
}

const QStringList& separators()
{
    static const QStringList list{QStringLiteral("; "), QStringLiteral(" && "), QStringLiteral(" || "),
                                  QStringLiteral(" | "), QStringLiteral("\n"),  QStringLiteral(";"),
                                  QStringLiteral(" & ")};
    return list;
}

// Commands the scoped mode may take without a card, and near misses.
const QStringList& diagnostics()
{
    static const QStringList list{
        QStringLiteral("ls"),          QStringLiteral("ls -la src"),      QStringLiteral("cat README.md"),
        QStringLiteral("git status"),  QStringLiteral("git diff"),        QStringLiteral("git log"),
        QStringLiteral("npm test"),    QStringLiteral("pytest"),          QStringLiteral("python3 -m unittest"),
        QStringLiteral("python3 -m unittest discover -s tests"),          QStringLiteral("grep -rn x ."),
        QStringLiteral("cargo test"),  QStringLiteral("go test ./..."),   QStringLiteral("pwd"),
        QStringLiteral("cat link/x"),  QStringLiteral("git push -f"),     QStringLiteral("touch x"),
    };
    return list;
}

// A small project folder the plans are made in: a source, a tests folder and a link out of it.
const QString& projectFolder()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = QDir(dir.path()).canonicalPath();
        QDir().mkpath(path + QStringLiteral("/src"));
        QDir().mkpath(path + QStringLiteral("/tests"));
        QFile readme(path + QStringLiteral("/README.md"));
        if (readme.open(QIODevice::WriteOnly))
            readme.write("x\n");
        QFile::link(QStringLiteral("/etc"), path + QStringLiteral("/link"));
        return path;
    }();
    return root;
}

QString pick(const QStringList& list, std::uint8_t byte)
{
    return list[byte % list.size()];
}

// A text of the input without the characters that end a shell command.
QString plainText(FuzzInput& input, std::size_t length)
{
    QString text = QString::fromUtf8(input.take(length));
    for (QChar& c : text) {
        if (c == u';' || c == u'&' || c == u'|' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t shape = input.byte();
    // The run plan's own choices come first, so every input makes one.
    const std::uint8_t planShape = input.byte();
    const std::uint8_t diagnostic = input.byte();

    // Anything first, then a separator, then the removal.
    QString command;
    if (shape & 1)
        command += plainText(input, input.byte() % 24) + pick(separators(), input.byte());
    QStringList words{QStringLiteral("rm")};
    const int extra = input.byte() % 5;
    bool recursive = false;
    bool target = false;
    for (int i = 0; i < extra + 2; ++i) {
        const std::uint8_t choice = input.byte();
        switch (choice % 3) {
        case 0:
            words.append(pick(recursiveFlags(), input.byte()));
            recursive = true;
            break;
        case 1:
            words.append(pick(destructiveTargets(), input.byte()));
            target = true;
            break;
        default:
            words.append(pick(otherWords(), input.byte()));
            break;
        }
    }
    const QString gap = (shape & 2) ? QStringLiteral("\t") : QStringLiteral(" ");
    command += words.join((shape & 4) ? gap + gap : gap);
    if (shape & 8)
        command += pick(separators(), input.byte()) + plainText(input, input.left());

    // What the policy says about any command must not depend on it being
    // built this way; only the destructive ones have a required answer.
    const AgentShell::Confirmation confirmation = AgentShell::requiresExplicitConfirmation(command);
    const bool safe = AgentShell::isSafeReadOnlyDiagnostic(command, std::nullopt);
    if (recursive && target) {
        FUZZ_CHECK(confirmation.needed);
        FUZZ_CHECK(!safe);
    }
    (void)AgentShell::requiresExplicitConfirmation(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    // The run plan of the removal, or of a diagnostic with what the input has left after it.
    QString candidate = command;
    if (planShape & 1) {
        candidate = pick(diagnostics(), diagnostic);
        if (planShape & 2)
            candidate += QLatin1Char(' ') + plainText(input, input.byte() % 16);
    }
    static const Access modes[] = {Access::ask, Access::scoped, Access::full};
    const Access mode = modes[(planShape >> 2) % 3];
    const bool confinable = planShape & 16;
    const bool background = planShape & 32;
    const QString& folder = projectFolder();
    const QString runFolder = (planShape & 64) ? folder + QStringLiteral("/src") : folder;
    AgentShell::ShellPlan plan;
    try {
        plan = AgentShell::planFor(candidate, background, runFolder, mode, {folder}, confinable);
    } catch (...) {
        return 0;
    }
    FUZZ_CHECK(plan.confined == (mode == Access::scoped && !plan.approval));
    if (mode == Access::scoped && !confinable)
        FUZZ_CHECK(plan.approval.has_value());
    if (mode == Access::ask)
        FUZZ_CHECK(plan.approval.has_value());
    if (background && mode != Access::full)
        FUZZ_CHECK(plan.approval.has_value());
    if (AgentShell::requiresExplicitConfirmation(candidate).needed)
        FUZZ_CHECK(plan.approval && plan.approval->explicitChoice);
    // Card-less only when the policy vouches for the command in that folder.
    if (!plan.approval && mode == Access::scoped)
        FUZZ_CHECK(AgentShell::isSafeReadOnlyDiagnostic(candidate, runFolder));
    return 0;
}
