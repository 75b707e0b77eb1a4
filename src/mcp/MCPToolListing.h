#pragma once

#include "mcp/MCPFunction.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class MCPClient;

// The paged tools/list of one session, under the client's limits.
namespace MCPToolListing {

// validate runs before each page and throws to stop the listing.
QCoro::Task<QList<MCPFunction>> fetch(MCPClient& client, std::function<void()> validate);

}  // namespace MCPToolListing
