#pragma once

class MCPTools;

namespace pluginhooks {

// Gives the registry the drive account, the Chrome bridge and the browser
// sign-in that connecting the catalog plugins needs.
void install(MCPTools& tools);

}  // namespace pluginhooks
