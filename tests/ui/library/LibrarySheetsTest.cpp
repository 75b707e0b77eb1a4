/*
 * Drives the library's text editor, file previews, HTML view and template pictures as real widgets
 * and checks what they show and what bytes end up on disk. The editor tests import a file into a
 * temporary library, open an editor on the resulting item and then compare the library's copy, not
 * the source file. Widgets are found by object name, so those names are part of what is tested.
 * Saving, PDF drawing, office reading and playback finish through the event loop, so such results
 * are awaited with pumpUntil() before they are checked. Several tests depend on the machine: sound
 * output, an X server, or reference pictures on disk.
 */
#include "../../library/LibraryStoreSupport.h"
#include "../CountingPipe.h"

#include "support/EventPump.h"
#include "ui/library/modules/LibraryHtmlView.h"
#include "ui/library/LibraryTextEditor.h"
#include "ui/app/TamselApp.h"
#include "ui/library/LibraryTemplateArt.h"
#include "ui/library/MaterialPreview.h"
#include "ui/library/MediaViewModule.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextCursor>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QDataStream>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace librarytest;

namespace {

// Members are destroyed in reverse order, so the editor goes before the library it was built on.
// Keep the editor last.
struct EditorCase {
    Library library;
    LibrarySpaceItem item;
    std::unique_ptr<LibraryTextEditor> editor;

    // The editor opens the imported item, so a test that wants to touch the edited file must ask
    // library->url(item) for its path; writing to the source path is not the same thing.
    explicit EditorCase(const QByteArray& content, const QString& name = QStringLiteral("a.md"))
    {
        const QString source = library.dir.filePath(name);
        writeAll(source, content);
        item = run(library->importFile(source));
        editor = std::make_unique<LibraryTextEditor>(item, *library);
        editor->show();
    }
    QPushButton* button(const QString& name) const { return editor->findChild<QPushButton*>(name); }
};

TEST(LibraryTextEditor, SizeLimitIsFourMillionBytes)
{
    // Ten bytes times 400000 is exactly 4000000, which must still load. The one extra "j" below
    // makes 4000001 and is refused, so the limit is inclusive and counts bytes.
    const QByteArray lines = QByteArray("abcdefghi\n").repeated(400000);
    EditorCase fits(lines);
    EXPECT_TRUE(fits.editor->isLoaded());
    EditorCase over(lines + "j");
    EXPECT_FALSE(over.editor->isLoaded());
    EXPECT_EQ(over.editor->errorText(), QStringLiteral("文件太大，请用其他编辑器打开。"));
    EXPECT_FALSE(over.editor->findChild<QPlainTextEdit*>()->isEnabled());
    EXPECT_FALSE(over.button(QStringLiteral("LibraryEditorSave"))->isEnabled());
}

TEST(LibraryTextEditor, InvalidUtf8DoesNotLoadAndClosesWithoutAsking)
{
    // The bytes FF and FE cannot occur in UTF-8. The space after them ends the hex escape; without
    // it the "ba" of "bad" would be read as more hex digits.
    EditorCase invalid(QByteArray("ok \xff\xfe bad"));
    EXPECT_FALSE(invalid.editor->isLoaded());
    EXPECT_FALSE(invalid.editor->errorText().isEmpty());
    invalid.button(QStringLiteral("LibraryEditorClose"))->click();
    EXPECT_FALSE(invalid.editor->isVisible());
    // A file that did not load has no edits to lose, so closing must not create a message box
    // under the editor.
    EXPECT_FALSE(invalid.editor->findChild<QMessageBox*>());
}

TEST(LibraryTextEditor, ChangedStateFollowsTheText)
{
    // Braces are needed here: with round ones, EditorCase empty(QByteArray()) would declare a
    // function instead of a variable.
    EditorCase empty{QByteArray()};
    EXPECT_TRUE(empty.editor->isLoaded());
    QPushButton* save = empty.button(QStringLiteral("LibraryEditorSave"));
    EXPECT_FALSE(save->isEnabled());
    empty.editor->setText(QStringLiteral("x"));
    EXPECT_TRUE(save->isEnabled());
    // Back at the text that was loaded, Save must go off again. A flag that is merely set on the
    // first edit would fail here.
    empty.editor->setText(QString());
    EXPECT_FALSE(save->isEnabled());
    empty.button(QStringLiteral("LibraryEditorClose"))->click();
    EXPECT_FALSE(empty.editor->isVisible());
}

TEST(LibraryTextEditor, OutsideChangeRefusesTheSaveAndTheDiscardQuestionGuardsTheText)
{
    EditorCase editing(QByteArray("start"));
    editing.editor->setText(QStringLiteral("mine"));
    const QString path = *editing.library->url(editing.item);
    // Replaces the library's copy after the editor has read it, as another application would, so
    // that the save meets a file other than the one it loaded.
    writeAll(path, "theirs");
    editing.editor->save();
    // The refusal arrives through the event loop, and a non-empty errorText() is its sign. The
    // checks after it hold both sides: the typed text stays in the editor and the other writer's
    // bytes stay on disk.
    ASSERT_TRUE(pumpUntil([&] { return !editing.editor->errorText().isEmpty(); }, 5000));
    EXPECT_EQ(editing.editor->errorText(), QStringLiteral("文件已在其他应用中更新。请关闭编辑器并重新打开，以加载最新内容。"));
    EXPECT_EQ(editing.editor->text(), QStringLiteral("mine"));
    EXPECT_EQ(readAll(path), QByteArray("theirs"));
    EXPECT_TRUE(editing.editor->isVisible());

    // Escape is refused while changed.
    editing.editor->reject();
    EXPECT_TRUE(editing.editor->isVisible());
    editing.button(QStringLiteral("LibraryEditorClose"))->click();
    // Found right after the click, with the editor still waiting for an answer. A question run
    // with a nested exec() would keep click() from returning, and the test would hang.
    auto* question = editing.editor->findChild<QMessageBox*>(QStringLiteral("LibraryDiscardQuestion"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("放弃本次编辑？"));
    QStringList buttons;
    for (QAbstractButton* button : question->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("继续编辑")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("放弃编辑")));
    // Return keeps editing.
    ASSERT_TRUE(question->defaultButton());
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("继续编辑"));
    // The button is picked by its label, so the test does not rely on the order of buttons(). That
    // call returns a list by value, so the loop has its own copy while the click closes the box.
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("继续编辑"))
            button->click();
    EXPECT_TRUE(editing.editor->isVisible());
    EXPECT_EQ(editing.editor->text(), QStringLiteral("mine"));
    editing.button(QStringLiteral("LibraryEditorClose"))->click();
    // Looked up again because the first question was already answered. Choosing to continue must
    // not count as consent for the next close.
    question = editing.editor->findChild<QMessageBox*>(QStringLiteral("LibraryDiscardQuestion"));
    ASSERT_TRUE(question);
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("放弃编辑"))
            button->click();
    EXPECT_FALSE(editing.editor->isVisible());
    EXPECT_EQ(readAll(path), QByteArray("theirs"));
}

TEST(LibraryTextEditor, SavingWritesAndCloses)
{
    EditorCase editing(QByteArray("start"));
    editing.editor->setText(QStringLiteral("新"));
    editing.editor->save();
    // Closing is the sign of success. A refused save leaves the editor open with an error text, as
    // in the test above, so here it would run into the timeout.
    ASSERT_TRUE(pumpUntil([&] { return !editing.editor->isVisible(); }, 5000));
    EXPECT_EQ(readAll(*editing.library->url(editing.item)), QStringLiteral("新").toUtf8());
}

// The editor changes only what is typed: a file's line ends, no-break spaces,
// byte order mark and separators come back as they were.
struct KeptBytes {
    // One file as raw bytes and what it must hold after the same three edits. The name labels the
    // row in the test's name and in failure messages.
    const char* name;
    QByteArray file;
    QByteArray afterTyping;  // "z", Enter at the start and "x" at the end typed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeptBytes. Without it a failure would print the struct as a dump of raw bytes.
void PrintTo(const KeptBytes& row, std::ostream* out)
{
    *out << row.name;
}

class LibraryTextEditorBytes : public testing::TestWithParam<KeptBytes> {};

// Works in two passes over the same bytes, each with its own library. The first opens and closes
// and must find nothing changed; the second types at both ends and saves. A conversion on loading
// that alters the text would already show in the first pass as a changed state or a discard
// question.
TEST_P(LibraryTextEditorBytes, OpeningChangesNothingAndTypingChangesOnlyWhatIsTyped)
{
    const KeptBytes& row = GetParam();
    EditorCase opened(row.file, QStringLiteral("a.txt"));
    ASSERT_TRUE(opened.editor->isLoaded()) << opened.editor->errorText().toStdString();
    EXPECT_FALSE(opened.editor->isChanged());
    EXPECT_FALSE(opened.button(QStringLiteral("LibraryEditorSave"))->isEnabled());
    opened.button(QStringLiteral("LibraryEditorClose"))->click();
    EXPECT_FALSE(opened.editor->findChild<QMessageBox*>(QStringLiteral("LibraryDiscardQuestion")));
    EXPECT_FALSE(opened.editor->isVisible());

    EditorCase typing(row.file, QStringLiteral("a.txt"));
    auto* text = typing.editor->findChild<QPlainTextEdit*>(QStringLiteral("LibraryEditorText"));
    ASSERT_TRUE(text);
    text->setFocus();
    text->moveCursor(QTextCursor::Start);
    // Real key events rather than setText(), which replaces the whole text and so would not show
    // what typing does to the untouched parts. Without a modifier Key_Z types a small "z".
    QTest::keyClick(text, Qt::Key_Z);
    QTest::keyClick(text, Qt::Key_Return);
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_X);
    ASSERT_TRUE(typing.button(QStringLiteral("LibraryEditorSave"))->isEnabled());
    typing.button(QStringLiteral("LibraryEditorSave"))->click();
    ASSERT_TRUE(pumpUntil([&] { return !typing.editor->isVisible(); }, 5000)) << typing.editor->errorText().toStdString();
    // Compared as bytes, so a changed line end or a lost mark counts even where the text would
    // look the same on screen.
    EXPECT_EQ(readAll(*typing.library->url(typing.item)), row.afterTyping);
}

// U+00A0 in UTF-8. QPlainTextEdit's toPlainText() turns it into an ordinary space, so a save built
// on that text alone would lose it.
const QByteArray kNbsp = "\xc2\xa0";
// The UTF-8 byte order mark. What is typed at the start has to land after it, as the "bom" row
// expects.
const QByteArray kBom = "\xef\xbb\xbf";

// Enter takes the line end of the file: "one\r\ntwo\r\n" gains "z\r\n" in front, while "one\rtwo"
// gains "z\r". In the mixed row, with one CRLF and two LF, the new line gets LF and the old CRLF
// stays. The separators row holds U+2028 and U+2029, which toPlainText() would turn into line
// feeds; its literals are split so that the following "b" and "c" are not taken as hex digits.
INSTANTIATE_TEST_SUITE_P(
    Files, LibraryTextEditorBytes,
    testing::Values(KeptBytes{"crlf", "one\r\ntwo\r\n", "z\r\none\r\ntwo\r\nx"},
                    KeptBytes{"cr", "one\rtwo", "z\rone\rtwox"},
                    KeptBytes{"mixed", "a\r\nb\nc\n", "z\na\r\nb\nc\nx"},
                    KeptBytes{"nbsp", "a" + kNbsp + "b\n" + kNbsp, "z\na" + kNbsp + "b\n" + kNbsp + "x"},
                    KeptBytes{"bom", kBom + "a\r\nb", kBom + "z\r\na\r\nbx"},
                    KeptBytes{"separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", "z\na\xe2\x80\xa8" "b\xe2\x80\xa9" "cx"},
                    KeptBytes{"blank lines", "\r\n\r\n", "z\r\n\r\n\r\nx"}),
    [](const testing::TestParamInfo<KeptBytes>& info) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so "blank lines"
        // must become "blank_lines".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Shows when the suffix alone settles the kind and when the content has a say.
TEST(MaterialPreview, KindsByFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        MaterialPreview::Kind kind;
    };
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        // The block closes the buffer before the bytes are used. The picture is made in memory so
        // that the test needs no data file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // An image or PDF suffix with unreadable content falls back to a notice at once. Office and
    // media files keep their kind even with junk inside, because their reading comes later and
    // reports its own failure.
    const Case cases[] = {
        {"a.png", png, MaterialPreview::Kind::image},
        {"broken.png", "not a png", MaterialPreview::Kind::notice},
        {"notes.md", "# hi", MaterialPreview::Kind::text},
        {"b.xlsx", "PK", MaterialPreview::Kind::office},
        {"e.docx", "PK", MaterialPreview::Kind::office},
        {"c.mp4", "....", MaterialPreview::Kind::media},
        {"f.zip", "PK", MaterialPreview::Kind::notice},
        {"d.pdf", "not a pdf", MaterialPreview::Kind::notice},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeAll(path, c.content);
        MaterialPreview preview(path);
        EXPECT_EQ(preview.kind(), c.kind) << c.name;
    }
    MaterialPreview missing(dir.filePath(QStringLiteral("gone.png")));
    EXPECT_EQ(missing.kind(), MaterialPreview::Kind::notice);
    // No such file exists here: kindOf() goes by the name, and the capital suffix shows that case
    // does not matter.
    EXPECT_EQ(MaterialPreview::kindOf(QStringLiteral("x.HTM")), MaterialPreview::Kind::html);
}

// A PDF shows its pages as pictures, each as large as its page at 96 dpi.
TEST(MaterialPreview, ShowsThePagesOfAPdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("两页.pdf"));
    {
        // The painter and then the writer are destroyed at the end of this block, which finishes
        // the document. A preview opened inside the block would meet an incomplete file.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("first"));
        writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("second"));
    }
    MaterialPreview preview(path);
    ASSERT_EQ(preview.kind(), MaterialPreview::Kind::pdf);
    auto* scroll = preview.findChild<QScrollArea*>(QStringLiteral("MaterialPreviewPdf"));
    ASSERT_NE(scroll, nullptr);
    // The pages are drawn off the main thread.
    ASSERT_TRUE(pumpUntil([&] { return !scroll->findChild<QLabel*>(QStringLiteral("MaterialPreviewPdfWaiting")); }, 20000));
    // Counts the labels under the scrolled widget, so an additional label there, such as a
    // caption, would break the count of two pages.
    const QList<QLabel*> pages = scroll->widget()->findChildren<QLabel*>();
    ASSERT_EQ(pages.size(), 2);
    // A5 is 420 by 595 points, which at 96 dpi gives about 560 by 793 pixels (420 * 96 / 72 =
    // 560). The tolerance of 2 takes up rounding.
    const QSizeF points = QPageSize(QPageSize::A5).size(QPageSize::Point);
    for (const QLabel* page : pages) {
        const QPixmap picture = page->pixmap();
        ASSERT_FALSE(picture.isNull());
        EXPECT_NEAR(picture.width(), points.width() * 96 / 72, 2);
        EXPECT_NEAR(picture.height(), points.height() * 96 / 72, 2);
    }
}

// A broken office file ends its reading with the reader's reason.
TEST(MaterialPreview, ABrokenOfficeFileSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("坏.xlsx"));
    writeAll(path, "PK not a workbook");
    MaterialPreview preview(path);
    auto* text = preview.findChild<QPlainTextEdit*>(QStringLiteral("MaterialPreviewOffice"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->placeholderText(), QStringLiteral("正在读取…"));
    // The placeholder doubles as the state of the reading: it holds the waiting words until the
    // reader ends, then the reason. The text itself must stay empty, so that an error cannot be
    // taken for the file's content.
    ASSERT_TRUE(pumpUntil([&] { return text->placeholderText() != QStringLiteral("正在读取…"); }, 20000));
    EXPECT_FALSE(text->placeholderText().isEmpty());
    EXPECT_TRUE(text->toPlainText().isEmpty());
}

// A sound file plays by itself; the button pauses it and plays it again.
TEST(MaterialPreview, AudioStartsByItself)
{
    QTemporaryDir dir;
    // Two seconds of 8 kHz mono 16-bit silence.
    const quint32 samples = 16000;
    // Writes a 44-byte WAV header by hand. The RIFF size leaves out its own first 8 bytes: 36 of
    // remaining header plus 16000 * 2 = 32000 bytes of sound make 32036. The format fields after
    // the chunk size 16 are PCM, one channel, 8000 samples and 16000 bytes a second, 2 bytes a
    // sample, 16 bits. writeRawData() is used for the tags because streaming a C string would put
    // a length before it.
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    // Goes around the stream, whose position stays at byte 44. Anything streamed after this would
    // overwrite the sound instead of following it.
    wav.append(QByteArray(int(samples * 2), '\0'));
    const QString path = dir.filePath(QStringLiteral("录音.wav"));
    writeAll(path, wav);

    mediaviewmodule::chooseBackend();  // as main does, before the media libraries start
    // Asking for the outputs already uses Qt Multimedia, so this check cannot move above
    // chooseBackend().
    if (QMediaDevices::audioOutputs().isEmpty() || QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "plays only to a sound device (LibraryDeskPreview covers the machine without one)";
    MaterialPreview preview(path);
    preview.resize(600, 400);
    preview.show();
    EXPECT_EQ(preview.kind(), MaterialPreview::Kind::media);
    // The view comes from the media module, loaded now.
    EXPECT_EQ(preview.findChild<QWidget*>(QStringLiteral("MaterialPreviewMediaMissing")), nullptr);
    auto* media = preview.findChild<QWidget*>(QStringLiteral("MaterialPreviewMedia"));
    ASSERT_NE(media, nullptr);
    auto* player = media->findChild<QMediaPlayer*>();
    auto* play = media->findChild<QToolButton*>(QStringLiteral("MaterialPreviewPlay"));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->icon().isNull());
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(path));
    // Nothing has called play() or clicked the button, so reaching this state shows that the
    // preview started the sound itself.
    ASSERT_TRUE(pumpUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }, 10000))
        << player->errorString().toStdString();
    // The tool tip names what a click would do next, not the current state: pause while playing,
    // play while paused.
    EXPECT_EQ(play->toolTip(), QStringLiteral("暂停"));
    play->click();
    EXPECT_TRUE(pumpUntil([&] { return player->playbackState() == QMediaPlayer::PausedState; }, 10000));
    EXPECT_EQ(play->toolTip(), QStringLiteral("播放"));
}

// allows() takes the wanted address and the page's own file. A fragment still means the same
// document, so "#top" passes, while even a style sheet in the same folder is refused.
TEST(LibraryHtmlView, OnlyTheFileItselfMayLoad)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a/page.html"));
    EXPECT_TRUE(LibraryHtmlView::allows(file, file));
    EXPECT_TRUE(LibraryHtmlView::allows(QUrl(file.toString() + QStringLiteral("#top")), file));
    EXPECT_FALSE(LibraryHtmlView::allows(QUrl::fromLocalFile(QStringLiteral("/tmp/a/style.css")), file));
    EXPECT_FALSE(LibraryHtmlView::allows(QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), file));
    EXPECT_FALSE(LibraryHtmlView::allows(QUrl(QStringLiteral("http://127.0.0.1:9/x.png")), file));
}

// Renders the page under a real X server: no script runs, no request leaves.
TEST(LibraryHtmlView, NoScriptAndNoRequest)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    // Chromium does not start as root with its sandbox on. The variable has to be set before the
    // view starts the engine.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A local server on a port chosen by the system stands in for the outside world; the page
    // below points at it, and a connection counts even if no request is completed.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    QTemporaryDir dir;
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    writeAll(dir.filePath(QStringLiteral("secret.txt")), "secret");
    // The page reaches for the server through a style sheet, an image and a fetch, and its script
    // also renames the page. An unchanged title therefore shows that the script did not run, and a
    // count of zero that nothing was asked of the server.
    writeAll(page, (QStringLiteral("<html><head><title>static</title><link rel=stylesheet href=\"") + base +
                    QStringLiteral("s.css\"></head><body><img src=\"") + base +
                    QStringLiteral("i.png\"><iframe src=\"secret.txt\"></iframe><script>document.title='ran';"
                                   "fetch('") + base + QStringLiteral("f');</script></body></html>"))
                       .toUtf8());
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    LibraryHtmlView view(file.readAll(), QStringLiteral("page.html"));
    view.resize(400, 300);
    view.show();
    bool finished = false;
    QObject::connect(&view, &LibraryHtmlView::loadFinished, [&](bool) { finished = true; });
    ASSERT_TRUE(pumpUntil([&] { return finished; }, 30000));
    // The condition is never true, so this simply runs the event loop for half a second to let a
    // late request arrive. Its false result is expected and ignored.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(view.view()->page()->title(), QStringLiteral("static"));
    EXPECT_EQ(connections, 0);
}

// An empty kind is passed on to render() as it is and yields the picture stored as "collection".
struct ArtCase {
    const char* name;
    std::optional<MaterialTemplate> kind;
};

// Mean absolute difference per channel, alpha included, from 0 for equal pictures to 255. One
// pixel that differs by 40 in red alone gives 40 / 4 = 10. Different sizes return the maximum
// straight away, so the pixel loops can use one set of bounds. The pictures must not be empty,
// since their area is the divisor.
double difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                     std::abs(qAlpha(p) - qAlpha(q));
        }
    return total / (4.0 * a.width() * a.height());
}

// Set TAMSEL_WRITE_REFERENCES=1 to draw the reference pictures afresh.
TEST(LibraryTemplateArt, MatchesReferencesAtThreeSizes)
{
    const ArtCase cases[] = {{"checklist", MaterialTemplate::checklist}, {"portfolio", MaterialTemplate::portfolio},
                             {"budget", MaterialTemplate::budget},       {"website", MaterialTemplate::website},
                             {"blank", MaterialTemplate::blank},         {"collection", std::nullopt}};
    // The plain canvas, half of it, and one that is wider at the same height. In the last the
    // scale stays 1 and 300 - 224 = 76 columns are left over.
    const QList<QSize> sizes{QSize(224, 160), QSize(112, 80), QSize(300, 160)};
    // Being set is enough, whatever the value, so "0" also switches writing on. Such a run
    // overwrites the references and skips the comparisons.
    const bool write = qEnvironmentVariableIsSet("TAMSEL_WRITE_REFERENCES");
    // The app's own font, whatever the locale makes the default.
    TamselApp::applyAppFont();
    for (const ArtCase& c : cases) {
        for (const QSize size : sizes) {
            const QImage drawn = librarytemplateart::render(c.kind, size).convertToFormat(QImage::Format_ARGB32);
            const QString name = QStringLiteral(TAMSEL_TEST_DATA "/library/%1-%2x%3.png")
                                     .arg(QString::fromLatin1(c.name))
                                     .arg(size.width())
                                     .arg(size.height());
            if (write) {
                QDir().mkpath(QFileInfo(name).absolutePath());
                drawn.save(name);
                continue;
            }
            const QImage reference(name);
            ASSERT_FALSE(reference.isNull()) << name.toStdString();
            // The limit is a mean, which leaves room for small differences in drawing edges and
            // text. At 224 by 160 it equals about 560 opaque pixels turned from black to white, so
            // a small detail can change without failing here.
            EXPECT_LT(difference(drawn, reference.convertToFormat(QImage::Format_ARGB32)), 3.0) << name.toStdString();
            if (size.width() == 300) {
                // The canvas keeps its scale and leaves the right 76 points empty.
                EXPECT_EQ(qAlpha(drawn.pixel(230, 80)), 0) << c.name;
                EXPECT_EQ(qAlpha(drawn.pixel(299, 5)), 0) << c.name;
            }
        }
    }
}

TEST(LibraryTemplateArt, ChecklistAndBlankDifferOnlyInTitleAndFill)
{
    const QImage checklist = librarytemplateart::render(MaterialTemplate::checklist, QSize(224, 160));
    const QImage blank = librarytemplateart::render(MaterialTemplate::blank, QSize(224, 160));
    // Canvas fill: grey 0.929 against 0.951, in the corner left of the sheet.
    EXPECT_NEAR(qRed(checklist.pixel(10, 80)), 237, 1);
    // 0.951 * 255 is about 242.5, so with a tolerance of 1 both 242 and 243 pass. The other fill,
    // 0.929 * 255, comes to about 237.
    EXPECT_NEAR(qRed(blank.pixel(10, 80)), 242.5, 1);
    // The sheet runs past the foot of the canvas on both.
    EXPECT_EQ(checklist.pixel(112, 159), QColor(Qt::white).rgba());
    EXPECT_EQ(blank.pixel(112, 159), QColor(Qt::white).rgba());
    // The rounded clip leaves the corners clear.
    EXPECT_EQ(qAlpha(checklist.pixel(0, 0)), 0);
}

}  // namespace

namespace {

// What a document's file may have been replaced with after it was kept.
enum class NotAFile { pipe, zeroDevice, socket, folder, sparse };

// The error is the exact message the editor must show, so a row also tells which of its checks did
// the refusing.
struct NotAFileRow {
    const char* name;
    NotAFile kind;
    const char* error;
};

void PrintTo(const NotAFileRow& row, std::ostream* out)
{
    *out << row.name;
}

class LibraryTextEditorNotAFile : public testing::TestWithParam<NotAFileRow> {};

// Imports an ordinary note, then puts something else at the library's path for it, so the item
// still looks like a document when the editor is opened on it.
TEST_P(LibraryTextEditorNotAFile, IsRefusedWithoutWaitingOrReading)
{
    const NotAFileRow& row = GetParam();
    Library library;
    const QString source = library.dir.filePath(QStringLiteral("notes.md"));
    writeAll(source, "# 笔记\n");
    const LibrarySpaceItem item = run(library->importFile(source));
    const QByteArray path = QFile::encodeName(*library->url(item));
    // The name has to be free first: symlink(), bind() and mkdir() fail on a path that exists.
    ASSERT_EQ(::unlink(path.constData()), 0);
    CountingPipe pipe;
    // This local hides the system call of the same name, hence the :: in front of socket() below.
    // The value -1 marks the rows that have none to close.
    int socket = -1;
    switch (row.kind) {
    case NotAFile::pipe:
        ASSERT_TRUE(pipe.made);
        // Opening a pipe for reading normally waits until a writer comes, so an editor that opened
        // it could hang the window.
        ASSERT_EQ(::symlink(pipe.path.constData(), path.constData()), 0);
        break;
    case NotAFile::zeroDevice:
        // This device gives zero bytes without end, so reading it to the end would not finish.
        ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0);
        break;
    case NotAFile::socket: {
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that one byte is left for the closing zero, which the zero-initialised
        // address already holds. A very long temporary folder would fail here rather than bind a
        // cut-off name.
        ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        break;
    }
    case NotAFile::folder:
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        break;
    case NotAFile::sparse: {
        QFile sparse(QString::fromUtf8(path));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Sets the length to 10 GiB without writing data, so on a file system with sparse files it
        // takes almost no space. It is still a regular file and has to be stopped by its size.
        ASSERT_TRUE(sparse.resize(10LL * 1024 * 1024 * 1024));
        break;
    }
    }
    LibraryTextEditor editor(item, *library);
    // No events are run in between, so the refusal must be complete when the constructor returns.
    EXPECT_FALSE(editor.isLoaded());
    EXPECT_EQ(editor.errorText(), QString::fromUtf8(row.error));
    // The count is taken after the editor has had its try. It says something in the pipe row; in
    // the others nothing leads to the pipe.
    EXPECT_EQ(pipe.finish(), 0) << "the pipe was opened";
    if (socket >= 0)
        ::close(socket);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LibraryTextEditorNotAFile,
    testing::Values(NotAFileRow{"pipe", NotAFile::pipe, "请选择可读取的普通文件。"},
                    NotAFileRow{"zeroDevice", NotAFile::zeroDevice, "请选择可读取的普通文件。"},
                    NotAFileRow{"socket", NotAFile::socket, "请选择可读取的普通文件。"},
                    NotAFileRow{"folder", NotAFile::folder, "请选择可读取的普通文件。"},
                    NotAFileRow{"sparse", NotAFile::sparse, "文件太大，请用其他编辑器打开。"}),
    [](const testing::TestParamInfo<NotAFileRow>& info) { return std::string(info.param.name); });

}  // namespace
