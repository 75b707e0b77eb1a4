#pragma once

// Status codes of KeychainFailure, in the numbering the app's messages show.
namespace keychainstatus {
constexpr int itemNotFound = -25300;
// No secret service answers (no session bus, no keyring daemon).
constexpr int notAvailable = -25291;
// The collection is locked and could not be unlocked.
constexpr int interactionNotAllowed = -25308;
constexpr int userCanceled = -128;
constexpr int authFailed = -25293;
}  // namespace keychainstatus
