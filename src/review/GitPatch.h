#pragma once

#include "review/GitChange.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

struct ProjectResult;

// One side of the comparison; the label is also the word used in prompts.
enum class GitPatchSide { index, working, untracked };

namespace gitpatchside {
// "暂存区", "工作树", "未跟踪文件".
QString label(GitPatchSide side);
// Exactly one of the three labels, else none.
std::optional<GitPatchSide> fromLabel(const QString& text);
}  // namespace gitpatchside

// One removed or added line of a hunk.
struct GitChangedLine {
    enum class Image { original, revised };

    Image image = Image::original;
    qint64 number = 0;  // 1-based, in its image
    QString text;       // without the leading "-" or "+"

    // "原文件" / "新文件".
    static QString imageLabel(Image image);
    // "原文件第 12 行"; unique within a hunk.
    QString location() const;
    QString id() const { return location(); }
    bool operator==(const GitChangedLine&) const = default;
};

// One hunk of a section.
struct GitPatchHunk {
    // Ordinal of its header among all hunk starts of the output, unreadable ones included.
    qint64 id = 0;
    // From the "@@" line to the line before the next hunk, each line ended by "\n".
    QString body;
    qint64 oldStart = 0;
    qint64 newStart = 0;
    // Leading context lines right after the header.
    qint64 contextLines = 0;
    bool deletionsOnly = false;

    QList<GitChangedLine> changedLines() const;
    // "第 N 行", or "原文件第 N 行" for a hunk that only removes.
    QString position() const;
};

// The parsed diff of one file on one side.
struct GitPatchSection {
    GitPatchSide side = GitPatchSide::working;
    QString raw;  // the diff output as received
    QList<GitPatchHunk> hunks;
    // The "diff --git", "---" and "+++" lines, each ended by "\n", when single hunks can be applied.
    std::optional<QString> applyHeader;
    // The header's file-mode lines joined by "\n".
    std::optional<QString> modeChange;
    bool canReviewLines = false;

    GitPatchSection() = default;
    // Never fails: what does not parse stays in raw.
    GitPatchSection(const ProjectResult& result, GitPatchSide side, const GitChange& change);

    GitPatchSide id() const { return side; }
    QString reviewPrompt(const QString& path, const GitPatchHunk& hunk) const;
};

// The identity of one hunk within the diff of one file.
struct HunkAnchor {
    GitPatchSide side = GitPatchSide::working;
    qint64 hunk = 0;
    bool operator==(const HunkAnchor&) const = default;
};

inline size_t qHash(const HunkAnchor& anchor, size_t seed = 0)
{
    return qHashMulti(seed, gitpatchside::label(anchor.side), anchor.hunk);
}
