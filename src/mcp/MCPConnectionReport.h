#pragma once

#include <QCoroTask>
#include <QTextStream>

class Keychain;
class UserDefaults;

// The command-line connection report (Tamsel --check-mcp).
namespace MCPConnectionReport {

// Builds the registry from defaults, awaits its connection report and writes
// the text (or the failure's description) and a line break to out. Returns
// the exit status: always 0.
QCoro::Task<int> check(QTextStream& out, UserDefaults& defaults, Keychain& keychain);

// The same over the app's standard settings and the Secret Service, run to
// its end on the calling thread; creates a QCoreApplication when none exists.
int runCheck(QTextStream& out);

}  // namespace MCPConnectionReport
