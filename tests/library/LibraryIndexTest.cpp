/*
 * Pins down the library's data rules without a store: how a format is chosen from a file name or a
 * Drive type, when two sections are equal, and what the JSON index accepts and writes. The index
 * tests build a minimal valid item, change one thing in it and decode the result, so a failure
 * points at that change. Encoding is checked both by decoding the bytes again and by looking for
 * exact fragments in them.
 */
#include "base/Json.h"
#include "library/LibraryFormat.h"
#include "library/LibraryIndex.h"
#include "library/LibrarySpaceSection.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    const char* path;
    LibraryFormat format;
};

// Only the text after the last dot counts, in any letter case: "archive.tar.gz" is judged by "gz"
// and gives other. The dot in ".md" starts a hidden name and that in "a.pdf/b" belongs to a
// folder, so neither gives an extension.
TEST(LibraryFormat, ByLastExtension)
{
    const FormatCase cases[] = {
        {"upper_pdf", "report.PDF", LibraryFormat::page},      {"jpeg", "Photo.JPEG", LibraryFormat::image},
        {"markdown", "notes.markdown", LibraryFormat::page},   {"keynote", "talk.key", LibraryFormat::slides},
        {"tsv", "data.tsv", LibraryFormat::sheet},             {"webloc", "link.webloc", LibraryFormat::site},
        {"no_dot", "README", LibraryFormat::other},            {"last_only", "archive.tar.gz", LibraryFormat::other},
        {"odt", "letter.odt", LibraryFormat::other},           {"hidden", ".md", LibraryFormat::other},
        {"folder_part", "a.pdf/b", LibraryFormat::other},      {"path", "a/b.pdf", LibraryFormat::page},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(libraryformat::of(QString::fromUtf8(c.path)), c.format) << c.name;
}

TEST(LibraryFormat, Labels)
{
    EXPECT_EQ(libraryformat::fromLabel(QStringLiteral("页面")), LibraryFormat::page);
    // The enum's English name is not a label, so it is refused just like a null string.
    EXPECT_EQ(libraryformat::fromLabel(QStringLiteral("page")), std::nullopt);
    EXPECT_EQ(libraryformat::fromLabel(QString()), std::nullopt);
    QStringList labels;
    // Joining the labels checks their texts and the order of all() in one comparison.
    for (LibraryFormat format : libraryformat::all())
        labels << libraryformat::label(format);
    EXPECT_EQ(labels.join(QLatin1Char(',')), QStringLiteral("页面,幻灯片,电子表格,图像,站点,其他"));
}

// The result of parse is dereferenced unchecked, so the address here has to stay one that parses.
LibraryDriveSource source(const QString& name, std::optional<QString> mime)
{
    return {QStringLiteral("f1"), name, std::nullopt, *StoredUrl::parse(QStringLiteral("https://drive.google.com/x")),
            std::move(mime)};
}

TEST(LibraryFormat, DriveSourcesAndItems)
{
    EXPECT_EQ(source(QStringLiteral("x"), QStringLiteral("IMAGE/PNG")).format(), LibraryFormat::image);
    // With .xlsx in the name the result is sheet, not the page that the lower-case document type
    // gives a bare name below.
    EXPECT_EQ(source(QStringLiteral("x.xlsx"), QStringLiteral("application/vnd.google-apps.Document")).format(),
              LibraryFormat::sheet);
    EXPECT_EQ(source(QStringLiteral("x"), QStringLiteral("application/vnd.google-apps.document")).format(),
              LibraryFormat::page);
    EXPECT_EQ(source(QStringLiteral("x"), QStringLiteral("text/html")).format(), LibraryFormat::site);
    // A Drive folder has no format of its own, yet a name such as "Plans.xlsx" still gives sheet.
    EXPECT_EQ(source(QStringLiteral("Plans"), QStringLiteral("application/vnd.google-apps.folder")).format(),
              LibraryFormat::other);
    EXPECT_EQ(source(QStringLiteral("Plans.xlsx"), QStringLiteral("application/vnd.google-apps.folder")).format(),
              LibraryFormat::sheet);
    EXPECT_EQ(source(QStringLiteral("a/b.pdf"), std::nullopt).format(), LibraryFormat::page);

    // A reference takes its format from the Drive source, so "photo.png" is ignored and the
    // document type gives page. A local copy goes by its own file name: "Budget.xlsx" gives sheet,
    // and "Budget" gives other although the source is still a document.
    LibrarySpaceItem link;
    link.filename = QStringLiteral("photo.png");
    link.drive = LibraryDriveAttachment::reference(
        source(QStringLiteral("Doc"), QStringLiteral("application/vnd.google-apps.document")));
    EXPECT_EQ(link.format(), LibraryFormat::page);
    LibrarySpaceItem copy = link;
    copy.drive->kind = LibraryDriveAttachment::Kind::localCopy;
    copy.filename = QStringLiteral("Budget.xlsx");
    EXPECT_EQ(copy.format(), LibraryFormat::sheet);
    copy.filename = QStringLiteral("Budget");
    EXPECT_EQ(copy.format(), LibraryFormat::other);
}

TEST(LibrarySpaceSection, Equality)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    EXPECT_NE(LibrarySpaceSection::inSpace(a), LibrarySpaceSection::inSpace(b));
    EXPECT_EQ(LibrarySpaceSection::inSpace(a), LibrarySpaceSection::inSpace(a));
    // Sections that differ in kind are unequal as well, not just those with different ids.
    EXPECT_NE(LibrarySpaceSection::inSpace(a), LibrarySpaceSection::of(LibrarySpaceSection::Kind::all));
}

// Holds just the required keys. The id is in lower case on purpose, since a test below checks that
// it is written back in upper case.
QJsonObject itemObject()
{
    return QJsonDocument::fromJson(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","title":"T","filename":"t.md",
        "created":1.5,"updated":2.25,"trashed":false})")
        .object();
}

QByteArray indexWith(const QJsonObject& item)
{
    QJsonObject root;
    root.insert(QStringLiteral("spaces"), QJsonArray());
    root.insert(QStringLiteral("items"), QJsonArray{item});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

TEST(LibraryIndex, EveryFieldRoundTrips)
{
    LibraryIndex index;
    index.spaces.append({QUuid::createUuid(), QStringLiteral("工作")});
    LibrarySpaceItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("报告");
    item.filename = QStringLiteral("报告.md");
    // One third has no finite decimal form, so it survives only if enough digits are written to
    // restore the same double.
    item.created = {1.0 / 3.0};
    item.updated = {789456123.123456789};
    item.lastOpened = Timestamp{789456200.5};
    item.space = index.spaces.first().id;
    item.trashed = true;
    // The space and the non-ASCII name have to survive being turned into a URL and back.
    item.outputURL = StoredUrl::fromLocalPath(QStringLiteral("/tmp/a b/报告.md"));
    index.items.append(item);
    // The second item covers what the first leaves unset: it swaps the output URL for a Drive copy
    // with an owner and a type.
    LibrarySpaceItem linked = item;
    linked.id = QUuid::createUuid();
    linked.outputURL.reset();
    LibraryDriveSource drive = source(QStringLiteral("Plan"), QStringLiteral("application/pdf"));
    drive.owner = QStringLiteral("Ana");
    linked.drive = LibraryDriveAttachment::localCopy(drive);
    index.items.append(linked);

    const QByteArray bytes = index.encode();
    // None of the stored texts contains a line break or a colon followed by a space, so finding
    // either would mean indented output.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    EXPECT_EQ(LibraryIndex::decode(bytes), index);
    // The attachment's kind is the key and its source sits under "_0"; existing index files depend
    // on this nesting.
    EXPECT_TRUE(bytes.contains(R"("localCopy":{"_0":{)"));
    EXPECT_TRUE(bytes.contains(json::idString(item.id).toUtf8()));
}

TEST(LibraryIndex, RequiredOnlyAndCaseOfIds)
{
    const LibraryIndex index = LibraryIndex::decode(indexWith(itemObject()));
    ASSERT_EQ(index.items.size(), 1);
    const LibrarySpaceItem& item = index.items.first();
    // Missing optional keys decode to unset values, and the loop below checks that they are left
    // out again, not written as null.
    EXPECT_FALSE(item.lastOpened || item.space || item.outputURL || item.drive);
    const QByteArray written = index.encode();
    EXPECT_TRUE(written.contains("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    for (const char* key : {"\"lastOpened\"", "\"space\"", "\"outputURL\"", "\"drive\""})
        EXPECT_FALSE(written.contains(key)) << key;
}

TEST(LibraryIndex, DriveAttachmentShapes)
{
    const QJsonObject src = QJsonDocument::fromJson(R"({"id":"d","name":"n","url":"https://drive.google.com/d"})").object();
    const QJsonObject wrapped{{QStringLiteral("_0"), src}};
    struct Case {
        const char* name;
        QJsonValue drive;
        bool decodes;
        bool link;
    };
    // Null means no attachment. Otherwise exactly one of the two known keys must be present with
    // its "_0" payload: none or both fails, while an unknown key beside a valid one is ignored.
    const Case cases[] = {
        {"null", QJsonValue::Null, true, false},
        {"empty", QJsonObject(), false, false},
        {"both", QJsonObject{{QStringLiteral("reference"), wrapped}, {QStringLiteral("localCopy"), wrapped}}, false, false},
        {"extra_key", QJsonObject{{QStringLiteral("reference"), wrapped}, {QStringLiteral("x"), 1}}, true, true},
        {"no_payload", QJsonObject{{QStringLiteral("reference"), QJsonObject()}}, false, false},
    };
    for (const Case& c : cases) {
        QJsonObject item = itemObject();
        item.insert(QStringLiteral("drive"), c.drive);
        // Either outcome is checked against the row's flag, so a row fails both when it decodes
        // unexpectedly and when it throws unexpectedly.
        try {
            const LibraryIndex index = LibraryIndex::decode(indexWith(item));
            EXPECT_TRUE(c.decodes) << c.name;
            EXPECT_EQ(index.items.first().isDriveLink(), c.link) << c.name;
        } catch (const JsonDecodeError& error) {
            EXPECT_FALSE(c.decodes) << c.name << ": " << error.what();
            // The view compares the characters; a bare == on the const char* would compare
            // addresses.
            if (QByteArrayView(c.name) == "both")
                EXPECT_TRUE(error.message().contains(QStringLiteral("Invalid number of keys found, expected one.")));
        }
    }
}

TEST(LibraryIndex, WholeFileFailsOnOneFault)
{
    struct Case {
        const char* name;
        const char* key;
        QJsonValue value;  // Undefined removes the key
    };
    // No value is coerced: 0 does not pass for false, nor a text for a date. Null is refused for a
    // required key, and a malformed optional one such as "space" fails the decode too instead of
    // being dropped.
    const Case cases[] = {
        {"missing_trashed", "trashed", QJsonValue::Undefined},
        {"missing_title", "title", QJsonValue::Undefined},
        {"null_created", "created", QJsonValue::Null},
        {"string_date", "updated", QStringLiteral("2024")},
        {"number_bool", "trashed", 0},
        {"bad_uuid", "id", QStringLiteral("not-a-uuid")},
        {"bad_space", "space", QStringLiteral("x")},
        {"bad_url", "outputURL", QStringLiteral("http://[::1")},
    };
    for (const Case& c : cases) {
        QJsonObject item = itemObject();
        if (c.value.isUndefined())
            item.remove(QString::fromLatin1(c.key));
        else
            item.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_THROW(LibraryIndex::decode(indexWith(item)), JsonDecodeError) << c.name;
    }
    // Faults above the item level: a root that is an array, missing items, spaces that are no
    // array, a space without a title, and JSON that is cut short.
    for (const char* text : {"[]", "{\"spaces\":[]}", "{\"spaces\":{},\"items\":[]}", "{\"spaces\":[{\"id\":"
                             "\"0f8fad5b-d9cb-469f-a165-70867728950e\"}],\"items\":[]}", "{"})
        EXPECT_THROW(LibraryIndex::decode(QByteArray(text)), JsonDecodeError) << text;
}

}  // namespace
