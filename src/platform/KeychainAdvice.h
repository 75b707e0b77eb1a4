#pragma once

#include <QString>

// What a keychain failure means on this desktop and what the user can do
// about it, as one sentence that follows the app's own "cannot" sentence.
namespace keychainadvice {

// For a KeychainFailure status (keychainstatus); any other code reads as a
// refusal of the keyring.
QString of(int status);

}  // namespace keychainadvice
