/*
 * Follows recorded changes on their way to the inspector's rows. First come single items: how a
 * path resolves and shows, when a change counts as new or as a snapshot, and when it may be rolled
 * back or previewed. Then come the choice of the selected row and inspectoritems::items, which
 * folds a run's records, running step and prepared preview into a list. Last, InspectorItemsCache
 * must give the same list as that fold while doing less work, so the uncached function serves as
 * its reference.
 */
#include "inspector/InspectorItems.h"

#include "InspectorFixtures.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace inspectortest;

namespace {

// One path case. An expected url of nullopt means the item stays without a location, and its id
// then falls back to the shown text.
struct PathRow {
    const char* name;
    QString filePath;  // empty: none recorded
    QString fileName;
    std::optional<QString> directory;
    bool live;
    std::optional<QString> url;  // expected location
    QString shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathRow; without it a failing row would be printed as raw bytes.
void PrintTo(const PathRow& row, std::ostream* out)
{
    *out << row.name;
}

class ItemPaths : public ::testing::TestWithParam<PathRow> {};

TEST_P(ItemPaths, ResolveAndShow)
{
    const PathRow& row = GetParam();
    OperationCodePreview preview;
    preview.fileName = row.fileName;
    // An empty row path leaves filePath unset instead of storing an empty string, so the item has
    // just its fileName to go by.
    if (!row.filePath.isEmpty())
        preview.filePath = row.filePath;
    const std::optional<QUrl> directory =
        row.directory ? std::optional<QUrl>(QUrl::fromLocalFile(*row.directory)) : std::nullopt;
    // No state is given, as these rows are about paths alone; live is passed because it changes
    // how a bare name is treated.
    const InspectorFileItem item = InspectorFileItem::make(preview, directory, std::nullopt, row.live);
    // Stops here on a mismatch, since the check below dereferences item.url whenever the row
    // expects one.
    ASSERT_EQ(item.url.has_value(), row.url.has_value());
    if (row.url)
        EXPECT_EQ(item.url->toLocalFile(), *row.url);
    EXPECT_EQ(item.filePath, row.shown);
    EXPECT_EQ(item.id(), row.url ? *row.url : row.shown);
}

// With "/p" as directory, "src/../app.js" resolves to "/p/app.js" and shows as "app.js".
// "/pq/x.txt" starts with the same characters but lies in another folder, so containment has to go
// by whole path parts and the path shows in full. "." is the directory itself, which leaves
// nothing relative to show. A bare name is placed in the directory once the change is finished,
// but not while it is live, when its real folder is not yet known.
INSTANTIATE_TEST_SUITE_P(
    Rows, ItemPaths,
    ::testing::Values(
        PathRow{"RelativeWithDotDot", "src/../app.js", "app.js", "/p", false, "/p/app.js", "app.js"},
        PathRow{"NestedRelative", "src/app.js", "app.js", "/p/", false, "/p/src/app.js", "src/app.js"},
        PathRow{"AbsoluteOutside", "/q/x.txt", "x.txt", "/p", false, "/q/x.txt", "/q/x.txt"},
        PathRow{"SiblingPrefixIsOutside", "/pq/x.txt", "x.txt", "/p", false, "/pq/x.txt", "/pq/x.txt"},
        PathRow{"DotIsTheFolder", ".", ".", "/p", false, "/p", "/p"},
        PathRow{"NoDirectoryStaysRelative", "a/./b/../c.txt", "c.txt", std::nullopt, false, std::nullopt, "a/c.txt"},
        PathRow{"NoDirectoryKeepsLeadingUp", "a/../../x", "x", std::nullopt, false, std::nullopt, "../x"},
        PathRow{"FileNameWhenNoPath", "", "notes.md", "/p", false, "/p/notes.md", "notes.md"},
        PathRow{"LiveNameOnlyGetsNoLocation", "", "index.html", "/p", true, std::nullopt, "index.html"},
        PathRow{"LiveWithPathIsResolved", "/p/./index.html", "index.html", "/p", true, "/p/index.html",
                "index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized cases run under "Rows/ItemPaths", so a plain TEST may reuse the suite name
// without mixing fixtures.
TEST(ItemPaths, TildeExpandsToHome)
{
    OperationCodePreview preview = writePreview(QStringLiteral("~/notes/a.md"), QString());
    // A directory is given on purpose: "~/notes/a.md" must go to the home folder and not become a
    // folder named "~" below "/p".
    const InspectorFileItem item = appliedItem(preview, QUrl::fromLocalFile(QStringLiteral("/p")));
    ASSERT_TRUE(item.url);
    EXPECT_EQ(item.url->toLocalFile(), QDir::homePath() + QStringLiteral("/notes/a.md"));
}

TEST(ItemPaths, NormalizedRelativePath)
{
    // A ".." cancels the part before it, and one with nothing left to cancel is kept: in
    // "a/../../x" the first removes "a" and the second stays, giving "../x". A leading slash and
    // doubled slashes vanish, and "./" leaves an empty string.
    const std::pair<const char*, const char*> rows[] = {
        {"a/./b/../c.txt", "a/c.txt"}, {"../x", "../x"}, {"a/../../x", "../x"},
        {"/x/y", "x/y"},               {"./", ""},       {"a//b", "a/b"},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(InspectorFileItem::normalizedRelativePath(QString::fromUtf8(path)), QString::fromUtf8(expected))
            << path;
}

// Holds two separate expectations for one change: whether it made a new file, and whether its
// preview can serve as a snapshot of the file.
struct SnapshotRow {
    const char* name;
    OperationCodePreview preview;
    std::optional<State> state;
    bool live;
    bool isNew;
    bool snapshot;
};

void PrintTo(const SnapshotRow& row, std::ostream* out)
{
    *out << row.name;
}

// Takes the preview by value, so the change lands on a copy and the shared constants below keep
// their content for the other rows.
OperationCodePreview with(OperationCodePreview preview, const std::function<void(OperationCodePreview&)>& change)
{
    change(preview);
    return preview;
}

// The starting points of the rows below, one write and one edit of the same path; the other rows
// differ from one of them in a single respect.
const OperationCodePreview newFile = writePreview(QStringLiteral("/p/a.txt"), QStringLiteral("x\n"));
const OperationCodePreview edited = editPreview(QStringLiteral("/p/a.txt"), QStringLiteral("old\n"), QStringLiteral("x\n"));

class Snapshots : public ::testing::TestWithParam<SnapshotRow> {};

TEST_P(Snapshots, NewAndSnapshot)
{
    const SnapshotRow& row = GetParam();
    const InspectorFileItem item = InspectorFileItem::make(row.preview, std::nullopt, row.state, row.live);
    EXPECT_EQ(item.isNew(), row.isNew);
    EXPECT_EQ(inspectoritems::hasSnapshot(item), row.snapshot);
}

// State and liveness decide the snapshot but leave isNew alone: a failed or live write still
// counts as new. A snapshot takes an applied, finished change that is marked as one, is not
// truncated and has its baseline. It also needs something to go back to: either the file was new,
// or the old text is recorded. That is why a write marked as not new, for which writePreview
// records no old text, loses both answers.
INSTANTIATE_TEST_SUITE_P(
    Rows, Snapshots,
    ::testing::Values(
        SnapshotRow{"NewFile", newFile, State::applied, false, true, true},
        SnapshotRow{"EditedFile", edited, State::applied, false, false, true},
        SnapshotRow{"NoState", newFile, std::nullopt, false, true, false},
        SnapshotRow{"Failed", newFile, State::failed, false, true, false},
        SnapshotRow{"Live", newFile, State::applied, true, true, false},
        SnapshotRow{"Snippet", with(edited, [](auto& p) { p.isFileSnapshot.reset(); }), State::applied, false, false,
                    false},
        SnapshotRow{"Truncated", with(newFile, [](auto& p) { p.isTruncated = true; }), State::applied, false, true,
                    false},
        SnapshotRow{"NoBaseline", with(edited, [](auto& p) { p.baselineUnavailable = true; }), State::applied, false,
                    false, false},
        SnapshotRow{"WriteMarkedNotNew", with(newFile, [](auto& p) { p.createdNewFile = false; }), State::applied,
                    false, false, false},
        SnapshotRow{"EditWithoutOldText", with(edited, [](auto& p) { p.oldText.reset(); }), State::applied, false,
                    false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// canRollback, existingFile and previewFile over a real tree with links.
class ItemFiles : public ::testing::Test {
protected:
    // tree is the allowed root and outside a separate folder beyond it. Both are fresh for each
    // test, as GoogleTest builds a new fixture every time.
    Tree tree;
    Tree outside;

    // Lays out the cases where a path's text and its real place disagree: "out" leads from the
    // root into the other folder, "in" leads back to the root, and alias.txt is a link to a
    // regular file. dir.html is a folder with a page's name, so an extension check alone would
    // accept it.
    void SetUp() override
    {
        tree.write(QStringLiteral("a.txt"), "x\n");
        tree.write(QStringLiteral("page.html"), "<p>hi</p>");
        tree.folder(QStringLiteral("dir.html"));
        outside.write(QStringLiteral("b.txt"), "x\n");
        outside.write(QStringLiteral("page.html"), "<p>out</p>");
        tree.link(QStringLiteral("out"), outside.path());
        tree.link(QStringLiteral("in"), tree.path());
        tree.link(QStringLiteral("alias.txt"), tree.path(QStringLiteral("a.txt")));
    }

    // The default content equals what SetUp writes to a.txt and b.txt, so the item agrees with the
    // file on disk unless a test passes other text.
    InspectorFileItem item(const QString& path, const QString& content = QStringLiteral("x\n")) const
    {
        return appliedItem(writePreview(path, content));
    }
    QList<QUrl> roots() const { return {tree.url()}; }
};

TEST_F(ItemFiles, CanRollback)
{
    struct Row {
        const char* name;
        InspectorFileItem item;
        QList<QUrl> roots;
        bool allowed;
    };
    // Setting recordedOutput to the item's own url marks the file as delivered, which allows the
    // rollback even with no roots at all.
    InspectorFileItem delivered = item(outside.path(QStringLiteral("b.txt")));
    delivered.recordedOutput = delivered.url;
    // The path still names a.txt while the recorded name says other.txt; such a record contradicts
    // itself and is refused.
    InspectorFileItem renamed = item(tree.path(QStringLiteral("a.txt")));
    renamed.preview.fileName = QStringLiteral("other.txt");
    // Resolves to a file inside the root, yet is refused because the recorded path itself is
    // relative.
    InspectorFileItem relative = appliedItem(writePreview(QStringLiteral("a.txt"), QStringLiteral("x\n")), tree.url());
    InspectorFileItem unfinished = item(tree.path(QStringLiteral("a.txt")));
    unfinished.state = State::draft;

    // MissingFileInsideRoot shows that canRollback does not ask for the file to exist;
    // offersRollback adds that condition. None of the .env, id_rsa.pub and server.PEM files is
    // created either, so their names alone are the ground for refusal, the extension in any case.
    // "out/b.txt" lies under the root as text, but its link leads elsewhere, while "in/a.txt"
    // comes back to the root and passes. The home folder is a root in the tilde row, so there the
    // form of the path is what counts.
    const Row rows[] = {
        {"InsideRoot", item(tree.path(QStringLiteral("a.txt"))), roots(), true},
        {"MissingFileInsideRoot", item(tree.path(QStringLiteral("gone.txt"))), roots(), true},
        {"NoRoots", item(tree.path(QStringLiteral("a.txt"))), {}, false},
        {"DeliveredOutsideRoots", delivered, {}, true},
        {"OutsideRoots", item(outside.path(QStringLiteral("b.txt"))), roots(), false},
        {"ThroughLinkOut", item(tree.path(QStringLiteral("out/b.txt"))), roots(), false},
        {"ThroughLinkIn", item(tree.path(QStringLiteral("in/a.txt"))), roots(), true},
        {"EnvFile", item(tree.path(QStringLiteral(".env"))), roots(), false},
        {"PrivateKey", item(tree.path(QStringLiteral("id_rsa.pub"))), roots(), false},
        {"Certificate", item(tree.path(QStringLiteral("server.PEM"))), roots(), false},
        {"FileNameDiffers", renamed, roots(), false},
        {"RelativeRecordedPath", relative, roots(), false},
        {"TildeRecordedPath", item(QStringLiteral("~/a.txt")), {QUrl::fromLocalFile(QDir::homePath())}, false},
        {"NoSnapshot", unfinished, roots(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(inspectoritems::canRollback(row.item, row.roots), row.allowed) << row.name;
}

TEST_F(ItemFiles, ExistingFileIsARegularFileItself)
{
    // The rule looks at the last part of the path: alias.txt is itself a link and is refused,
    // while "out/b.txt" is a regular file merely reached through a linked folder and is accepted.
    const struct {
        const char* name;
        QString path;
        bool exists;
    } rows[] = {
        {"Regular", tree.path(QStringLiteral("a.txt")), true},
        {"Missing", tree.path(QStringLiteral("gone.txt")), false},
        {"Folder", tree.path(QStringLiteral("dir.html")), false},
        {"LinkToRegular", tree.path(QStringLiteral("alias.txt")), false},
        {"RegularBehindFolderLink", tree.path(QStringLiteral("out/b.txt")), true},
    };
    for (const auto& row : rows) {
        const std::optional<QUrl> file = inspectoritems::existingFile(item(row.path));
        EXPECT_EQ(file.has_value(), row.exists) << row.name;
    }
    // A relative path without a directory has no location, so there is nothing to look up on disk.
    EXPECT_FALSE(inspectoritems::existingFile(appliedItem(writePreview(QStringLiteral("rel.txt"), {}))));
}

TEST_F(ItemFiles, PreviewFile)
{
    // Delivered, live and failed variants of a page that exists on disk, so a differing answer
    // comes from the item's status and not from a missing file.
    InspectorFileItem delivered = item(outside.path(QStringLiteral("page.html")));
    delivered.recordedOutput = delivered.url;
    InspectorFileItem live = item(tree.path(QStringLiteral("page.html")));
    live.isLiveStreaming = true;
    InspectorFileItem failed = item(tree.path(QStringLiteral("page.html")));
    failed.state = State::failed;
    // An accepted path comes back resolved: "in/page.html" gives the root's own page.html.
    // "out/page.html" is a real page as well, but its resolved place lies outside the root. The
    // same outside page is accepted once recorded as delivered.
    const struct {
        const char* name;
        InspectorFileItem item;
        std::optional<QString> file;
    } rows[] = {
        {"InsideRoot", item(tree.path(QStringLiteral("page.html"))), tree.path(QStringLiteral("page.html"))},
        {"OutsideRoot", item(outside.path(QStringLiteral("page.html"))), std::nullopt},
        {"DeliveredOutsideRoot", delivered, outside.path(QStringLiteral("page.html"))},
        {"ResolvedThroughLinkOut", item(tree.path(QStringLiteral("out/page.html"))), std::nullopt},
        {"ResolvedThroughLinkIn", item(tree.path(QStringLiteral("in/page.html"))),
         tree.path(QStringLiteral("page.html"))},
        {"FolderNamedPage", item(tree.path(QStringLiteral("dir.html"))), std::nullopt},
        {"NotAPage", item(tree.path(QStringLiteral("a.txt"))), std::nullopt},
        {"Live", live, std::nullopt},
        {"Failed", failed, std::nullopt},
    };
    for (const auto& row : rows) {
        const std::optional<QUrl> file = inspectoritems::previewFile(row.item, roots());
        // The comparison below reads row.file as soon as a file is returned, so the two must agree
        // on presence first.
        ASSERT_EQ(file.has_value(), row.file.has_value()) << row.name;
        if (file)
            EXPECT_EQ(file->toLocalFile(), *row.file) << row.name;
    }
}

TEST(PrefersPreview, RecordedMarkupWhenNoFileIsThere)
{
    // With no file to show, the recorded markup has to look complete.
    // "<h1>x</h1>\n<p>y</p></body>\n" opens no html element and ends in a closing tag, so it
    // passes; "<html><body><p>x</p></body>" also ends in a closing tag but leaves html open.
    // Trailing white space and the case of tags or extension do not matter. An SVG may also close
    // itself with "/>", though a child that does so, as in "<svg><rect/>", does not close the
    // root.
    const struct {
        const char* name;
        const char* fileName;
        const char* content;
        bool truncated;
        bool prefers;
    } rows[] = {
        {"FragmentEndingInCloseTag", "index.html", "<h1>x</h1>\n<p>y</p></body>\n", false, true},
        {"OpenHtmlNotClosed", "index.html", "<html><body><p>x</p></body>", false, false},
        {"WholeHtml", "index.HTM", "<!doctype html><HTML lang=zh><body></body></HTML>", false, true},
        {"TextOnly", "index.html", "hello", false, false},
        {"Truncated", "index.html", "<p>x</p>", true, false},
        {"SvgClosed", "logo.svg", "<svg viewBox='0 0 1 1'><rect/></svg>  ", false, true},
        {"SvgSelfClosing", "logo.svg", "<svg width='1' />", false, true},
        {"SvgOpen", "logo.svg", "<svg><rect/>", false, false},
        {"NotAPage", "notes.md", "<p>x</p>", false, false},
    };
    for (const auto& row : rows) {
        // The random folder name directly under the root directory keeps the path from matching a
        // real file, so the answer rests on the recorded text.
        OperationCodePreview preview = writePreview(QStringLiteral("/nowhere-") + QUuid::createUuid().toString(QUuid::Id128)
                                                        + u'/' + QString::fromUtf8(row.fileName),
                                                    QString::fromUtf8(row.content));
        if (row.truncated)
            preview.isTruncated = true;
        EXPECT_EQ(inspectoritems::prefersPreview(appliedItem(preview), {}), row.prefers) << row.name;
        // The same preview while live must answer false, even for rows whose markup is complete.
        InspectorFileItem live = appliedItem(preview);
        live.isLiveStreaming = true;
        EXPECT_FALSE(inspectoritems::prefersPreview(live, {})) << row.name << " while live";
    }
}

TEST(PrefersPreview, AFileInsideRootWinsOverIncompleteText)
{
    Tree tree;
    tree.write(QStringLiteral("index.html"), "<p>");
    OperationCodePreview preview = writePreview(tree.path(QStringLiteral("index.html")), QStringLiteral("<p>"));
    preview.isTruncated = true;
    // The text is both cut short and unclosed, so the file on disk is what makes the first answer
    // true. Without roots that file is out of reach, and the text alone decides again.
    EXPECT_TRUE(inspectoritems::prefersPreview(appliedItem(preview), {tree.url()}));
    EXPECT_FALSE(inspectoritems::prefersPreview(appliedItem(preview), {}));
}

TEST(Icons, ByExtension)
{
    // The extension is matched in any case, as "a.HTML" shows. Names without a known extension,
    // ".env" among them, fall back to the plain document icon.
    const std::pair<const char*, const char*> rows[] = {
        {"a.swift", "swift"},      {"a.HTML", "chevron.left.forwardslash.chevron.right"},
        {"a.svg", "chevron.left.forwardslash.chevron.right"}, {"a.tsx", "curlybraces"},
        {"a.css", "curlybraces"},  {"run.zsh", "terminal"},
        {"Makefile", "doc.text"},  {".env", "doc.text"},
    };
    for (const auto& [name, icon] : rows)
        EXPECT_EQ(inspectoritems::icon(appliedItem(writePreview(QString::fromUtf8(name), {}))), QString::fromUtf8(icon))
            << name;
}

TEST(Selected, ByIdThenUniqueNameThenFirst)
{
    // Two rows share the name index.html and one is unique, so the rows below can tell a match by
    // id from a match by name.
    const QList<InspectorFileItem> items{
        appliedItem(writePreview(QStringLiteral("/p/a/index.html"), {})),
        appliedItem(writePreview(QStringLiteral("/p/b/index.html"), {})),
        appliedItem(writePreview(QStringLiteral("/p/app.js"), {})),
    };
    // The path is tried as an id first, then as a file name. "app.js" names one item and selects
    // it; "index.html" names two, so the name settles nothing and the first item is taken, just as
    // for an unknown path or none.
    const struct {
        const char* name;
        std::optional<QString> path;
        std::optional<QString> id;
    } rows[] = {
        {"NoPath", std::nullopt, QStringLiteral("/p/a/index.html")},
        {"ExactId", QStringLiteral("/p/b/index.html"), QStringLiteral("/p/b/index.html")},
        {"UniqueName", QStringLiteral("app.js"), QStringLiteral("/p/app.js")},
        {"SharedNameGivesFirst", QStringLiteral("index.html"), QStringLiteral("/p/a/index.html")},
        {"UnknownGivesFirst", QStringLiteral("/q/none.txt"), QStringLiteral("/p/a/index.html")},
    };
    for (const auto& row : rows) {
        const std::optional<InspectorFileItem> item = inspectoritems::selected(items, row.path);
        ASSERT_TRUE(item) << row.name;
        EXPECT_EQ(item->id(), *row.id) << row.name;
    }
    // The fallback to the first item has nothing to return for an empty list, with or without a
    // path.
    EXPECT_FALSE(inspectoritems::selected({}, std::nullopt));
    EXPECT_FALSE(inspectoritems::selected({}, QStringLiteral("a")));
}

TEST(Items, OneRowPerFileHoldingTheLatestAppliedChange)
{
    const QString a = QStringLiteral("/p/a.txt");
    const ChatOperation write = operationOf(writePreview(a, QStringLiteral("1")));
    const ChatOperation edit = operationOf(editPreview(a, QStringLiteral("1"), QStringLiteral("2")));
    const ChatOperation other = operationOf(writePreview(QStringLiteral("/p/b.txt"), QStringLiteral("b")));
    const ChatOperation failed = operationOf(editPreview(a, QStringLiteral("2"), QStringLiteral("3")), State::failed);
    const ChatOperation relative = operationOf(writePreview(QStringLiteral("x/../a.txt"), QStringLiteral("4")));

    // Followed for a.txt: the write opens its row with "1", the edit turns it into "2", the failed
    // edit to "3" is passed over, and "x/../a.txt" resolves under "/p" to the same file and leaves
    // "4". The row keeps the position it got from the first change, ahead of b.txt.
    const QList<InspectorFileItem> rows =
        inspectoritems::items({write, other, edit, failed, relative}, std::nullopt, std::nullopt,
                              QUrl::fromLocalFile(QStringLiteral("/p")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id(), a) << "at the place of the first change";
    EXPECT_EQ(rows[0].preview.content.toString(), QStringLiteral("4")) << "the last applied change, by its resolved path";
    EXPECT_EQ(rows[1].id(), QStringLiteral("/p/b.txt"));

    const QList<InspectorFileItem> kept = inspectoritems::items({write, failed}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].state, State::applied) << "a failed change does not displace an applied one";
}

// Only changes that reached the disk are listed: a failed or interrupted step
// (refused, declined, steered away at its card) whose preview is not the
// snapshot taken after a write has none.
TEST(Items, AFailedStepThatWroteNothingListsNoChange)
{
    const QString a = QStringLiteral("/p/a.txt");
    // As the tool call proposed it; a write replaces it by the snapshot.
    const OperationCodePreview proposed = writePreview(a, QStringLiteral("1"), std::nullopt);
    const OperationCodePreview written = writePreview(a, QStringLiteral("1"), true);
    struct Row {
        const char* name;
        std::optional<State> state;
        OperationCodePreview preview;
        bool recorded;  // a recorded step, else the running one
        qsizetype rows;
    };
    // The preview's snapshot flag settles the failed and interrupted cases: unset means nothing
    // was written and no row appears, true means the step stopped after its write and the change
    // is listed. A step without a state is still streaming and is shown even though its preview is
    // a proposal.
    const Row rows[] = {
        {"refused_record", State::failed, proposed, true, 0},
        {"refused_running_step", State::failed, proposed, false, 0},
        {"failed_edit_record", State::failed, editPreview(a, QStringLiteral("1"), QStringLiteral("2"), std::nullopt), true, 0},
        {"failed_after_its_write", State::failed, written, true, 1},
        {"interrupted_record", State::interrupted, proposed, true, 0},
        {"interrupted_running_step", State::interrupted, proposed, false, 0},
        {"interrupted_after_its_write", State::interrupted, written, true, 1},
        {"applied_record", State::applied, written, true, 1},
        {"streaming_step", std::nullopt, proposed, false, 1},
    };
    for (const Row& row : rows) {
        // Passes the state explicitly even when it is nullopt, since leaving it out would make the
        // operation applied.
        const ChatOperation operation = operationOf(row.preview, row.state);
        const QList<InspectorFileItem> items =
            row.recorded ? inspectoritems::items({operation}, std::nullopt, std::nullopt, std::nullopt)
                         : inspectoritems::items({}, operation, std::nullopt, std::nullopt);
        EXPECT_EQ(items.size(), row.rows) << row.name;
        // A new cache for each row, so its answer cannot come from an earlier one; the cache has
        // to apply the same filter as the plain fold.
        InspectorItemsCache cache;
        const QList<ChatOperation> operations =
            row.recorded ? QList<ChatOperation>{operation} : QList<ChatOperation>{};
        const std::optional<ChatOperation> current = row.recorded ? std::nullopt : std::optional(operation);
        EXPECT_EQ(cache.items(operations, current, std::nullopt, std::nullopt), items) << row.name;
    }
}

TEST(Items, LiveChangesComeLastAndDisplaceOnlySnippets)
{
    const QString a = QStringLiteral("/p/a.txt");
    // With the snapshot flag unset this is a snippet, which a later live change to the same file
    // may replace; the whole-file write below may not be replaced that way.
    OperationCodePreview snippet = editPreview(a, QStringLiteral("1"), QStringLiteral("2"), std::nullopt);
    const ChatOperation appliedSnippet = operationOf(snippet);
    const ChatOperation appliedWhole = operationOf(writePreview(a, QStringLiteral("1")));
    ChatOperation running = operationOf(editPreview(a, QStringLiteral("2"), QStringLiteral("3")), std::nullopt);
    const OperationCodePreview preparing = writePreview(QStringLiteral("/p/new.html"), QStringLiteral("<p>"));

    // running edits the snippet's file and takes over its row at index 0, shown as a draft because
    // it has no state yet. preparing names another file and is added after it.
    const QList<InspectorFileItem> overSnippet =
        inspectoritems::items({appliedSnippet}, running, preparing, std::nullopt);
    ASSERT_EQ(overSnippet.size(), 2);
    EXPECT_TRUE(overSnippet[0].isLiveStreaming) << "a streaming change replaces an applied snippet";
    EXPECT_EQ(overSnippet[0].state, State::draft);
    EXPECT_EQ(overSnippet[1].id(), QStringLiteral("/p/new.html"));
    EXPECT_TRUE(overSnippet[1].isLiveStreaming);

    const QList<InspectorFileItem> overWhole = inspectoritems::items({appliedWhole}, running, std::nullopt, std::nullopt);
    ASSERT_EQ(overWhole.size(), 1);
    EXPECT_FALSE(overWhole[0].isLiveStreaming) << "an applied whole-file change stays";

    // The same step as above, now applied: it no longer counts as live, so it replaces the
    // whole-file change like a recorded one would and the content becomes "3".
    running.state = State::applied;
    const QList<InspectorFileItem> finished = inspectoritems::items({appliedWhole}, running, std::nullopt, std::nullopt);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0].isLiveStreaming) << "an applied current step is not live";
    EXPECT_EQ(finished[0].preview.content.toString(), QStringLiteral("3"));

    // A live preview with just a name gets no location, even with a directory given. Its id is
    // therefore "a.txt", which does not match "/p/a.txt", and the two are not merged.
    OperationCodePreview nameOnly;
    nameOnly.fileName = QStringLiteral("a.txt");
    const QList<InspectorFileItem> unresolved = inspectoritems::items({appliedWhole}, std::nullopt, nameOnly,
                                                                      QUrl::fromLocalFile(QStringLiteral("/p")));
    ASSERT_EQ(unresolved.size(), 2) << "a prepared name without a path gets a row of its own";
    EXPECT_EQ(unresolved[1].id(), QStringLiteral("a.txt"));
}

}  // namespace

namespace {

// A run as the window sees it between frames: its records, the running step
// and the directory the paths resolve against.
struct RunState {
    // These four members are the arguments of inspectoritems::items and of the cache, so one
    // change to a RunState reaches both calls alike.
    QList<ChatOperation> operations;
    std::optional<ChatOperation> current;
    std::optional<OperationCodePreview> preparing;
    std::optional<QUrl> directory = QUrl::fromLocalFile(QStringLiteral("/p"));
};

// Spreads 30 changes over six files, f0.js to f5.js, mixing writes, edits, failures and two
// spellings of a path. Multiples of three are written as "src/../fN.js", which under "/p" meets
// the same files as the absolute form. Six records without a preview are mixed in, one after every
// fifth change starting with the first, which makes 36 records in all.
RunState startingRun()
{
    RunState run;
    for (int i = 0; i < 30; ++i) {
        const QString path = i % 3 == 0 ? QStringLiteral("src/../f%1.js").arg(i % 6) : QStringLiteral("/p/f%1.js").arg(i % 6);
        const OperationCodePreview preview = i % 4 == 0 ? editPreview(path, QStringLiteral("a"), QString::number(i), i % 8 == 0)
                                                        : writePreview(path, QString::number(i));
        run.operations.append(operationOf(preview, i % 7 == 0 ? State::failed : State::applied));
        if (i % 5 == 0)
            run.operations.append(ChatOperation{});  // a step without a file
    }
    // Still streaming, on a file the records also touch. The last change recorded there, i = 26,
    // is an applied whole-file write, so this step takes over the row only once it is applied
    // itself.
    run.current = operationOf(writePreview(QStringLiteral("/p/f2.js"), QStringLiteral("live")), std::nullopt);
    return run;
}

// mostFolded is the upper limit for cache.lastFolded() after the step's change.
struct CacheStep {
    const char* name;
    std::function<void(RunState&)> change;
    qsizetype mostFolded;  // -1: no bound
};

}  // namespace

// The cache answers what a fresh fold answers through every kind of change a
// run goes through, and a frame that changes only the end folds only the end.
TEST(ItemsCache, AnswersAsAFreshFoldThroughARunsChanges)
{
    // The steps build on each other: each changes the run the previous one left, so their order
    // and the record positions they name belong together. With 36 records at the start, a limit of
    // 9 cannot be met by folding them all again. It is set from the third call on and for changes
    // at the end of the run; changes near the front or to the directory are checked for the right
    // answer alone.
    const QList<CacheStep> steps{
        {"first call", [](RunState&) {}, -1},
        {"same frame again", [](RunState&) {}, -1},
        {"and again", [](RunState&) {}, 9},
        {"the running step grows",
         [](RunState& run) { run.current->codePreview->content = QStringLiteral("live and more"); }, 9},
        {"a step is recorded", [](RunState& run) { run.operations.append(operationOf(writePreview(QStringLiteral("/p/g.js"), QStringLiteral("g")))); }, 9},
        {"the last record changes in place",
         [](RunState& run) { run.operations.last().codePreview->content = QStringLiteral("g2"); }, 9},
        {"the last record fails", [](RunState& run) { run.operations.last().state = State::failed; }, 9},
        {"a prepared preview", [](RunState& run) { run.preparing = writePreview(QStringLiteral("/p/f1.js"), QStringLiteral("p")); }, 9},
        {"the running step is applied", [](RunState& run) { run.current->state = State::applied; }, 9},
        {"an early record changes state", [](RunState& run) { run.operations[2].state = State::failed; }, -1},
        {"an early record is removed", [](RunState& run) { run.operations.removeAt(1); }, -1},
        {"a record comes first",
         [](RunState& run) { run.operations.prepend(operationOf(writePreview(QStringLiteral("/p/h.js"), QStringLiteral("h")))); },
         -1},
        {"an equal preview in another box",
         [](RunState& run) {
             // Index 4 must hold a record with a preview, as it is dereferenced. After the removal
             // and the insertion before this step it is the change made for i = 3. The value stays
             // equal, so the expected rows do not change either.
             run.operations[4].codePreview = OperationCodePreview(*std::as_const(run.operations[4]).codePreview);
         },
         -1},
        {"records cut short", [](RunState& run) { run.operations.resize(12); }, -1},
        {"another directory", [](RunState& run) { run.directory = QUrl::fromLocalFile(QStringLiteral("/q")); }, -1},
        {"no directory", [](RunState& run) { run.directory.reset(); }, -1},
        {"no records", [](RunState& run) { run.operations.clear(); }, -1},
    };
    // One cache lives through all the steps, so whatever it kept from the last frame meets the
    // next change. The prepared preview and the applied running step stay set to the end, so even
    // the step without records has rows to compare.
    InspectorItemsCache cache;
    RunState run = startingRun();
    for (const CacheStep& step : steps) {
        step.change(run);
        const QList<InspectorFileItem> expected =
            inspectoritems::items(run.operations, run.current, run.preparing, run.directory);
        // Stops at the first difference, since the later steps would go on from a cache already
        // known to disagree.
        ASSERT_EQ(cache.items(run.operations, run.current, run.preparing, run.directory), expected) << step.name;
        // Read right after the cache's items call, because lastFolded tells about the latest one.
        // The plain fold above does not go through the cache.
        if (step.mostFolded >= 0)
            EXPECT_LE(cache.lastFolded(), step.mostFolded) << step.name;
    }
}

// Two runs asked for in turn, as the window does for the shown and the
// inspected run, each keep their fold.
TEST(ItemsCache, KeepsRunsAskedForInTurn)
{
    InspectorItemsCache cache;
    const RunState first = startingRun();
    RunState second = startingRun();
    // Cuts the second run to its first 20 records, still well over the limit of 9, so folding it
    // anew would show.
    second.operations = second.operations.mid(0, 20);
    // Gives each record a newly built preview of equal value; records without a file have none to
    // copy and are passed over.
    for (ChatOperation& operation : second.operations)
        if (operation.codePreview)
            operation.codePreview = OperationCodePreview(*std::as_const(operation).codePreview);
    // Rounds 0 and 1 let the cache see both runs twice, and the limit applies from round 2. A
    // cache remembering one run alone would fold everything again at each turn and exceed it.
    for (int round = 0; round < 3; ++round) {
        // The cast gives both pointers the type const RunState*; first is const and second is not,
        // and a braced list in a range-for needs a single element type.
        for (const RunState* run : {&first, static_cast<const RunState*>(&second)}) {
            const QList<InspectorFileItem> expected =
                inspectoritems::items(run->operations, run->current, run->preparing, run->directory);
            ASSERT_EQ(cache.items(run->operations, run->current, run->preparing, run->directory), expected) << round;
            if (round > 1)
                EXPECT_LE(cache.lastFolded(), 9) << round;
        }
    }
}
