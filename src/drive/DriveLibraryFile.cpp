/*
 * Decodes Drive's JSON file listings and derives from each entry what the app saves, shows or
 * opens. Decoding keeps the server's text as it came; filename and webURL filter it only when they
 * are called, so the raw fields must not be used directly as a path or a link. The derived values
 * are computed afresh from the fields with no stored state, so they can be asked for in any order.
 */
#include "drive/DriveLibraryFile.h"

#include "base/Json.h"
#include "base/Text.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The result always holds an Owner, which is why fromJson dereferences it unchecked. An owner
// without a display name is kept here and skipped later by ownerName.
std::optional<DriveLibraryFile::Owner> ownerFrom(const QJsonValue& value)
{
    return DriveLibraryFile::Owner{json::optString(json::requireObjectValue(value), QStringLiteral("displayName"))};
}

// Format characters count too: they are invisible, and some reverse the reading direction, which
// could make a file name show a different extension from its real one.
bool isControl(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Blanks, full stops and line breaks at both ends.
QString trimEdges(const QString& text)
{
    auto strip = [](QChar c) { return c == u'.' || c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029); };
    qsizetype start = 0;
    qsizetype end = text.size();
    // The start < end test also ends the scan on text made only of dots and blanks, giving an
    // empty result. " ..a.b. " becomes "a.b": the inner dot stays.
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

const QStringList& webHosts()
{
    static const QStringList hosts{QStringLiteral("drive.google.com"), QStringLiteral("docs.google.com"),
                                   QStringLiteral("sheets.google.com"), QStringLiteral("slides.google.com"),
                                   QStringLiteral("sites.google.com")};
    return hosts;
}

}  // namespace

DriveLibraryFile DriveLibraryFile::fromJson(const QJsonObject& object)
{
    DriveLibraryFile file;
    file.id = json::requireString(object, QStringLiteral("id"));
    file.name = json::requireString(object, QStringLiteral("name"));
    file.mimeType = json::requireString(object, QStringLiteral("mimeType"));
    file.webViewLink = json::optString(object, QStringLiteral("webViewLink"));
    file.modifiedTime = json::optString(object, QStringLiteral("modifiedTime"));
    file.size = json::optString(object, QStringLiteral("size"));
    // Without the field, owners stays unset, which differs from an empty list for operator== but
    // not for ownerName.
    if (const auto owners = json::optArray(object, QStringLiteral("owners"))) {
        QList<Owner> list;
        json::within(QStringLiteral("owners"), [&] {
            for (const QJsonValue& value : *owners)
                list.append(*ownerFrom(value));
            return 0;
        });
        file.owners = list;
    }
    return file;
}

DriveLibraryPage DriveLibraryPage::fromJson(const QJsonObject& object)
{
    DriveLibraryPage page;
    const QJsonArray files = json::requireArray(object, QStringLiteral("files"));
    page.files = json::within(QStringLiteral("files"), [&] {
        return json::decodeArray<DriveLibraryFile>(
            files, [](const QJsonValue& value) { return DriveLibraryFile::fromJson(json::requireObjectValue(value)); });
    });
    page.nextPageToken = json::optString(object, QStringLiteral("nextPageToken"));
    return page;
}

bool DriveLibraryFile::isPlainId(const QString& id)
{
    // webURL puts the id into a query without escaping it, so the test is on plain ASCII ranges;
    // letters and digits of other scripts fail, as does an empty id.
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}

std::optional<DriveLibraryFile::Export> DriveLibraryFile::exportFormat() const
{
    if (mimeType == u"application/vnd.google-apps.document")
        return Export{QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"), QStringLiteral("docx")};
    if (mimeType == u"application/vnd.google-apps.spreadsheet")
        return Export{QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), QStringLiteral("xlsx")};
    if (mimeType == u"application/vnd.google-apps.presentation")
        return Export{QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
                      QStringLiteral("pptx")};
    if (mimeType == u"application/vnd.google-apps.drawing")
        return Export{QStringLiteral("image/png"), QStringLiteral("png")};
    // Folders, ordinary uploads such as a PDF and the remaining Google types have no export
    // format, so filename adds no extension to them.
    return std::nullopt;
}

QString DriveLibraryFile::filename() const
{
    QString cleaned;
    cleaned.reserve(name.size());
    // Path separators and colons become "_", so "a/b:c" is saved as "a_b_c". Surrogate halves are
    // neither control nor format characters, so an emoji passes through whole.
    for (QChar c : name)
        cleaned.append(isControl(c) || c == u'/' || c == u'\\' || c == u':' ? QChar(u'_') : c);
    // Trimming leading dots means that names such as ".." come out empty and get the fallback
    // name. The cut comes before the extension is added, so a long name can't lose it.
    QString result = text::utf8Prefix(trimEdges(cleaned), 210);
    if (result.isEmpty())
        result = QStringLiteral("云端文件");
    if (const auto format = exportFormat()) {
        // Compared without regard to case: a document named "Report.DOCX" stays as it is, while
        // "v1.2" becomes "v1.2.docx".
        if (!result.toLower().endsWith(u'.' + format->ext))
            result += u'.' + format->ext;
    }
    return result;
}

std::optional<QString> DriveLibraryFile::ownerName() const
{
    QStringList names;
    for (const Owner& owner : owners.value_or(QList<Owner>{})) {
        const QString trimmed = owner.displayName ? text::trimmed(*owner.displayName) : QString();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(QStringLiteral("、"));
}

std::optional<QUrl> DriveLibraryFile::webURL() const
{
    if (webViewLink) {
        const QUrl url(*webViewLink, QUrl::StrictMode);
        // The host must equal a listed one; a name that merely contains one doesn't match. Port -1
        // means the link gives none. A link failing any test is not an error: the address is then
        // built from the id.
        if (url.isValid() && url.scheme() == u"https" && url.userName().isEmpty() && url.password().isEmpty() &&
            (url.port() == -1 || url.port() == 443) && webHosts().contains(url.host().toLower()))
            return url;
    }
    if (!isPlainId(id))
        return std::nullopt;
    QUrl open(QStringLiteral("https://drive.google.com/open"));
    open.setQuery(QStringLiteral("id=") + id);
    return open;
}
