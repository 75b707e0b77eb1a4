/*
 * Looks up three settings programs, ranks them by what the environment's variables mention and
 * returns the first one found. A program that isn't installed stays in the ranking with an empty
 * path and is passed over at the end. The chosen program is started detached, so it doesn't end
 * with this process.
 */
#include "platform/KeyboardSettings.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace keyboardsettings {

namespace {

QString executable(const QString& name, const QProcessEnvironment& environment)
{
    const QStringList folders = environment.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return QStandardPaths::findExecutable(name, folders);
}

// Looks for the word anywhere in the value, so "@im=fcitx" and "ubuntu:GNOME" both match; an unset
// variable reads as empty and matches nothing.
bool mentions(const QProcessEnvironment& environment, const QStringList& keys, const QString& word)
{
    for (const QString& key : keys)
        if (environment.value(key).contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

std::optional<Program> find(const QProcessEnvironment& environment)
{
    const QStringList inputKeys{QStringLiteral("QT_IM_MODULE"), QStringLiteral("GTK_IM_MODULE"),
                                QStringLiteral("XMODIFIERS")};
    const Program fcitx{executable(QStringLiteral("fcitx5-configtool"), environment), {}};
    const Program ibus{executable(QStringLiteral("ibus-setup"), environment), {}};
    const Program gnome{executable(QStringLiteral("gnome-control-center"), environment), {QStringLiteral("keyboard")}};
    QList<Program> order;
    if (mentions(environment, inputKeys, QStringLiteral("fcitx")))
        order.append(fcitx);
    if (mentions(environment, inputKeys, QStringLiteral("ibus")))
        order.append(ibus);
    if (mentions(environment, {QStringLiteral("XDG_CURRENT_DESKTOP")}, QStringLiteral("gnome")))
        order.append(gnome);
    // The repeats do no harm, as the first installed entry wins. With ibus set under GNOME the
    // order is ibus, gnome, fcitx, ibus, gnome.
    order.append({fcitx, ibus, gnome});
    for (const Program& program : std::as_const(order))
        if (!program.path.isEmpty())
            return program;
    return std::nullopt;
}

bool open(const Program& program)
{
    return QProcess::startDetached(program.path, program.arguments);
}

}  // namespace keyboardsettings
