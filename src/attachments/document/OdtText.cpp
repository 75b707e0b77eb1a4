/*
 * Collects the paragraph and heading text of an ODT package. read unpacks content.xml within a
 * byte budget and parses it into an OdtCollector, whose counters decide whether incoming
 * characters belong to the text. The collector returns false to stop once bodyLimit is passed, and
 * read tells that stop from damage by the length of the body.
 */
#include "attachments/document/OdtText.h"

#include "attachments/office/OfficeArchive.h"
#include "attachments/office/OfficeText.h"
#include "attachments/office/XmlEvents.h"
#include "base/Errors.h"

namespace {

// Only text inside paragraphs and headings counts; notes and annotations are skipped.
class OdtCollector : public XmlEvents::Handler {
public:
    QString body;

    bool start(QStringView name, const XmlEvents::Attributes& attributes) override
    {
        // Counters, not flags, because a note inside a paragraph holds paragraphs of its own. An
        // "s" element stands for c spaces, and for one when c is missing or not a number.
        if (name == u"note" || name == u"annotation")
            ++m_skipped;
        else if (name == u"p" || name == u"h")
            ++m_inParagraph;
        else if (m_inParagraph && !m_skipped && name == u"s")
            body += QString(std::max(1, attributes.value(QStringLiteral("c"), QStringLiteral("1")).toInt()), u' ');
        else if (m_inParagraph && !m_skipped && name == u"tab")
            body += u'\t';
        else if (m_inParagraph && !m_skipped && name == u"line-break")
            body += u'\n';
        return body.size() <= bodyLimit;
    }

    bool characters(QStringView text) override
    {
        if (m_inParagraph && !m_skipped)
            body += text;
        return body.size() <= bodyLimit;
    }

    bool end(QStringView name) override
    {
        if (name == u"note" || name == u"annotation") {
            --m_skipped;
        } else if (name == u"p" || name == u"h") {
            --m_inParagraph;
            // Only the outermost paragraph ends a line: with a note inside, the depth runs 1, 2,
            // 1, 0 and one line feed is added.
            if (!m_skipped && m_inParagraph == 0)
                body += u'\n';
        }
        return body.size() <= bodyLimit;
    }

    // Far more than the attachment cap keeps, in UTF-16 units.
    static constexpr qsizetype bodyLimit = 4 * officetext::limit;

private:
    int m_inParagraph = 0;
    int m_skipped = 0;
};

}  // namespace

namespace odttext {

QString read(const QByteArray& package)
{
    const OfficeArchive archive(package);
    qint64 budget = officetext::byteBudget;
    for (const OfficeArchive::Entry& entry : archive.entries()) {
        if (entry.name != u"content.xml")
            continue;
        OdtCollector collector;
        const bool parsed = XmlEvents::parse(archive.extract(entry, budget), collector);
        // A body beyond the limit means the collector stopped the parse itself, so the long text
        // is returned for the caller to cut.
        if (!parsed && collector.body.size() <= OdtCollector::bodyLimit)
            throw WorkspaceError(OfficeArchive::damagedMessage());
        return collector.body;
    }
    // Without a content.xml the text is empty, which chatdocument::read reports as unreadable.
    return QString();
}

}  // namespace odttext
