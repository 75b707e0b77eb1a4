// The shell command policy: a recursive removal of the root, the home folder
// or the parent always asks first and is never a safe read-only diagnostic,
// wherever its flags stand and whatever command comes before it.
#include "FuzzInput.h"

#include "shell/AgentShell.h"

#include <QStringList>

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
    return 0;
}
