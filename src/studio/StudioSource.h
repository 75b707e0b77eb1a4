#pragma once

#include "base/SourcePaths.h"
#include "trace/TurnChangedFiles.h"

#include <QList>
#include <QString>

// The text guards for project text on its way to a model, beside the masking
// (base/CredentialMask) and the byte limit (base/MarkedLimit).
namespace StudioSource {

// Whether a project path may be shown or sent (the one rule in base/).
using sourcepaths::allowed;

// A unified diff of two texts: hunks with three rows of context and no file
// header; the empty text for equal texts. Falls back to the old text (cut to
// 10,000 bytes) and the new text when the comparison gives up.
QString unified(const QString& before, const QString& after);

// The turn's changed files with allowed paths, one masked section each, within
// budget UTF-8 bytes shared evenly over the files.
QString changedFiles(const QList<TurnChangedFile>& files, qsizetype budget);

}  // namespace StudioSource
