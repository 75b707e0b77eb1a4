#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The files rustup reads, in a folder and in each folder above, for the
// toolchain whose cargo, rustc, rustfmt and the rest it runs there. One
// naming a toolchain by its path has rustup run that folder's programs for
// each of them, `cargo --version` and `cargo fmt` too.
namespace toolchainfiles {

// Larger than rustup's files are.
inline constexpr qsizetype kMaxSize = 64 * 1024;

// The whole of the regular file at path, read without following a link or waiting; nullopt past limit or
// unread. The landing rules read the files a tool would with it.
std::optional<QByteArray> regularText(const QString& path, qsizetype limit);

// The same of a file already open, taking fd over: read when regular, never waiting on a pipe.
std::optional<QByteArray> regularTextOf(int fd, qsizetype limit);

// The nearest folder at path or above it that stands (path itself when it is one).
QString existingFolder(const QString& path);

// The user's program of that name (rustup, cargo): on PATH as the app or the user's shells have it, else where
// rustup installs its programs; empty when there is none.
QString userProgram(const QString& name);

// Whether name is such a file's ("rust-toolchain", "rust-toolchain.toml").
bool named(QByteArrayView name);

// Why text, the whole of such a file called name (nullopt when not known), may not land without a card:
// the user's rustup, asked, takes a toolchain from a path, or fails otherwise than for a name it has not
// installed (a path it cannot use now may be made later); the text is not known or larger than kMaxSize;
// rustup did not answer for the file. nullopt when it names a toolchain by name, or when the user has no
// rustup. Waits for rustup (a few seconds at most): off the main thread.
std::optional<QString> refusal(const QByteArray& name, const std::optional<QByteArray>& text);

// Why a link or a file that could not be read may not land under such a name.
QString uncheckedReason();

}  // namespace toolchainfiles
