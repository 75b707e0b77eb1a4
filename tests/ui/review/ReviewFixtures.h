/*
 * Supplies the inputs and the reader for tests of the review UI: diff sections parsed from literal
 * git output, a ready diff with two hunks, and the label texts a widget shows. A test can go from
 * diff text to displayed text without running git.
 */
#pragma once

#include "projects/process/ProjectResult.h"
#include "review/GitChange.h"
#include "review/GitPatch.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace reviewtest {

// A section parsed from diff text as git would print it.
inline GitPatchSection section(GitPatchSide side, const QString& diff, QChar index = QLatin1Char(' '),
                               QChar working = QLatin1Char('M'))
{
    ProjectResult result;
    result.output = diff;
    GitChange change;
    change.path = QStringLiteral("app.c");
    change.index = index;
    change.working = working;
    return GitPatchSection(result, side, change);
}

// The counts in each header match the body below it: the second hunk goes from 2 lines to 3 by
// adding one.
inline const QString twoHunks = QStringLiteral(
    "diff --git a/app.c b/app.c\n"
    "index 1111111..2222222 100644\n"
    "--- a/app.c\n"
    "+++ b/app.c\n"
    "@@ -1,3 +1,3 @@\n"
    " one\n"
    "-two\n"
    "+TWO\n"
    " three\n"
    "@@ -10,2 +10,3 @@\n"
    " ten\n"
    "+ten and a half\n"
    " eleven\n");

// The texts of the visible labels under root, in order.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    // Visibility is asked relative to root, so a root that was not shown itself still yields its
    // labels.
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

}  // namespace reviewtest
