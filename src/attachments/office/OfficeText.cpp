/*
 * Extracts plain text from an office package. read opens the archive, loads the shared strings
 * first for a workbook, then feeds the chosen parts in natural order to one Collector, whose body
 * grows across them. Two allowances run through the whole call: remaining, the characters still
 * accepted, and budget, the uncompressed bytes still allowed. Using up the first ends the reading
 * quietly with the text so far, while exceeding the second is treated as damage.
 */
#include "attachments/office/OfficeText.h"

#include "attachments/office/OfficeArchive.h"
#include "attachments/office/XmlEvents.h"
#include "base/Errors.h"
#include "base/Text.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr qsizetype maxShared = 1000000;

// Gathers the text of the parts it is fed, within the character limit.
class Collector : public XmlEvents::Handler {
public:
    QStringList shared;
    QString body;
    // Counted in graphemes, not UTF-16 units.
    qsizetype remaining = officetext::limit;
    bool intoShared = false;  // the shared-string table is being read

    // Text that does not fit is cut at a grapheme boundary, so no combined character is split.
    // Once remaining is 0, further calls do nothing.
    void append(QStringView text)
    {
        if (remaining <= 0 || text.isEmpty())
            return;
        const qsizetype count = text::graphemeCount(text);
        if (count <= remaining) {
            body += text;
            remaining -= count;
        } else {
            body += text::graphemePrefix(text, remaining);
            remaining = 0;
        }
    }

    // Shared strings and cells gather into m_value, which is cleared at each start so that an
    // empty cell does not repeat the one before.
    bool start(QStringView name, const XmlEvents::Attributes& attributes) override
    {
        if (name == u"si") {
            m_inShared = true;
            m_value.clear();
        } else if (name == u"c") {
            m_inCell = true;
            m_cellType = attributes.value(QStringLiteral("t"));
            m_value.clear();
        } else if (name == u"t" || name == u"v") {
            m_collecting = true;
        }
        return true;
    }

    // Text inside a cell or shared string is held back until its end tag, since a cell's value may
    // be an index to look up. Other text goes straight to the body.
    bool characters(QStringView text) override
    {
        if (!m_collecting)
            return true;
        if (m_inCell || m_inShared)
            m_value += text;
        else
            append(text);
        return remaining > 0;
    }

    bool end(QStringView name) override
    {
        if (name == u"si") {
            // Allows exactly maxShared strings; the next one stops the parse and sets the flag
            // that read turns into an error.
            if (shared.size() > maxShared - 1) {
                m_tooManyShared = true;
                return false;
            }
            // Several text runs in one item join into a single string, which keeps the list
            // position equal to the index that cells use.
            shared.append(m_value);
            m_inShared = false;
        } else if (name == u"c") {
            // A tab follows each cell, the last included, so a row of 1 and 2 becomes "1\t2\t\n".
            append(cellText());
            append(u"\t");
            m_inCell = false;
        } else if (name == u"v" || name == u"t") {
            m_collecting = false;
        } else if (name == u"row" || name == u"p") {
            append(u"\n");
        }
        return remaining > 0;
    }

    bool tooManyShared() const { return m_tooManyShared; }

private:
    // A cell of type "s" holding 2 yields the third shared string. An index that is out of range
    // or too big for qlonglong falls back to the raw value.
    QString cellText() const
    {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        if (m_cellType == u"s" && integer.match(m_value).hasMatch()) {
            bool ok = false;
            const qlonglong index = m_value.toLongLong(&ok);
            if (ok && index >= 0 && index < shared.size())
                return shared.at(index);
        }
        return m_value;
    }

    QString m_value;
    QString m_cellType;
    bool m_collecting = false;
    bool m_inShared = false;
    bool m_inCell = false;
    bool m_tooManyShared = false;
};

[[noreturn]] void damaged()
{
    throw WorkspaceError(OfficeArchive::damagedMessage());
}

// The directory may list parts in any order, hence the sort. The anchored patterns leave out files
// in subfolders. An unknown kind selects nothing, so read returns empty text.
QList<OfficeArchive::Entry> chosenParts(const OfficeArchive& archive, const QString& kind)
{
    static const QRegularExpression slides(QStringLiteral("^ppt/slides/slide[0-9]+\\.xml$"));
    static const QRegularExpression sheets(QStringLiteral("^xl/worksheets/sheet[0-9]+\\.xml$"));
    QList<OfficeArchive::Entry> chosen;
    for (const OfficeArchive::Entry& entry : archive.entries()) {
        const bool wanted = kind == u"docx"   ? entry.name == u"word/document.xml"
                            : kind == u"pptx" ? slides.match(entry.name).hasMatch()
                            : kind == u"xlsx" ? sheets.match(entry.name).hasMatch()
                                              : false;
        if (wanted)
            chosen.append(entry);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const OfficeArchive::Entry& a, const OfficeArchive::Entry& b) {
        return officetext::naturalLess(a.name, b.name);
    });
    return chosen;
}

}  // namespace

namespace officetext {

bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Only ASCII digits form numbers; other Unicode digits are compared as ordinary
        // characters.
        if (a[i].isDigit() && b[j].isDigit() && a[i].unicode() < 128 && b[j].unicode() < 128) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].unicode() >= '0' && a[ei].unicode() <= '9')
                ++ei;
            while (ej < b.size() && b[ej].unicode() >= '0' && b[ej].unicode() <= '9')
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // One digit is kept, so "000" becomes "0" and not an empty run.
            while (da.size() > 1 && da[0] == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db[0] == u'0')
                db = db.mid(1);
            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and nothing can overflow. "slide2" sorts before "slide10" because 1 digit is fewer
            // than 2.
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // Whichever has less left sorts first. "slide01" and "slide1" both run out, so neither is less
    // and the stable sort keeps their order.
    return a.size() - i < b.size() - j;
}

QString read(const QByteArray& package, const QString& kind, const CancellationToken& cancel)
{
    const OfficeArchive archive(package);
    Collector collector;
    // Shared by the string table and all parts, so many small parts cannot add up to more than
    // byteBudget.
    qint64 budget = byteBudget;
    if (kind == u"xlsx") {
        for (const OfficeArchive::Entry& entry : archive.entries()) {
            if (entry.name != u"xl/sharedStrings.xml")
                continue;
            const QByteArray xml = archive.extract(entry, budget);
            if (!XmlEvents::parse(xml, collector) || collector.tooManyShared())
                damaged();
            break;
        }
    }
    for (const OfficeArchive::Entry& entry : chosenParts(archive, kind)) {
        cancel.throwIfCancelled();
        // "ppt/slides/slide3.xml" gives the line "[slide3.xml]", which counts towards the limit
        // too.
        if (kind != u"docx")
            collector.append(QStringLiteral("[%1]\n").arg(entry.name.section(u'/', -1)));
        const QByteArray xml = archive.extract(entry, budget);
        const bool parsed = XmlEvents::parse(xml, collector);
        // Must come before the check of parsed: the collector also stops the parse when the limit
        // is reached, and that is not damage.
        if (collector.remaining <= 0)
            break;
        if (!parsed)
            damaged();
    }
    return collector.body;
}

}  // namespace officetext
