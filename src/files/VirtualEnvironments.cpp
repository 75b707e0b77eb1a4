/*
 * Finds the virtual environment around a path by climbing its parent folders in a landing-rule
 * view, and words the reason given for it.
 */
#include "files/VirtualEnvironments.h"

#include "base/RawName.h"

#include <QFile>

namespace virtualenvironments {

bool laidOut(const landingrule::View& view, const QByteArray& folder)
{
    return !folder.isEmpty() && view.entry(folder + "/pyvenv.cfg", false).kind == landingrule::Entry::Kind::file;
}

std::optional<QByteArray> around(const landingrule::View& view, const QByteArray& relative)
{
    // "a/venv/lib/x" tries a/venv/lib, a/venv, then a. Stopping at 0 keeps -1, which means the
    // end, out of lastIndexOf.
    for (qsizetype slash = relative.lastIndexOf('/'); slash > 0; slash = relative.lastIndexOf('/', slash - 1)) {
        const QByteArray folder = relative.left(slash);
        if (laidOut(view, folder))
            return folder;
    }
    return std::nullopt;
}

QString reason(const QByteArray& folder)
{
    return QStringLiteral("位于 Python 虚拟环境 ") + rawname::decoded(folder) +
           QStringLiteral(" 中，该环境的 python 与 pip 每次启动都会运行其中的内容");
}

}  // namespace virtualenvironments
