#include "support/EventPump.h"
#include "support/SwappedPath.h"
#include "ui/library/MaterialPreview.h"
#include "ui/library/modules/LibraryHtmlView.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

using Kind = testsupport::SwappedPath::Kind;

struct HtmlSwapCase {
    const char* name;
    Kind kind;
    // What the preview says when it opened the other.
    const char* notice;
};

const char* const moved = "文件已移到别处或被删除。";
const char* const tooLarge = "文件太大，无法在此预览。请用系统应用打开。";

void PrintTo(const HtmlSwapCase& row, std::ostream* out)
{
    *out << row.name;
}

// What an HTML preview shows once settled: the notice's words, or the page's
// title and text as the engine rendered them.
QString shownPage(const MaterialPreview& preview)
{
    const LibraryHtmlView* view = nullptr;
    const QLabel* notice = nullptr;
    pumpUntil([&] {
        notice = preview.findChild<QLabel*>(QStringLiteral("MaterialPreviewNotice"));
        view = preview.findChild<LibraryHtmlView*>();
        return notice || view;
    });
    if (notice)
        return QStringLiteral("notice: ") + notice->text();
    if (!view)
        return QStringLiteral("(nothing)");
    bool finished = false;
    QObject::connect(view, &LibraryHtmlView::loadFinished, [&](bool) { finished = true; });
    if (!pumpUntil([&] { return finished; }))
        return QStringLiteral("(never loaded)");
    QString text;
    bool read = false;
    view->view()->page()->toPlainText([&](const QString& plain) {
        text = plain;
        read = true;
    });
    pumpUntil([&] { return read; });
    return view->view()->page()->title() + QStringLiteral(": ") + text.trimmed();
}

class MaterialPreviewHtml : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    }
};

class MaterialPreviewHtmlSwappedAfterItsCheck : public MaterialPreviewHtml,
                                                public ::testing::WithParamInterface<HtmlSwapCase> {};

// An HTML file swapped for something else while its preview opens: the page
// shows the file as it was opened, else the notice; the engine never gets a
// pipe, a device, a folder or a huge file by its name.
TEST_P(MaterialPreviewHtmlSwappedAfterItsCheck, ShowsTheFileOrTheNotice)
{
    const HtmlSwapCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("清单.html"));
    testsupport::SwappedPath swapped(
        path, "<html><head><meta charset=\"utf-8\"><title>清单</title></head><body>待办事项</body></html>", row.kind);
    ASSERT_TRUE(swapped.made);
    const QString expected = QStringLiteral("清单: 待办事项");
    const QString notice = QStringLiteral("notice: ") + QString::fromUtf8(row.notice);
    int pages = 0;
    int notices = 0;
    // Until both were met a few times: on a loaded machine the swaps may pause for a while.
    for (int i = 0; (i < 24 || pages < 3 || notices < 3) && i < 400 && !testing::Test::HasFailure(); ++i) {
        MaterialPreview preview(path);
        preview.resize(400, 300);
        preview.show();
        const QString seen = shownPage(preview);
        if (seen == expected)
            ++pages;
        else if (seen == notice)
            ++notices;
        else
            ADD_FAILURE() << "preview " << i << " showed " << seen.left(80).toStdString() << " (" << seen.size()
                          << " characters)";
    }
    swapped.stop();
    EXPECT_GE(pages, 3);
    EXPECT_GE(notices, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MaterialPreviewHtmlSwappedAfterItsCheck,
                         ::testing::Values(HtmlSwapCase{"a_pipe", Kind::pipe, moved},
                                           HtmlSwapCase{"a_zero_device_link", Kind::zeroLink, moved},
                                           HtmlSwapCase{"a_huge_sparse_file", Kind::sparse, tooLarge},
                                           HtmlSwapCase{"a_folder", Kind::folder, moved}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine guesses the encoding of a local file: pages shown as bytes read
// the same, whether they declare their encoding or not.
TEST_F(MaterialPreviewHtml, APageReadsAsItsFileDid)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* shows;
    };
    const Row rows[] = {
        {"utf8_undeclared", "<html><head><title>周报</title></head><body>本周进展 ✓</body></html>", "周报: 本周进展 ✓"},
        {"utf8_declared", "<meta charset=\"utf-8\"><title>周报</title>本周进展", "周报: 本周进展"},
        {"gbk_declared", "<meta charset=\"gbk\"><title>\xd6\xdc\xb1\xa8</title>\xb1\xbe\xd6\xdc", "周报: 本周"},
        {"latin1_declared", "<meta charset=\"iso-8859-1\"><title>caf\xe9</title>cr\xe8me", "café: crème"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("页.html")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        MaterialPreview preview(file.fileName());
        preview.resize(400, 300);
        preview.show();
        EXPECT_EQ(shownPage(preview).toStdString(), row.shows);
    }
}

}  // namespace
