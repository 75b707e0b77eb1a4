#pragma once

#include "mcp/MCPFunction.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class MCPClient;

// The paged tools/list of one session, under the client's limits.
namespace MCPToolListing {

struct Listing {
    // The usable tools, in the server's order.
    QList<MCPFunction> tools;
    // How the first tools left out were named (the name, or the place when
    // there is none), as many as the note names.
    QStringList skipped;
    // How many were left out in all.
    qsizetype skippedCount = 0;
    // The listing went past the client's bound and was cut there.
    bool cut = false;

    // What the user reads of what was left out; nullopt when nothing was.
    std::optional<QString> note() const;
};

// validate runs before each page and throws to stop the listing. A tool that
// is not valid (no name, a name too long or given twice, a schema that is no
// object) is left out and named; past 512 tools or 2 MiB of schemas the
// tools within the bound are kept and the rest left out.
QCoro::Task<Listing> fetch(MCPClient& client, std::function<void()> validate);

}  // namespace MCPToolListing
