#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The file of settings corepack reads beside a project's package.json
// (".corepack.env"), in the folder yarn, pnpm or npm is started in through it
// or any above. Some of its settings decide which package manager's code
// corepack runs: COREPACK_HOME the folder it runs them from (one the folder
// holds runs what lies there, offline), and the registry, the integrity keys
// and the switch for plain addresses where it takes them from.
namespace corepackenvfiles {

// Larger than such files are.
inline constexpr qsizetype kMaxSize = 64 * 1024;

// Whether name is such a file's.
bool named(QByteArrayView name);

// Why text, the whole of such a file (nullopt when not known), may not land without a card: the variables
// corepack takes from it, as the user's node (corepack's own parser) reads them, name one of those settings;
// node could not read it or did not answer; the text is not known or larger than kMaxSize. nullopt when it
// sets none of them, when the user has no corepack, or when the user's node reads no such file. Waits for
// node (a few seconds at most): off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text);

// Why a link, or a file that could not be read, may not land under such a name.
QString uncheckedReason();

}  // namespace corepackenvfiles
