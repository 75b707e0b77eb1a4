#pragma once

#include "engines/EngineLocations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace enginelogin {

// The terminal that runs log-in scripts: "<terminal> -e <script>".
inline const QString kTerminal = QStringLiteral("/usr/bin/x-terminal-emulator");

// The text wrapped in single quotes for sh, each inner quote as '\''.
QString quoted(const QString& text);
// The self-deleting script that runs the engine's log-in command from program.
QByteArray script(OfficialCLIEngine engine, const QString& program, const QStringList& searchPaths);
// Writes the script to a fresh file in the temporary folder (0700, never over an
// existing file) and opens it in the terminal; returns once the terminal has
// started. Throws WorkspaceError "请先安装 <name>。" without a program, FileError
// for the file, WorkspaceError when the terminal does not start (the script is
// then deleted).
void login(const EngineLocations& locations, OfficialCLIEngine engine, const QString& terminal = kTerminal);

}  // namespace enginelogin
