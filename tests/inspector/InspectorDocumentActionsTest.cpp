/*
 * Checks what the inspector offers for one shown file: its action titles, whether it opens as a
 * preview, whether a rollback is offered, the wording of the confirmation and the address handed
 * to the browser. Items come from the fixtures' writePreview and editPreview through appliedItem,
 * so they are applied and not live unless a test changes them. A temporary Tree supplies the files
 * where presence on disk matters; the confirmation test works on recorded paths alone.
 */
#include "inspector/InspectorDocumentActions.h"

#include "InspectorFixtures.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace {

// Reduces the actions to their titles in the order offered, so one list comparison checks the
// selection and the order together.
QStringList titles(const QList<inspectordocument::Action>& actions)
{
    QStringList list;
    for (const inspectordocument::Action& action : actions)
        list << action.title;
    return list;
}

TEST(DocumentActions, OfferedByFileAndMode)
{
    Tree tree;
    const QString page = tree.write(QStringLiteral("index.html"), "<p>x</p>");
    const QString drawing = tree.write(QStringLiteral("logo.svg"), "<svg/>");
    const QString copy = QStringLiteral("复制代码");
    const QString reveal = QStringLiteral("在文件管理器中定位");
    const QString browser = QStringLiteral("在默认浏览器打开");
    // gone.html is never written, so its row shows which actions need a file: locating and opening
    // drop out, while copying works on the recorded text. The two page rows differ in the mode
    // alone, which adds the refresh action in front.
    const struct {
        const char* name;
        QString path;
        bool previewMode;
        QStringList titles;
    } rows[] = {
        {"PageInPreview", page, true, {QStringLiteral("刷新预览"), copy, reveal, browser}},
        {"PageAsSource", page, false, {copy, reveal, browser}},
        {"SvgHasNoBrowser", drawing, false, {copy, reveal}},
        {"DeletedFileKeepsCopy", tree.path(QStringLiteral("gone.html")), false, {copy}},
    };
    // The recorded text is the same in all rows, the SVG one included, so the differences come
    // from the path, the file's presence and the mode.
    for (const auto& row : rows)
        EXPECT_EQ(titles(inspectordocument::actions(appliedItem(writePreview(row.path, QStringLiteral("<p>x</p>"))),
                                                    row.previewMode)),
                  row.titles)
            << row.name;

    InspectorFileItem gone = appliedItem(writePreview(tree.path(QStringLiteral("gone.html")), QStringLiteral("<p>turn")));
    EXPECT_EQ(inspectordocument::copiedText(gone), QStringLiteral("<p>turn")) << "the recorded text, file or not";
}

TEST(DocumentActions, PreviewModeAndRollbackControl)
{
    Tree tree;
    const InspectorFileItem page =
        appliedItem(writePreview(tree.write(QStringLiteral("index.html"), "<p>x</p>"), QStringLiteral("<p>x</p>")));
    // The last argument of inPreviewMode is the user's choice, and nullopt leaves it to the
    // automatic rule. A restored file or a live one shows its code even when that choice is true,
    // so those two conditions are tested with true.
    const QList<QUrl> roots{tree.url()};
    EXPECT_TRUE(inspectordocument::inPreviewMode(page, roots, false, std::nullopt)) << "automatic";
    EXPECT_FALSE(inspectordocument::inPreviewMode(page, roots, false, false)) << "the user's choice";
    EXPECT_FALSE(inspectordocument::inPreviewMode(page, roots, true, true)) << "restored shows the code";
    InspectorFileItem live = page;
    live.isLiveStreaming = true;
    EXPECT_FALSE(inspectordocument::inPreviewMode(live, roots, false, true)) << "being written shows the code";

    EXPECT_TRUE(inspectordocument::offersRollback(page, roots, false));
    EXPECT_FALSE(inspectordocument::offersRollback(page, roots, true));
    EXPECT_FALSE(inspectordocument::offersRollback(page, {}, false));
    // gone.txt lies inside the root and carries a snapshot like the page above, so the missing
    // file is what withdraws the offer.
    const InspectorFileItem gone = appliedItem(writePreview(tree.path(QStringLiteral("gone.txt")), QString()));
    EXPECT_FALSE(inspectordocument::offersRollback(gone, roots, false)) << "no file on disk";
}

TEST(DocumentActions, ConfirmationSaysWhatHappens)
{
    // Without a directory the item shows its full path, which the message repeats; the title uses
    // the bare file name. A write counts as a file new in this turn, so undoing it means the
    // trash.
    const InspectorFileItem created = appliedItem(writePreview(QStringLiteral("/p/a.txt"), QString()));
    const inspectordocument::Confirmation trash = inspectordocument::confirmation(created);
    EXPECT_EQ(trash.title, QStringLiteral("回退「a.txt」到本轮修改前？"));
    EXPECT_EQ(trash.message, QStringLiteral("/p/a.txt\n此文件为本轮新建，将移入废纸篓。"));
    EXPECT_EQ(trash.confirm, QStringLiteral("移入废纸篓"));
    EXPECT_EQ(trash.cancel, QStringLiteral("取消"));

    // The same path, now with its directory given, shows as "a.txt". An edit has earlier content
    // to return to, hence the other message and button, even though both texts are empty here.
    const InspectorFileItem edited = appliedItem(editPreview(QStringLiteral("/p/a.txt"), QString(), QString()),
                                                 QUrl::fromLocalFile(QStringLiteral("/p")));
    const inspectordocument::Confirmation restore = inspectordocument::confirmation(edited);
    EXPECT_EQ(restore.message, QStringLiteral("a.txt\n将恢复修改前的内容。如果文件已再次更改，回退会自动取消。"));
    EXPECT_EQ(restore.confirm, QStringLiteral("回退快照"));
}

TEST(DocumentActions, BrowserDestinationOfALocalPage)
{
    Tree tree;
    const QString page = tree.write(QStringLiteral("index.html"), "<p>x</p>");
    const QUrl destination =
        inspectordocument::browserDestination(appliedItem(writePreview(page, QStringLiteral("<p>x</p>"))));
    EXPECT_EQ(destination.toLocalFile(), page);
    // The lambda drops the returned address, as what counts is the message of the exception thrown
    // for a page that is not on disk.
    EXPECT_EQ(testsupport::thrownMessage([&] {
                  inspectordocument::browserDestination(
                      appliedItem(writePreview(tree.path(QStringLiteral("gone.html")), QString())));
              }),
              QStringLiteral("无法读取「gone.html」。文件可能已移动、被删除，或 Tamsel 没有读取权限。"));
}

}  // namespace
