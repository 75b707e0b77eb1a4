/*
 * Drives a ComposerEditor inside a shown host window with synthetic key, input-method, clipboard
 * and drag events, then checks what comes back out. The helpers deliver events synchronously, so
 * typed or committed text can be checked on the next line. The fixture turns the editor's
 * callbacks into plain state: a send counter, the latest draft text and a list of reported
 * heights. Tests about attachments, key interception or live resizing install their own callback
 * first and then send input. Checks on height, scrolling and focus call uitest::settle() before
 * reading the result.
 */
#include "../UiTestSupport.h"

#include "ui/composer/ComposerEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sends one key press carrying the whole string as its text, with no matching release. Key_unknown
// keeps the press from matching handling tied to a particular key, so only the text matters.
void type(QWidget& widget, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

// Return carries "\r" as its text, while other keys carry none and so insert nothing by
// themselves. Passing repeat as true imitates the auto-repeat of a held key.
void key(QWidget& widget, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers, code == Qt::Key_Return ? QStringLiteral("\r") : QString(), repeat);
    QApplication::sendEvent(&widget, &press);
}

// Sets preedit text only. Qt keeps it outside the document, so toPlainText() doesn't include it.
void compose(QWidget& widget, const QString& preedit)
{
    QInputMethodEvent event(preedit, {});
    QApplication::sendEvent(&widget, &event);
}

// The event has an empty preedit string, so it ends a running composition as well as inserting the
// text. It also works with no composition under way.
void commit(QWidget& widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&widget, &event);
}

// The host is the editor's Qt parent and deletes it, so the raw editor pointer must not be deleted
// by a test. Callbacks are installed before show(), which lets heights record reports made while
// the window first appears.
class ComposerEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(480, 200);
        editor = new ComposerEditor(&host);
        editor->setGeometry(0, 0, 460, 156);
        editor->setPlaceholder(QStringLiteral("向 Tamsel 提问"));
        editor->setSendAction([this] { ++sends; });
        editor->setHeightReport([this](int height) { heights.append(height); });
        QObject::connect(editor, &ComposerEditor::edited, [this](const QString& text) { draft = text; });
        host.show();
        editor->setFocus();
        uitest::settle();
    }

    QWidget host;
    ComposerEditor* editor = nullptr;
    int sends = 0;
    QString draft;
    QList<int> heights;
};

TEST_F(ComposerEditorTest, TypedAndCommittedChineseReachesTheDraftAndReturnSends)
{
    type(*editor, QStringLiteral("你好"));
    commit(*editor, QStringLiteral("世界"));
    EXPECT_EQ(draft, QStringLiteral("你好世界"));
    key(*editor, Qt::Key_Return, Qt::ShiftModifier);
    type(*editor, QStringLiteral("第二行"));
    EXPECT_EQ(draft, QStringLiteral("你好世界\n第二行"));
    EXPECT_EQ(sends, 0);
    // The send action only counts, so nothing clears the draft. That is why the same two lines are
    // still expected after sending.
    key(*editor, Qt::Key_Return);
    key(*editor, Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(sends, 1) << "a held Return sends once";
    EXPECT_EQ(draft, QStringLiteral("你好世界\n第二行")) << "the repeat inserts nothing";
}

TEST_F(ComposerEditorTest, CompositionNeverSendsNorTakesADraftFromOutside)
{
    EXPECT_TRUE(editor->placeholderShown());
    compose(*editor, QStringLiteral("ni"));
    EXPECT_TRUE(editor->composing());
    EXPECT_FALSE(editor->placeholderShown()) << "the placeholder goes as soon as composing starts";
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(sends, 0) << "Return confirms the composition";
    editor->setDraft(QStringLiteral("外面的草稿"));
    EXPECT_EQ(editor->toPlainText(), QString()) << "an outside draft waits for the composition";
    EXPECT_EQ(draft, QString()) << "the draft keeps its value while composing";
    // The committed text alone becomes the draft; the outside text offered during composition does
    // not appear in it.
    commit(*editor, QStringLiteral("你"));
    EXPECT_FALSE(editor->composing());
    EXPECT_EQ(draft, QStringLiteral("你"));

    editor->setDraft(QString());
    EXPECT_TRUE(editor->placeholderShown());
    EXPECT_FALSE(editor->document()->isUndoAvailable()) << "a draft cleared from outside cannot be undone";
}

TEST_F(ComposerEditorTest, CtrlReturnSendsOnlyWithTheCommandShortcut)
{
    editor->setSendShortcut(SendShortcut::cmdEnter);
    type(*editor, QStringLiteral("a"));
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(draft, QStringLiteral("a\n"));
    key(*editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    // Qt sends ShortcutOverride before trying shortcuts. Accepting it makes the key arrive as an
    // ordinary press instead. The event starts out ignored, so an accepted state shows that the
    // editor claimed it.
    QKeyEvent overrideEvent(QEvent::ShortcutOverride, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(editor, &overrideEvent);
    EXPECT_TRUE(overrideEvent.isAccepted()) << "no window shortcut takes the send key";
}

TEST_F(ComposerEditorTest, TheMentionListTakesKeysFirst)
{
    bool open = true;
    // The lambda holds open by reference, so clearing the flag later closes the list without
    // installing a new interceptor. It sees only the key code, never the modifiers, so it would
    // swallow Shift-Return too if that were offered.
    editor->setKeyInterceptor([&](int code) { return open && (code == Qt::Key_Return || code == Qt::Key_Tab); });
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(sends, 0) << "Return accepts the candidate";
    key(*editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(draft, QStringLiteral("\n")) << "Shift-Return is not offered to the list";
    open = false;
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(sends, 1);
}

TEST_F(ComposerEditorTest, PastedFilesBecomeAttachmentsAndTextStaysPlain)
{
    QList<ComposerAttachmentInput> received;
    editor->setAttachmentReceiver([&](const QList<ComposerAttachmentInput>& inputs) { received += inputs; });
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/报告.pdf");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF");
    out.close();

    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)});
    files->setText(QStringLiteral("也有文字"));
    // The clipboard takes ownership of the mime data, so none of the three objects is deleted
    // here.
    QApplication::clipboard()->setMimeData(files);
    editor->paste();
    ASSERT_EQ(received.size(), 1) << "each file once";
    EXPECT_EQ(received.first().url, QUrl::fromLocalFile(file));
    EXPECT_EQ(editor->toPlainText(), QString()) << "nothing is pasted as text with the files";

    auto* path = new QMimeData;
    path->setText(file);
    QApplication::clipboard()->setMimeData(path);
    editor->paste();
    // received accumulates across pastes: one from the URL pair plus one from the path gives 2.
    // The exact text expected after the next paste also shows that the path was not inserted as
    // text.
    EXPECT_EQ(received.size(), 2) << "a pasted path of an existing document attaches it";

    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>粗体</b>"));
    rich->setText(QStringLiteral("粗体"));
    QApplication::clipboard()->setMimeData(rich);
    editor->paste();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("粗体"));
    EXPECT_FALSE(editor->document()->toHtml().contains(QStringLiteral("font-weight:700"))) << "pasted text carries no formatting";
}

TEST_F(ComposerEditorTest, DroppedFilesBecomeAttachmentsAndFocusPutsTheCaretAtTheEnd)
{
    QList<ComposerAttachmentInput> received;
    editor->setAttachmentReceiver([&](const QList<ComposerAttachmentInput>& inputs) { received += inputs; });
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/截图.png");
    QImage(8, 8, QImage::Format_RGB32).save(file);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPointF at(20, 10);
    QDragEnterEvent enterEvent(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag events go to the viewport because a scroll area receives them there, not on its outer
    // widget.
    QApplication::sendEvent(editor->viewport(), &enterEvent);
    EXPECT_TRUE(enterEvent.isAccepted()) << "a file drag is offered a copy";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().url, QUrl::fromLocalFile(file));
    EXPECT_TRUE(editor->toPlainText().isEmpty());

    editor->setDraft(QStringLiteral("第一行\n第二行"));
    QTextCursor start = editor->textCursor();
    start.setPosition(0);
    editor->setTextCursor(start);
    editor->clearFocus();
    editor->requestFocus();
    uitest::settle();
    // The caret was moved to 0 before focus was dropped, so reaching 7 (3 + newline + 3) must come
    // from requestFocus().
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
}

TEST_F(ComposerEditorTest, ReportsItsHeightInWholePointsBetween34And156)
{
    type(*editor, QStringLiteral("一行"));
    uitest::settle();
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.last(), ComposerEditor::minimumHeight);
    // Twelve more lines make thirteen, enough to reach the upper limit. The recorder never resizes
    // the editor.
    for (int i = 0; i < 12; ++i) {
        key(*editor, Qt::Key_Return, Qt::ShiftModifier);
        type(*editor, QStringLiteral("更多"));
    }
    uitest::settle();
    EXPECT_EQ(heights.last(), ComposerEditor::maximumHeight);
    for (int i = 1; i < heights.size(); ++i)
        EXPECT_NE(heights[i], heights[i - 1]) << "only changes are reported";
    editor->setDraft(QString());
    uitest::settle();
    EXPECT_EQ(heights.last(), ComposerEditor::minimumHeight);
}

TEST_F(ComposerEditorTest, AtTheHeightItReportsEveryLineShowsWithoutScrolling)
{
    // Replaces the recorder with one that applies each height, closing the loop between content
    // and size. heights gets no further entries here.
    editor->setHeightReport([this](int height) { editor->setFixedHeight(height); });
    for (int lines = 1; lines <= 4; ++lines) {
        if (lines > 1)
            key(*editor, Qt::Key_Return, Qt::ShiftModifier);
        type(*editor, QStringLiteral("第几行"));
        uitest::settle();
        EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0) << lines << " lines";
        EXPECT_EQ(editor->verticalScrollBar()->value(), 0) << lines << " lines";
    }
    // Lines that wrap as the editor grows never leave it scrolled sideways.
    for (int i = 0; i < 40; ++i) {
        // Each pass adds 28 characters to the fourth line, and settling every time checks the
        // intermediate layouts, not just the final one.
        type(*editor, QStringLiteral("long words to wrap the line "));
        uitest::settle();
        ASSERT_EQ(editor->horizontalScrollBar()->value(), 0) << i;
    }
}

}  // namespace
