#pragma once

#include <QString>
#include <QStringView>

// The scoped mode's judgement of a Chrome control preview: whether a click on
// the control may pay, buy, transfer or delete, so that the user is asked.
// The preview is the extension's: its first line names the control's kind and
// label as 类型「label」, a line 页面显示「…」 what the page draws on it when that
// differs, and further lines what else the extension saw (a link's address,
// what is drawn at its point instead, the words a picture is named by or its
// box, 图形区域, until text recognition has read it).
namespace chromeclickrisk {

// The text as the check reads it: compatibility forms folded, format and other
// invisible characters removed, case folded, runs of white space made one space.
QString normalized(QStringView text);

// Whether the preview names a risky action anywhere, in Chinese (simplified or
// traditional) or English, letters spaced apart, look-alike letters and text
// drawn in another order than it is written included (a kind named with its
// history, list, guide or rules names a page to read, not the action); or
// what the page draws on the control says something its label does not; or
// the preview says the extension could not see what is there, or names a
// picture no one read.
bool risky(const QString& preview);

// The preview as a card shows it: each line that holds bidirectional controls
// written in the order it is drawn, followed by the controls it held, named
// (U+202E RIGHT-TO-LEFT OVERRIDE); other lines as they are.
QString shownAsDrawn(const QString& preview);

}  // namespace chromeclickrisk
