#pragma once

#include "trace/CodeSelectionAnchor.h"

#include <QString>
#include <QUuid>

// One context item attached to the next prompt. Kept per conversation until
// the message is sent; never stored in the history.
struct ComposerContextChip {
    enum class Kind { codeAnchor, draftPatch, gitDiff, recentVerification, changedFiles };

    Kind kind = Kind::gitDiff;
    CodeSelectionAnchor anchor;  // codeAnchor
    QUuid run;                   // draftPatch: the run of the dual draft
    QString slot;                // draftPatch: the candidate's slot name
    QString patch;               // draftPatch: the candidate's patch text

    static ComposerContextChip codeAnchor(CodeSelectionAnchor anchor);
    static ComposerContextChip draftPatch(const QUuid& run, QString slot, QString patch);
    static ComposerContextChip gitDiff() { return {Kind::gitDiff, {}, {}, {}, {}}; }
    static ComposerContextChip recentVerification() { return {Kind::recentVerification, {}, {}, {}, {}}; }
    static ComposerContextChip changedFiles() { return {Kind::changedFiles, {}, {}, {}, {}}; }

    // "source:42:src/a.c", "draft:<RUN>:A", "git", "verification", "changes".
    QString id() const;
    // The pill's label and the name of the chip's document.
    QString title() const;
    QString symbol() const;
    // The picker row's label, matched against its query for the fixed chips.
    QString shortcut() const;

    bool operator==(const ComposerContextChip&) const = default;
};
