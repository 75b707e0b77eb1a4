#pragma once

#include "files/LandingRule.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A PATH entry that is no absolute folder (".", an empty one, "bin",
// "node_modules/.bin") names a folder relative to wherever the shell stands:
// an executable that lands in such a folder is what the shell runs there by
// its name, in place of the command of that name it would find further on.
class ShadowedCommands {
public:
    // The app's own PATH and those the user's shells build (platform/ShellPath;
    // await shellpath::ready() first).
    static ShadowedCommands current();
    // Of the PATHs given, each its entries in order.
    static ShadowedCommands of(const QList<QStringList>& paths);

    bool isEmpty() const { return m_names.isEmpty(); }

    // Why an executable named name in the folder at the absolute path folder
    // would be run by a PATH in place of a command found further on; nullopt
    // when none would. A folder a tool keeps for itself (toolsOwn) is taken
    // only by an entry that names it, not by one naming wherever the shell
    // stands: no one stands there to type a command.
    std::optional<QString> reason(const QByteArray& folder, const QByteArray& name, bool toolsOwn = false) const;

    // Whether the folder (relative to the top of view) is one a tool keeps
    // for itself: below a node_modules folder, or a virtual environment's bin
    // (its pyvenv.cfg beside it, which Python reads).
    static bool toolsOwn(const landingrule::View& view, const QByteArray& folder);

private:
    struct Relative {
        QString written;
        QList<QByteArray> tail;                 // the folder's last names that the entry fixes
        QHash<QByteArray, QByteArray> commands;  // name, the program it would be taken for
    };
    QList<Relative> m_relative;
    QSet<QByteArray> m_names;
};
