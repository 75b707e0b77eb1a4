#pragma once

#include "LiveChromeTools.h"

#include <QRegularExpression>

namespace livechrome {

// The live tools with a second server to frame pages from, and what a test
// reads back of the page: a control's id and a line of its text.
class FramedPageTools : public Tools {
protected:
    RawHttpServer otherOrigin;  // another port: another origin for frames, played as a public site

    // The id ([cN]) the control list gives the control labelled label.
    static QString controlId(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] [^「]*「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\("));
        return line.match(list).captured(1);
    }

    // The line of the page's text that starts with head; the whole text when none does.
    QString line(const QString& head)
    {
        const QString text = call(QStringLiteral("chrome_read"));
        for (const QString& row : text.split(u'\n'))
            if (row.startsWith(head))
                return row;
        return text;
    }
};

}  // namespace livechrome
