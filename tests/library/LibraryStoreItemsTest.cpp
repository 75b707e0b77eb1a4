// The library store's operations on items, spaces and its lists.

#include "LibraryStoreSupport.h"

#include "base/Clock.h"
#include "base/Json.h"
#include "store/OutputFile.h"
#include "support/SwappedPath.h"
#include "ui/CountingPipe.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace librarytest;

namespace {

using Kind = LibrarySpaceSection::Kind;

// The type is left unset, so the name is what a format can be derived from.
LibraryDriveSource driveFile(const QString& id, const QString& name, std::optional<QString> owner = std::nullopt,
                             const QString& url = QStringLiteral("https://docs.google.com/d/1"))
{
    return {id, name, std::move(owner), *StoredUrl::parse(url), std::nullopt};
}

TEST(LibraryStoreItems, NamesFollowOneRule)
{
    // This character takes three bytes in UTF-8, so 60 of them make exactly the 180 bytes allowed
    // and 61 make 183. The limit counts bytes, not characters.
    const QString han60 = QString(60, QChar(0x5B57));
    struct Case {
        const char* name;
        QString input;
        QString stored;  // empty: refused
    };
    const Case cases[] = {
        {"trimmed", QStringLiteral("  词 \n"), QStringLiteral("词")},
        {"han_60", han60, han60},
        {"han_61", han60 + QChar(0x5B57), QString()},
        {"dot", QStringLiteral("."), QString()},
        {"dots", QStringLiteral(".."), QString()},
        {"slash", QStringLiteral("a/b"), QString()},
        {"tab", QStringLiteral("a\tb"), QString()},
        {"blank", QStringLiteral("   "), QString()},
    };
    Library library;
    for (const Case& c : cases) {
        if (c.stored.isEmpty()) {
            EXPECT_EQ(failure(library->create(MaterialTemplate::blank, c.input)),
                      QStringLiteral("请输入有效名称，最多 180 个 UTF-8 字节。"))
                << c.name;
        } else {
            const LibrarySpaceItem item = run(library->create(MaterialTemplate::blank, c.input));
            EXPECT_EQ(item.title, c.stored) << c.name;
        }
    }
    // Two rows are accepted, "trimmed" and "han_60"; the six refused ones must leave neither an
    // item nor a folder.
    EXPECT_EQ(library->index().items.size(), 2);
    EXPECT_EQ(library.itemFolders().size(), 2);
}

// Two items may share a title and a file name, because each file sits in a folder named after its
// item's id.
TEST(LibraryStoreItems, TemplatesMakeFilesInTheirOwnFolders)
{
    Library library;
    const LibrarySpaceItem a = run(library->create(MaterialTemplate::checklist, QStringLiteral("周计划")));
    const LibrarySpaceItem b = run(library->create(MaterialTemplate::checklist, QStringLiteral("周计划")));
    const LibrarySpaceItem sheet = run(library->create(MaterialTemplate::budget, QStringLiteral("预算")));
    EXPECT_EQ(a.filename, QStringLiteral("周计划.md"));
    EXPECT_EQ(sheet.filename, QStringLiteral("预算.xlsx"));
    EXPECT_EQ(*library->url(a), library.root() + QStringLiteral("/Files/") + json::idString(a.id) +
                                    QStringLiteral("/周计划.md"));
    EXPECT_NE(library->url(a), library->url(b));
    // The title goes into the template's data, so the expected bytes are made with the same title.
    EXPECT_EQ(readAll(*library->url(b)), materialtemplate::data(MaterialTemplate::checklist, QStringLiteral("周计划")));
    EXPECT_EQ(a.created, a.updated);
    EXPECT_FALSE(a.lastOpened);
}

TEST(LibraryStoreItems, SpacesByTitleIgnoringCase)
{
    Library library;
    const LibrarySpaceGroup work = run(library->addSpace(QStringLiteral("Work")));
    EXPECT_EQ(failure(library->addSpace(QStringLiteral("wORK"))), QStringLiteral("已有同名资料空间。"));
    const LibrarySpaceGroup home = run(library->addSpace(QStringLiteral("Home")));
    // Another space's title is refused in any letter case, but a space may change the case of its
    // own title, as the next rename does.
    EXPECT_EQ(failure(library->renameSpace(home, QStringLiteral("WORK"))), QStringLiteral("已有同名资料空间。"));
    run(library->renameSpace(work, QStringLiteral("WORK")));
    EXPECT_EQ(library->space(work.id)->title, QStringLiteral("WORK"));

    // With no space given, create puts the new item into the space that is being shown.
    library->go(LibrarySpaceSection::inSpace(work.id));
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::blank, QStringLiteral("页")));
    EXPECT_EQ(page.space, work.id);
    EXPECT_EQ(library->heading(), QStringLiteral("WORK"));
    // Removing the space on view moves the view back to all. Its items stay in the library and
    // merely lose their space.
    run(library->removeSpace(work));
    EXPECT_EQ(library->section(), LibrarySpaceSection::of(Kind::all));
    EXPECT_FALSE(library->index().items.first().space);
    EXPECT_EQ(library->visibleItems().size(), 1);
    // The variable work still holds the removed space, as a window that was opened earlier might.
    // Changes that refer to it are refused by id.
    EXPECT_EQ(failure(library->renameSpace(work, QStringLiteral("x"))), QStringLiteral("该资料空间已移除。"));
    EXPECT_EQ(failure(library->move(page, work.id)), QStringLiteral("该资料空间已移除。"));
    // Going to a removed space is not an error; the heading falls back to a general one.
    library->go(LibrarySpaceSection::inSpace(work.id));
    EXPECT_EQ(library->heading(), QStringLiteral("资料空间"));
}

TEST(LibraryStoreItems, RecentKeepsEightByLastUse)
{
    // The clock stands still until it is advanced, so the ten items below get equal times.
    ManualClock clock;
    Library library;
    QList<LibrarySpaceItem> made;
    for (int i = 0; i < 10; ++i)
        made << run(library->create(MaterialTemplate::blank, QStringLiteral("p%1").arg(i)));
    // Equal times: index order.
    QList<LibrarySpaceItem> recent = library->recent();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first().id, made.first().id);
    // Trashing p0 leaves nine candidates for eight places. Opening p9 later puts it first, then p1
    // to p7 follow in index order, and p8 falls out.
    run(library->trash(made[0], true));
    clock.advance(1000);
    run(library->open(made[9]));
    recent = library->recent();
    EXPECT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first().id, made[9].id);
    EXPECT_EQ(recent[1].id, made[1].id);
    for (const LibrarySpaceItem& item : recent)
        EXPECT_NE(item.id, made[0].id);
}

// The clock moves on between the items, which gives them a definite order. The four stand for a
// plain item in a space, a Drive link, a local copy of a Drive file, and a trashed item.
TEST(LibraryStoreItems, VisibleItemsBySectionFilterAndSearch)
{
    ManualClock clock;
    Library library;
    const LibrarySpaceGroup space = run(library->addSpace(QStringLiteral("S")));
    const LibrarySpaceItem inSpace = run(library->create(MaterialTemplate::blank, QStringLiteral("Alpha"), space.id));
    clock.advance(1000);
    const LibrarySpaceItem link = run(library->saveDriveReference(driveFile(QStringLiteral("1"), QStringLiteral("Plan.pdf"),
                                                                            QStringLiteral("Ana Lima"))));
    clock.advance(1000);
    const QString local = library.dir.filePath(QStringLiteral("copy.xlsx"));
    writeAll(local, "x");
    const LibrarySpaceItem copy = run(library->importFile(local, driveFile(QStringLiteral("1"), QStringLiteral("Plan.pdf"))));
    clock.advance(1000);
    const LibrarySpaceItem trashed = run(library->create(MaterialTemplate::website, QStringLiteral("Old")));
    run(library->trash(trashed, true));

    // Reads the list afresh at every call, since each step below changes the section, the query or
    // the filter.
    const auto ids = [&] {
        QList<QUuid> out;
        for (const LibrarySpaceItem& item : library->visibleItems())
            out << item.id;
        return out;
    };
    // The newest comes first, and the trashed item is left out of the list of all.
    EXPECT_EQ(ids(), (QList<QUuid>{copy.id, link.id, inSpace.id}));
    library->go(LibrarySpaceSection::of(Kind::mine));
    // Drive links do not count as one's own, but local copies of Drive files do.
    EXPECT_EQ(ids(), (QList<QUuid>{copy.id, inSpace.id}));
    library->go(LibrarySpaceSection::of(Kind::trash));
    EXPECT_EQ(ids(), QList<QUuid>{trashed.id});
    library->go(LibrarySpaceSection::inSpace(space.id));
    EXPECT_EQ(ids(), QList<QUuid>{inSpace.id});
    library->go(LibrarySpaceSection::of(Kind::all));
    // A query of spaces alone means no search, so all three items remain.
    library->setQuery(QStringLiteral("   "));
    EXPECT_EQ(ids().size(), 3);
    // The query is trimmed and matched in any letter case, here against the owner "Ana Lima". The
    // copy was imported without an owner, so just the link matches.
    library->setQuery(QStringLiteral(" ana "));
    EXPECT_EQ(ids(), QList<QUuid>{link.id});
    // The copy came from "copy.xlsx" yet is found by the name of its Drive source, "Plan.pdf".
    library->setQuery(QStringLiteral("PLAN"));
    EXPECT_EQ(ids(), (QList<QUuid>{copy.id, link.id}));
    // The filter narrows the search further instead of replacing it. The copy counts as a sheet by
    // its local .xlsx file, not by the .pdf in the Drive name.
    library->setFilter(LibraryFormat::sheet);
    EXPECT_EQ(ids(), QList<QUuid>{copy.id});
    // The section is already all, and going there again still clears both the query and the
    // filter.
    library->go(LibrarySpaceSection::of(Kind::all));
    EXPECT_EQ(library->query(), QString());
    EXPECT_FALSE(library->filter());
}

// Stands for a file handed over by a run. Seconds is its creation time, which the test uses to
// tell deliveries of the same path apart.
OutputFile delivered(const QString& path, double seconds)
{
    OutputFile output;
    output.id = QUuid::createUuid();
    output.url = *StoredUrl::parse(QUrl::fromLocalFile(path).toString());
    output.created = Timestamp{seconds};
    return output;
}

TEST(LibraryStoreItems, DeliveredFilesAreTakenInOnce)
{
    Library library;
    const QString folder = library.dir.filePath(QStringLiteral("out"));
    writeAll(folder + QStringLiteral("/a.md"), "a");
    writeAll(folder + QStringLiteral("/b.png"), "b");
    // An address that is not a local file is skipped, so this output never becomes an item.
    OutputFile web;
    web.url = *StoredUrl::parse(QStringLiteral("https://example.com/c.md"));
    // Names the same file as a.md by a roundabout path and with a later time. The address is then
    // written by hand, so that the dots are sure to reach the store.
    OutputFile crooked = delivered(folder + QStringLiteral("/../out/./a.md"), 50);
    crooked.url = *StoredUrl::parse(QStringLiteral("file://") + folder + QStringLiteral("/../out/./a.md"));
    run(library->ingest({delivered(folder + QStringLiteral("/a.md"), 10), delivered(folder + QStringLiteral("/b.png"), 20),
                         web, crooked}));
    // Four outputs give two items: the web address is dropped and both spellings of a.md become
    // one. That item has the later time, 50 rather than 10, and the plain path.
    ASSERT_EQ(library->index().items.size(), 2);
    const LibrarySpaceItem newest = library->index().items.first();
    EXPECT_EQ(newest.title, QStringLiteral("a.md"));
    EXPECT_EQ(newest.created, Timestamp{50});
    EXPECT_EQ(*library->url(newest), folder + QStringLiteral("/a.md"));

    // A trashed item still counts as taken in. Delivering its file again, even with a later time,
    // neither brings it back nor adds a second one.
    run(library->trash(newest, true));
    const QByteArray before = readAll(library.indexPath());
    run(library->ingest({delivered(folder + QStringLiteral("/a.md"), 60), delivered(folder + QStringLiteral("/b.png"), 70)}));
    EXPECT_EQ(library->index().items.size(), 2);
    // Equal bytes show that a delivery with nothing new leaves the index unchanged.
    EXPECT_EQ(readAll(library.indexPath()), before);
}

TEST(LibraryStoreItems, DriveLinksRefreshInPlace)
{
    ManualClock clock;
    Library library;
    const LibrarySpaceItem link = run(library->saveDriveReference(driveFile(QStringLiteral("f"), QStringLiteral("Deck"))));
    run(library->rename(link, QStringLiteral("我的")));
    // The item is renamed and trashed first, to see which of these survives when the same Drive
    // file is saved again.
    run(library->trash(link, true));
    clock.advance(5000);
    const LibrarySpaceItem again =
        run(library->saveDriveReference(driveFile(QStringLiteral("f"), QStringLiteral("Deck v2"), QStringLiteral("Bo"))));
    // The Drive id finds the existing item, even in the trash. It is taken out of the trash and
    // gets the new source data, while the title chosen by the user stays.
    EXPECT_EQ(again.id, link.id);
    EXPECT_EQ(again.title, QStringLiteral("我的"));
    EXPECT_FALSE(again.trashed);
    EXPECT_GT(again.updated, link.updated);
    EXPECT_EQ(again.drive->source.name, QStringLiteral("Deck v2"));
    // A link has no file on disk, so there is no local address to give.
    EXPECT_FALSE(library->url(again));
    const QString file = library.dir.filePath(QStringLiteral("Deck.pptx"));
    writeAll(file, "pptx");
    // A local copy is an item of its own, although its Drive id is the same as the link's.
    run(library->importFile(file, driveFile(QStringLiteral("f"), QStringLiteral("Deck"))));
    EXPECT_EQ(library->index().items.size(), 2);
}

TEST(LibraryStoreItems, ImportResolvesLinksAndRefusesFolders)
{
    Library library;
    const QString target = library.dir.filePath(QStringLiteral("real.txt"));
    writeAll(target, "content");
    const QString link = library.dir.filePath(QStringLiteral("link.md"));
    // The link and its target differ in extension, which shows where each part comes from: the
    // name from the link, the bytes from the target.
    QFile::link(target, link);
    const LibrarySpaceItem item = run(library->importFile(link));
    EXPECT_EQ(item.filename, QStringLiteral("link.md"));
    EXPECT_EQ(readAll(*library->url(item)), QByteArray("content"));
    // The library must hold a file of its own; a stored link would break once the target was
    // moved.
    EXPECT_FALSE(QFileInfo(*library->url(item)).isSymLink());
    EXPECT_EQ(failure(library->importFile(library.dir.path())), QStringLiteral("请选择可读取的普通文件。"));
    // The wording for a missing file is left open here; it just has to fail with some message.
    EXPECT_FALSE(failure(library->importFile(library.dir.filePath(QStringLiteral("none")))).isEmpty());
    // Only the successful import has a folder, so the two refused ones left none behind.
    EXPECT_EQ(library.itemFolders().size(), 1);
}

TEST(LibraryStoreItems, EditRefusedAfterAnotherProgramRewroteTheFile)
{
    ManualClock clock;
    Library library;
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::blank, QStringLiteral("页")));
    const QString path = *library->url(page);
    // An edit is passed the text the editor had loaded. The store compares it with the file and
    // writes the new text only if they still agree.
    const QString original = QString::fromUtf8(readAll(path));
    clock.advance(1000);
    run(library->edit(page, QStringLiteral("新内容"), original));
    EXPECT_EQ(readAll(path), QStringLiteral("新内容").toUtf8());
    EXPECT_GT(library->index().items.first().updated, page.updated);

    // The file now says "outside" while the editor's base is still the text of the last save.
    // Writing would lose the other program's change, so the edit must fail and leave the file
    // alone.
    writeAll(path, "outside");
    EXPECT_EQ(failure(library->edit(page, QStringLiteral("mine"), QStringLiteral("新内容"))),
              QStringLiteral("文件已在其他应用中更新。请关闭编辑器并重新打开，以加载最新内容。"));
    EXPECT_EQ(readAll(path), QByteArray("outside"));
}

enum class Replacement { pipe, zeroDeviceLink };

struct ReplacementRow {
    const char* name;
    Replacement kind;
};

void PrintTo(const ReplacementRow& row, std::ostream* out)
{
    *out << row.name;
}

class LibraryEditOfAReplacedFile : public ::testing::TestWithParam<ReplacementRow> {};

// An edited page whose file became a pipe or a link to a device meanwhile:
// the save is refused without opening the pipe or reading the device, and
// what stands there is left.
TEST_P(LibraryEditOfAReplacedFile, IsRefusedWithoutReadingIt)
{
    Library library;
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::blank, QStringLiteral("页")));
    // The POSIX calls below take bytes, so the path is converted to the file system's encoding
    // once.
    const QByteArray path = QFile::encodeName(*library->url(page));
    const QString original = QString::fromUtf8(readAll(QFile::decodeName(path)));
    // The page has to be removed first, since symlink fails when something already stands at the
    // path.
    ASSERT_EQ(::unlink(path.constData()), 0);
    CountingPipe pipe;
    ASSERT_TRUE(pipe.made);
    // In both rows the replacement is a symbolic link, one leading to the pipe and one to the
    // device. Reading /dev/zero never reaches an end, so a save that read it for comparison would
    // not return.
    const char* target = GetParam().kind == Replacement::pipe ? pipe.path.constData() : "/dev/zero";
    ASSERT_EQ(::symlink(target, path.constData()), 0);
    EXPECT_EQ(failure(library->edit(page, QStringLiteral("mine"), original)), QStringLiteral("请选择可读取的普通文件。"));
    // Merely opening the pipe would already count, even if nothing were read from it.
    EXPECT_EQ(pipe.finish(), 0) << "the pipe was opened";
    // The refused save must not have put a regular file in the link's place.
    EXPECT_TRUE(QFileInfo(QFile::decodeName(path)).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryEditOfAReplacedFile,
                         ::testing::Values(ReplacementRow{"pipe", Replacement::pipe},
                                           ReplacementRow{"zero_device_link", Replacement::zeroDeviceLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where an item opens depends on its kind: a page goes to the editor, a website to the preview, a
// Drive link to the desktop.
TEST(LibraryStoreItems, OpeningByKind)
{
    ManualClock clock;
    Library library;
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::checklist, QStringLiteral("清单")));
    run(library->open(page));
    ASSERT_TRUE(library->editor());
    EXPECT_EQ(library->editor()->id, page.id);
    EXPECT_TRUE(library->index().items.first().lastOpened);

    const LibrarySpaceItem site = run(library->create(MaterialTemplate::website, QStringLiteral("站")));
    run(library->open(site));
    ASSERT_TRUE(library->preview());
    EXPECT_EQ(library->preview()->id, site.id);
    // A website can be edited although opening it shows the preview.
    EXPECT_TRUE(library->isEditable(site));

    const LibrarySpaceItem link = run(library->saveDriveReference(driveFile(QStringLiteral("d"), QStringLiteral("Doc"))));
    run(library->open(link));
    EXPECT_EQ(library.opened, QList<QUrl>{QUrl(QStringLiteral("https://docs.google.com/d/1"))});
    EXPECT_FALSE(library->isEditable(link));

    QFile::remove(*library->url(page));
    // Clears the editor left from the first opening, so that the last check can tell whether the
    // failed one set it again.
    library->setEditor(std::nullopt);
    // Kept to show that a failed opening does not count as use, which would move the item up among
    // the recent ones.
    const Timestamp opened = *library->index().items.first().lastOpened;
    clock.advance(1000);
    EXPECT_EQ(failure(library->open(library->index().items.first())),
              QStringLiteral("文件已移到别处或被删除。\n") + *library->url(page));
    EXPECT_EQ(*library->index().items.first().lastOpened, opened);
    EXPECT_FALSE(library->editor());
}

// An index may hold any text as a file name. Names that would lead out of the item's folder, or
// that are no single component, give no path at all.
TEST(LibraryStoreItems, FileNamesThatAreNoPlainComponentGetNoFile)
{
    Library library;
    LibrarySpaceItem item;
    item.id = QUuid::createUuid();
    // In a C path the name with the NUL would end after "a" and point to a different file than the
    // one shown.
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../../etc/passwd"),
                                QStringLiteral("a/b"), QString(), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        item.filename = name;
        EXPECT_FALSE(library->url(item)) << name.toStdString();
        // There is no path to show, so the message lacks the second line that a merely missing
        // file gets.
        EXPECT_EQ(failure(library->open(item)), QStringLiteral("文件已移到别处或被删除。"));
    }
}

TEST(LibraryStoreItems, DriveAddressesOpenOnlyOnGoogleOverHttps)
{
    struct Case {
        const char* url;
        bool opens;
    };
    // An address opens only with https, the host google.com or one below it, the default port and
    // no user name. "google.com.evil.net" merely begins with the name, and "evilgoogle.com" ends
    // in it without a dot before it; spelling out port 443 changes nothing.
    const Case cases[] = {
        {"https://docs.google.com/d/1", true},    {"https://google.com/x", true},
        {"https://drive.google.com:443/x", true}, {"http://docs.google.com/d", false},
        {"https://google.com.evil.net/", false},  {"https://evilgoogle.com/", false},
        {"https://me@docs.google.com/", false},   {"https://docs.google.com:8443/", false},
    };
    for (const Case& c : cases) {
        // A new library for each row, so the opened addresses and the issue start out empty.
        Library library;
        LibrarySpaceItem item;
        item.drive = LibraryDriveAttachment::reference(driveFile(QStringLiteral("i"), QStringLiteral("n"), std::nullopt,
                                                                 QString::fromLatin1(c.url)));
        library->openSource(item);
        EXPECT_EQ(library.opened.size(), c.opens ? 1 : 0) << c.url;
        // A refused address must also tell the user, so exactly the rows that do not open set an
        // issue.
        EXPECT_EQ(library->issue().has_value(), !c.opens) << c.url;
    }
    Library refused;
    // The address itself is acceptable here, and it is the desktop that fails to open it; this too
    // has to be reported.
    refused.desktopAnswers = false;
    LibrarySpaceItem item;
    item.drive = LibraryDriveAttachment::localCopy(driveFile(QStringLiteral("i"), QStringLiteral("n")));
    refused->openSource(item);
    EXPECT_EQ(refused->issue(), QStringLiteral("无法打开此 Google Drive 原件链接。"));
}

TEST(LibraryStoreItems, OpenExternallyRevealsLaunchersInsteadOfRunningThem)
{
    Library library;
    // Opening a .desktop file runs the command in it, so it is shown in the file manager instead.
    // The file is recognised although the import gives it no execute bit here.
    const QString launcher = library.dir.filePath(QStringLiteral("x.desktop"));
    writeAll(launcher, "[Desktop Entry]\nExec=sh\n");
    const QString script = library.dir.filePath(QStringLiteral("run.txt"));
    writeAll(script, "#!/bin/sh\n");
    // The name ends in .txt, so the execute bit is what marks this file as a program.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    library->openExternally(run(library->importFile(launcher)));
    // A delivered program stays where it is, execute bit and all.
    OutputFile output;
    output.url = StoredUrl::fromLocalPath(script);
    run(library->ingest({output}));
    library->openExternally(library->index().items.last());
    EXPECT_TRUE(library.opened.isEmpty());
    EXPECT_EQ(library.revealed.size(), 2);

    const QString plain = library.dir.filePath(QStringLiteral("a.pdf"));
    writeAll(plain, "%PDF");
    // From here on the desktop reports failure, which for an ordinary file has to end in a
    // message.
    library.desktopAnswers = false;
    library->openExternally(run(library->importFile(plain)));
    EXPECT_EQ(library->issue(), QStringLiteral("找不到能打开这个文件的应用。请从文件管理器选择打开方式。"));
}

TEST(LibraryStoreItems, ExportReplacesOrSkipsItsOwnFile)
{
    Library library;
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::blank, QStringLiteral("页")));
    const QString out = library.dir.filePath(QStringLiteral("export"));
    QDir().mkpath(out);
    writeAll(out + QStringLiteral("/页.md"), "old");
    // The first export goes onto an existing file, the second onto the item's own file in the
    // library.
    library.prompts.exports = {out + QStringLiteral("/页.md"), *library->url(page)};
    run(library->exportCopy(page));
    EXPECT_EQ(readAll(out + QStringLiteral("/页.md")), readAll(*library->url(page)));
    // The listing includes hidden files, so a temporary file left over from the replacement would
    // show.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("页.md")});
    // Source and target are the same file now. Copying would replace the item's file with itself,
    // so it is skipped without an issue.
    run(library->exportCopy(page));
    EXPECT_FALSE(library->issue());
    EXPECT_EQ(library.prompts.asked, (QStringList{QStringLiteral("页.md"), QStringLiteral("页.md")}));
}

TEST(LibraryStoreItems, CreateFromAsksThenOpens)
{
    Library library;
    // Starts in the trash, where a new item would not be visible; creating one has to switch the
    // view to all.
    library->go(LibrarySpaceSection::of(Kind::trash));
    library.prompts.names = {QStringLiteral("新页")};
    run(library->createFrom(MaterialTemplate::blank));
    // The prompt is recorded as heading, suggested name and button text, separated by bars.
    EXPECT_EQ(library.prompts.asked, QStringList{QStringLiteral("创建页面|未命名页面|创建")});
    EXPECT_EQ(library->section(), LibrarySpaceSection::of(Kind::all));
    ASSERT_TRUE(library->editor());
    EXPECT_EQ(library->editor()->title, QStringLiteral("新页"));

    // From the catalog: it closes first and the item opens after.
    library->setEditor(std::nullopt);
    // With the catalog showing, createFrom closes it and remembers the item. The item opens only
    // once catalogClosed reports that the catalog has gone.
    library->setShowingTemplates(true);
    library.prompts.names = {QStringLiteral("预算")};
    run(library->createFrom(MaterialTemplate::budget));
    EXPECT_FALSE(library->showingTemplates());
    EXPECT_FALSE(library->preview());
    run(library->catalogClosed());
    ASSERT_TRUE(library->preview());
    EXPECT_EQ(library->preview()->filename, QStringLiteral("预算.xlsx"));
    // The remembered item is used up by the first call, so a second catalogClosed must not open it
    // again.
    library->setPreview(std::nullopt);
    run(library->catalogClosed());
    EXPECT_FALSE(library->preview());

    // Cancel and refusals.
    run(library->createFrom(MaterialTemplate::website));
    // The queued names are used up, so this prompt counts as cancelled, which is no error and
    // makes no item.
    EXPECT_FALSE(library->issue());
    library.prompts.names = {QStringLiteral("a/b")};
    run(library->createFrom(MaterialTemplate::website));
    EXPECT_EQ(library->issue(), QStringLiteral("请输入有效名称，最多 180 个 UTF-8 字节。"));
    // Just the page and the budget exist; the cancelled and the refused attempt added nothing.
    EXPECT_EQ(library->index().items.size(), 2);
}

TEST(LibraryStoreItems, ImportFilesReportsEachFailureAndGoesOn)
{
    Library library;
    const QString good = library.dir.filePath(QStringLiteral("good.txt"));
    writeAll(good, "ok");
    library->setQuery(QStringLiteral("x"));
    // The folder comes first on purpose: its refusal must not keep the good file after it from
    // being imported.
    library.prompts.imports = {{library.dir.path(), good}};
    run(library->importFiles());
    EXPECT_EQ(library->index().items.size(), 1);
    // The failure is reported with the name of the source in front, so the user can tell which of
    // the chosen files it concerns.
    EXPECT_EQ(library->issue(), QFileInfo(library.dir.path()).fileName() + QStringLiteral(" · 请选择可读取的普通文件。"));
    // The search is cleared, since otherwise it could hide the items just imported.
    EXPECT_EQ(library->query(), QString());
}

struct SwapCase {
    const char* name;
    testsupport::SwappedPath::Kind kind;
};

void PrintTo(const SwapCase& row, std::ostream* out)
{
    *out << row.name;
}

class LibraryImportSwappedAfterItsCheck : public ::testing::TestWithParam<SwapCase> {};

// A file swapped for something else while it is imported: the item holds the
// file, else the import is refused; an empty read of a pipe, a copy of a
// device without end or a folder never lands.
TEST_P(LibraryImportSwappedAfterItsCheck, CopiesTheFileOrRefuses)
{
    Library library;
    const QString path = library.dir.filePath(QStringLiteral("报告.md"));
    // While this object is at work the path changes between the file and the row's replacement, so
    // an import may meet either, or a change between its check and its read.
    testsupport::SwappedPath swapped(path, "# 季度报告\n", GetParam().kind);
    ASSERT_TRUE(swapped.made);
    int imported = 0;
    int refused = 0;
    // Until both were met: on a loaded machine the swaps may pause for a while.
    for (int i = 0; (i < 300 || imported == 0 || refused == 0) && i < 40 * 300 && !testing::Test::HasFailure(); ++i) {
        try {
            const LibrarySpaceItem item = run(library->importFile(path));
            // An import that succeeds must hold the complete text; an empty file or a part of it
            // would mean the swap got through.
            EXPECT_EQ(readAll(*library->url(item)), QByteArray("# 季度报告\n")) << "import " << i;
            ++imported;
        } catch (const std::exception&) {
            // The refusal has one wording, whichever moment the swap was noticed at.
            EXPECT_EQ(async::describe(std::current_exception()).toStdString(), "请选择可读取的普通文件。") << "import " << i;
            ++refused;
        }
    }
    swapped.stop();
    // If either count were zero, the swaps would never have met an import in both states and the
    // run would prove little.
    EXPECT_GT(imported, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryImportSwappedAfterItsCheck,
                         ::testing::Values(SwapCase{"pipe", testsupport::SwappedPath::Kind::pipe},
                                           SwapCase{"zero_device_link", testsupport::SwappedPath::Kind::zeroLink},
                                           SwapCase{"folder", testsupport::SwappedPath::Kind::folder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
