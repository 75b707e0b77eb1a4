#pragma once

#include "platform/Keychain.h"

#include <QCoroTask>
#include <chrono>

// Keychain calls made on the keychain's own thread and awaited, so that a
// keyring waiting for its unlock prompt never holds the caller's thread. The
// calls run one at a time, in the order they were made; a KeychainFailure is
// rethrown to the awaiting caller.
namespace keychainthread {

QCoro::Task<std::optional<QByteArray>> read(Keychain& keychain, QString service, QString account);
// Keychain::peek: never shows an unlock prompt.
QCoro::Task<std::optional<QByteArray>> peek(Keychain& keychain, QString service, QString account);
QCoro::Task<> write(Keychain& keychain, QString service, QString account, QByteArray secret);
QCoro::Task<> remove(Keychain& keychain, QString service, QString account);

// Waits up to limit for the calls under way; false when one still runs (a
// keyring waiting for its unlock prompt). For the process's last moments.
bool finish(std::chrono::milliseconds limit);

// How long the program's end waits for a call under way.
inline constexpr std::chrono::seconds exitLimit{2};
// The program's last step after its event loop: returns once no call runs
// (within exitLimit); otherwise, as a call still waits inside the secret
// service library, ends the process at once with code, without the
// libraries' teardown under that thread.
void settleOrExit(int code);

}  // namespace keychainthread
