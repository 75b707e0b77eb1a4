// One changed file in the inspector: which views it offers, the live-writing
// lock, line citations, the file actions and the rollback's outcomes.
#include "../UiTestSupport.h"

#include "ui/inspector/InspectorDocument.h"
#include "ui/inspector/modules/InspectorWebPreview.h"
#include "ui/reply/OperationCodeViewer.h"

#include "base/Errors.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using uitest::settle;

// Each test builds its subject in two steps. item() writes the recorded text to a real file and
// describes it, then document() derives the Inputs from that description and from what is on disk
// at that moment. The fixture fills in the Inputs itself, so the tests check only how
// InspectorDocument reacts to them. A new fixture per test means an empty folder and no stored
// choice.
class InspectorDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QDir(root.path()).filePath(QStringLiteral("p"));
        QDir().mkpath(folder);
    }
    InspectorFileItem item(const QString& name, OperationCodePreview preview, bool live = false)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        // EXPECT is used because ASSERT's bare return does not compile in a function that returns
        // a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(preview.content.toString().toUtf8());
        file.close();
        // Name and path are overwritten here, so the std::nullopt path given to makeWrite or
        // makeEdit has no effect on the tests.
        preview.fileName = name;
        preview.filePath = path;
        preview.isFileSnapshot = true;
        InspectorFileItem made;
        made.preview = preview;
        // The state is applied even for a live item; only isLiveStreaming sets the two apart.
        made.state = ChatOperation::State::applied;
        made.isLiveStreaming = live;
        made.url = QUrl::fromLocalFile(path);
        made.filePath = name;
        return made;
    }
    OperationCodePreview newPage() const
    {
        OperationCodePreview preview = OperationCodePreview::makeWrite(QStringLiteral("index.html"), std::nullopt,
                                                                       QStringLiteral("<html><body>hi</body></html>"));
        preview.createdNewFile = true;
        return preview;
    }
    // The actions come by value because setPreviewChoice is replaced below; a handler a test put
    // there would be lost. file.url must be set, since it is dereferenced unchecked.
    std::unique_ptr<InspectorDocument> document(const InspectorFileItem& file, InspectorDocument::Actions actions = {},
                                                bool restored = false)
    {
        // The answers the core gives for a file inside the folder with a full snapshot.
        InspectorDocument::Inputs inputs;
        inputs.item = file;
        inputs.roots = {QUrl::fromLocalFile(folder)};
        inputs.canAnchor = true;
        inputs.restored = restored;
        inputs.isNew = file.preview.createdNewFile.value_or(false);
        if (QFileInfo(file.url->toLocalFile()).isFile())
            inputs.existingFile = file.url;
        inputs.canRollback = true;
        const bool page = InspectorDocument::previewable(file.preview);
        // A page whose file is gone still counts as previewable but gets no previewFile.
        inputs.previewFile = page ? inputs.existingFile : std::nullopt;
        // The restored flag is left out on purpose of this value: for a rolled back page it is
        // still true, so the document itself has to turn the preview down.
        inputs.prefersPreview = page && !file.isLiveStreaming;
        actions.setPreviewChoice = [this](std::optional<bool> value) { choice = value; };
        auto shown = std::make_unique<InspectorDocument>(inputs, actions, SkinPalette::classic());
        shown->resize(700, 500);
        shown->show();
        settle();
        return shown;
    }

    QTemporaryDir root;
    QString folder;
    // Last value passed to setPreviewChoice. It starts empty, so comparing it with false also
    // proves that the callback ran.
    std::optional<bool> choice;
};

TEST_F(InspectorDocumentTest, APageOpensAsItsPreviewWithEveryViewOnOffer)
{
    auto shown = document(item(QStringLiteral("index.html"), newPage()));
    EXPECT_TRUE(shown->inPreviewMode());
    EXPECT_TRUE(shown->webPreview());
    // The numbers are the view ids that choose() takes and pickerValue() returns: 0 preview, 1
    // diff, 2 full source.
    const QList<std::pair<int, QString>> options{
        {0, QStringLiteral("预览 UI")}, {1, QStringLiteral("变更 Diff")}, {2, QStringLiteral("完整源码")}};
    EXPECT_EQ(shown->pickerOptions(), options);
    EXPECT_EQ(shown->actionTitles(), (QStringList{QStringLiteral("刷新预览"), QStringLiteral("复制代码"),
                                                  QStringLiteral("在文件管理器中定位"), QStringLiteral("在默认浏览器打开")}));
    EXPECT_TRUE(shown->offersRollback());
    shown->choose(2);
    EXPECT_EQ(choice, false) << "leaving the preview is remembered for the file";
    ASSERT_TRUE(shown->codeViewer());
    EXPECT_EQ(shown->pickerValue(), 2);
    EXPECT_FALSE(shown->actionTitles().contains(QStringLiteral("刷新预览")));
}

TEST_F(InspectorDocumentTest, AScriptOffersTheChangeAndTheFullSourceAndCitesALine)
{
    OperationCodePreview edit = OperationCodePreview::makeEdit(QStringLiteral("run.sh"), std::nullopt,
                                                               QStringLiteral("echo a\n"), QStringLiteral("echo b\n"));
    // item() writes content to disk, so the file on disk holds the new text "echo b\n".
    edit.content = QStringLiteral("echo b\n");
    edit.oldText = QStringLiteral("echo a\n");
    // Declared before the document, so it outlives the callback that writes to it by reference.
    std::optional<CodeSelectionAnchor> cited;
    InspectorDocument::Actions actions;
    actions.anchor = [&](const CodeSelectionAnchor& anchor) { cited = anchor; };
    auto shown = document(item(QStringLiteral("run.sh"), edit), actions);
    // Without a preview the ids stay 1 and 2; they are not renumbered from 0.
    const QList<std::pair<int, QString>> options{{1, QStringLiteral("变更 Diff")}, {2, QStringLiteral("完整源码")}};
    EXPECT_EQ(shown->pickerOptions(), options);
    EXPECT_FALSE(shown->inPreviewMode());
    EXPECT_FALSE(shown->actionTitles().contains(QStringLiteral("在默认浏览器打开")));
    shown->choose(2);
    EXPECT_EQ(shown->pickerValue(), 2);
    // A picked line becomes a code reference of the file.
    OperationCodeViewer* viewer = shown->codeViewer();
    ASSERT_TRUE(viewer);
    settle();
    QPushButton* pick = nullptr;
    for (qsizetype i = 0; i < viewer->rows().size() && !pick; ++i)
        if (viewer->rows()[i].newNumber)
            pick = viewer->lineButton(i);
    ASSERT_TRUE(pick);
    pick->click();
    settle();
    ASSERT_TRUE(cited);
    EXPECT_EQ(cited->path, QStringLiteral("run.sh"));
    EXPECT_EQ(cited->line, 1);
    // The cited text comes without the line break that the recorded content has.
    EXPECT_EQ(cited->text, QStringLiteral("echo b"));
    EXPECT_EQ(shown->selectedLine(), 1);
}

TEST_F(InspectorDocumentTest, ARestoredFileShowsItsStateAndNoRollback)
{
    auto shown = document(item(QStringLiteral("index.html"), newPage()), {}, true);
    EXPECT_FALSE(shown->inPreviewMode()) << "never the preview once rolled back";
    EXPECT_TRUE(shown->codeViewer());
    EXPECT_FALSE(shown->offersRollback());
    // Looked up by object name as well, so the widget must really be absent and not merely
    // reported so.
    EXPECT_FALSE(shown->findChild<QToolButton*>(QStringLiteral("RollbackSnapshot")));
    bool found = false;
    for (QLabel* label : shown->header()->findChildren<QLabel*>())
        found = found || label->text() == QStringLiteral("已回退");
    EXPECT_TRUE(found);
}

TEST_F(InspectorDocumentTest, WhileWritingThePinLocksTheSourceView)
{
    auto shown = document(item(QStringLiteral("index.html"), newPage(), true));
    EXPECT_FALSE(shown->inPreviewMode()) << "a file being written shows its code";
    auto* lock = shown->findChild<QToolButton*>(QStringLiteral("SourceLock"));
    ASSERT_TRUE(lock);
    lock->click();
    // The lock reports the same value as leaving the preview through the picker.
    EXPECT_EQ(choice, false);
}

TEST_F(InspectorDocumentTest, ARollbackReportsItsMessageOrItsFailure)
{
    // A row with a message stands for success. Without one the action throws failure, and the
    // empty message doubles as the expected value of reported, which must then stay unset.
    struct Row {
        const char* name;
        std::optional<QString> message;
        QString failure;
    };
    const Row rows[] = {{"restored", QStringLiteral("已回退 index.html"), {}},
                        {"changed_again", std::nullopt, QStringLiteral("文件已被再次修改，未移入废纸篓。")}};
    for (const Row& row : rows) {
        std::optional<QString> reported;
        InspectorDocument::Actions actions;
        // The co_return makes this lambda a coroutine, so the throw is kept in the task and
        // reaches whoever awaits it, not the direct caller. Captures live in the closure, not in
        // the coroutine frame; row refers to an element of rows, which outlives the loop body.
        actions.rollback = [&row](InspectorFileItem, QList<QUrl>) -> QCoro::Task<QString> {
            if (!row.message)
                throw UserFacingError(row.failure);
            co_return *row.message;
        };
        actions.onRollback = [&](const QString& message) { reported = message; };
        auto shown = document(item(QStringLiteral("index.html"), newPage()), actions);
        shown->rollback();
        settle();
        // Checked for both rows: a failure must end the restoring state just as a success does.
        EXPECT_FALSE(shown->restoring()) << row.name;
        EXPECT_EQ(reported, row.message) << row.name;
        if (!row.message) {
            ASSERT_TRUE(shown->alert()) << row.name;
            EXPECT_EQ(shown->alert()->text(), QStringLiteral("回退未完成"));
            EXPECT_EQ(shown->alert()->informativeText(), row.failure);
            EXPECT_TRUE(shown->offersRollback()) << "the control is offered again";
        }
    }
}

TEST_F(InspectorDocumentTest, CopyTakesTheRecordedTextNotTheFileOnDisk)
{
    const InspectorFileItem page = item(QStringLiteral("index.html"), newPage());
    // The order matters: item() creates the file and document() looks for it, so removing it in
    // between leaves existingFile empty while the recorded text remains.
    QFile::remove(folder + QStringLiteral("/index.html"));
    auto shown = document(page);
    EXPECT_EQ(shown->actionTitles(), (QStringList{QStringLiteral("刷新预览"), QStringLiteral("复制代码")}))
        << "a removed file is neither revealed nor opened";
    shown->trigger(QStringLiteral("复制代码"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("<html><body>hi</body></html>"));
}

}  // namespace
