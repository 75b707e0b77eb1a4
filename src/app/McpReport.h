#pragma once

#include <QString>

class UserDefaults;

// The text --check-mcp prints. Without configured servers it is the
// registry's empty report; the live check of configured servers arrives with
// the MCP client.
QString mcpConnectionReport(const UserDefaults& defaults);
