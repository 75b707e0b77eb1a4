#pragma once

// Fills the library page's Drive slot with the Drive pane over the app's
// account, and gives the account its browser sign-in.
namespace drivepanemodule {
void install();
}
