#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The configuration files yarn reads in a folder and in each folder above
// (".yarnrc", ".yarnrc.yml"). One naming a yarn-path has every yarn command
// run there, `yarn --version` and a listing too, hand itself over to that
// program.
namespace yarnconfigfiles {

// Larger than such files are.
inline constexpr qsizetype kMaxSize = 256 * 1024;

// Whether name is such a file's.
bool named(QByteArrayView name);

// Why text, the whole of such a file (nullopt when not known), may not land without a card: the user's yarn,
// asked for it alone with its own path switched off, takes a program from it to hand over to; yarn could not
// read it or did not answer; the text is not known or larger than kMaxSize. nullopt when it names none, or
// when the user has no yarn. Waits for yarn (a few seconds at most): off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text);

// Why a link, or a file that could not be read, may not land under such a name.
QString uncheckedReason();

}  // namespace yarnconfigfiles
