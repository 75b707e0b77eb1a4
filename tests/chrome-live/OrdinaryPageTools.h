#pragma once

#include "LiveChromeTools.h"

#include <QRegularExpression>

namespace livechrome {

// The live tools as the ordinary-page tests use them: another origin to frame
// pages from, a control's line and id in the listing, a line of the page's
// text, and opening a page, clicking and filling in a mode.
class OrdinaryPageTools : public Tools {
protected:
    // A page of another origin: another name on the pages' port.
    QString otherSite() const { return QStringLiteral("http://frames.test:") + QString::number(pages.port()); }

    // The listing's line of the control labelled label, and its id.
    static QString controlLine(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("^\\[[^\\]]+\\] [^「\\n]*「") + QRegularExpression::escape(label) +
                                          QStringLiteral("」 \\(.*$"),
                                      QRegularExpression::MultilineOption);
        return line.match(list).captured(0);
    }
    static QString controlId(const QString& list, const QString& label)
    {
        static const QRegularExpression id(QStringLiteral("^\\[([^\\]]+)\\]"));
        return id.match(controlLine(list, label)).captured(1);
    }

    // The line of the page's text that starts with head.
    QString line(const QString& head)
    {
        const QString text = call(QStringLiteral("chrome_read"));
        for (const QString& row : text.split(u'\n'))
            if (row.startsWith(head))
                return row;
        return text;
    }

    // Navigates in mode, the ask mode's cards approved, and answers the page's controls.
    QString open(const QString& address, Access mode)
    {
        approvals.approveUnplanned = true;
        call(QStringLiteral("chrome_navigate"), {{"url", address}}, mode);
        return call(QStringLiteral("chrome_inspect"), {}, mode);
    }

    QString click(const QString& id, Access mode) { return call(QStringLiteral("chrome_click"), {{"id", id}}, mode); }
    QString fill(const QString& id, const QString& text, Access mode)
    {
        return call(QStringLiteral("chrome_fill"), {{"id", id}, {"text", text}}, mode);
    }
};

}  // namespace livechrome
