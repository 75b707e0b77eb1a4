/*
 * Prints the connection report of the MCP tools, turning a failure into its description so that
 * the exit status stays 0. check does the work as a coroutine; runCheck hands it the app's
 * settings and keychain and blocks until it ends.
 */
#include "mcp/MCPConnectionReport.h"

#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <memory>

namespace MCPConnectionReport {

QCoro::Task<int> check(QTextStream& out, UserDefaults& defaults, Keychain& keychain)
{
    MCPTools tools(defaults, keychain);
    QString text;
    try {
        text = co_await tools.connectionReport();
    } catch (...) {
        text = async::describe(std::current_exception());
    }
    out << text << '\n';
    out.flush();
    co_return 0;
}

int runCheck(QTextStream& out)
{
    std::unique_ptr<QCoreApplication> app;
    // QCoreApplication keeps using argc and argv after its constructor, so they must outlive it.
    static int argc = 1;
    static char name[] = "Tamsel";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    try {
        return async::runBlocking(check(out, UserDefaults::standard(), SecretServiceKeychain::shared()));
    } catch (...) {
        out << async::describe(std::current_exception()) << '\n';
        out.flush();
        return 0;
    }
}

}  // namespace MCPConnectionReport
