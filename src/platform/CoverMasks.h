#pragma once

#include "platform/CommandSandbox.h"

#include <QList>
#include <QString>
#include <QStringList>

// Many covered files in one folder of a toolchain (a test suite's keys) are
// covered by one mount instead of a bind each: the folder is seen through a
// read-only overlay whose top layer holds an empty file in the place of
// each of them. A bind costs about as much as the whole start of a run.
namespace covermasks {

// Folders holding at least this many covered files are masked.
inline constexpr qsizetype kAtLeast = 2;

struct Split {
    QList<commandsandbox::ScopedView::Mask> masks;
    QStringList files;  // still covered one by one
};

// Masks, made in root (a folder that does not exist yet, in a place of the
// caller's own, removed with it), for the folders holding at least kAtLeast of
// files (canonical paths) that neither lie in nor hold one of apart or root.
// Every other file, and those of a folder whose mask could not be made whole,
// stays in files.
Split make(const QStringList& files, const QStringList& apart, const QString& root);

}  // namespace covermasks
