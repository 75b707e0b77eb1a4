/*
 * Checks that code-like text in the transcript is drawn without mapping a font file for one more
 * face. Each row of the parameter table holds a function that brings one kind of text into the
 * window, mostly by storing a finished run with showRun() and unfolding its trace. run() counts
 * the mapped font files before and after that function and compares the counts per file. The
 * counts mean something only because the window is grabbed, and so drawn, ahead of each count.
 */
#include "ChatWindowFixture.h"
#include "../MappedFontFiles.h"

#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/live/TurnChangedFilesCard.h"

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

// An applied edit whose file name mixes Chinese with a Latin ending. The old text has one line and
// the new one two, so the edit has both removed and added lines. Each call makes a new id, so two
// edits in one run stay apart.
ChatOperation chineseEdit()
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("编辑文件");
    op.icon = QStringLiteral("pencil");
    op.detail = QStringLiteral("edit_file");
    op.codePreview = OperationCodePreview::makeEdit(QStringLiteral("配置说明.py"), QStringLiteral("/tmp/code-faces/配置说明.py"),
                                                    QStringLiteral("a = 1\n"), QStringLiteral("a = 2\nb = 3\n"));
    op.state = ChatOperation::State::applied;
    return op;
}

// The using lines make the fixture's members public, because the functions in the parameter table
// are not members of the class and reach the window through a reference.
class TranscriptCodeFaces : public chattest::ChatWindowFixture {
public:
    using ChatWindowFixture::chat;
    using ChatWindowFixture::refresh;
    using ChatWindowFixture::startRun;
    using ChatWindowFixture::transcript;
    using ChatWindowFixture::workspace;

    // Stores a finished run with these operations, ties the conversation's second message to it
    // through runID and returns that message's row. The conversation must already hold two
    // messages. The row is looked up after the refresh, and callers check it for null.
    QWidget* showRun(QList<ChatOperation> operations)
    {
        const QUuid reply = chat.messages[1].id;
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
        run.finishedAt = Timestamp::now();
        run.operations = std::move(operations);
        workspace->modifyHistory([&](History& history) {
            history.runs.prepend(run);
            history.conversation(chat.id)->messages[1].runID = run.id;
        });
        refresh();
        return transcript()->rowWidget(reply);
    }

    // Takes a null row, so it can be wrapped directly around showRun(). A null result means there
    // was no row, no trace in it, or a trace that did not open on the click.
    CompletedThinkingTrace* unfoldedTrace(QWidget* row)
    {
        auto* trace = row ? row->findChild<CompletedThinkingTrace*>() : nullptr;
        if (!trace)
            return nullptr;
        QTest::mouseClick(trace->headerButton(), Qt::LeftButton);
        uitest::settle();
        return trace->expanded() ? trace : nullptr;
    }
};

struct ShownText {
    const char* name;
    // Shows the monospaced text in the window; false when it could not.
    std::function<bool(TranscriptCodeFaces&)> show;
};

// GoogleTest finds this by its name and prints the row's name in messages rather than the bytes of
// the struct.
void PrintTo(const ShownText& row, std::ostream* out)
{
    *out << row.name;
}

class MonospacedTranscriptText : public TranscriptCodeFaces, public ::testing::WithParamInterface<ShownText> {
protected:
    void run();
};

// Whatever the transcript shows as code (file names, counts, output, the
// clock) takes its CJK from the window's own face: no font file is mapped
// for a further face of it, and its Latin is drawn in a monospaced face.
void MonospacedTranscriptText::run()
{
    // The comparison is about this one family; with another application font the counts would say
    // nothing, so the test is skipped.
    if (QApplication::font().family() != QStringLiteral("Noto Sans CJK SC"))
        GTEST_SKIP() << "the app's CJK font is not installed";
    // Draws the window once, so that the fonts it uses anyway are mapped before the first count.
    view->grab();
    const QMap<QString, int> before = uitest::mappedFontFiles();
    ASSERT_TRUE(GetParam().show(*this)) << "the text was not shown";
    uitest::settle();
    // This grab draws the new text as well as saving a picture, so it has to come before the
    // second count.
    view->grab().save(uitest::grabFolder() + QStringLiteral("/code-faces-%1.png").arg(QLatin1String(GetParam().name)));
    const QMap<QString, int> after = uitest::mappedFontFiles();
    // Without this check a text that was never drawn would pass, since nothing would have been
    // mapped for it.
    const bool monospaceDrawn = std::any_of(after.keyBegin(), after.keyEnd(), [](const QString& file) {
        return file.contains(QStringLiteral("Mono"));
    });
    EXPECT_TRUE(monospaceDrawn) << "nothing was drawn in a monospaced face";
    // A file mapped before must keep its count, and a file new to the process may be mapped once.
    // Going from 1 to 2 fails, a new file with 1 passes, and a new file with 2 fails.
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(it.value(), before.value(it.key(), 1)) << qPrintable(it.key()) << " is mapped for another face";
}

}  // namespace

TEST_P(MonospacedTranscriptText, TakesItsCJKFromTheWindowsFace)
{
    run();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MonospacedTranscriptText,
    ::testing::Values(
        ShownText{"FinishedTraceChipsAndChangedFileCounts",
                  [](TranscriptCodeFaces& t) {
                      QWidget* row = t.showRun({chineseEdit()});
                      return row && row->findChild<QPushButton*>(QStringLiteral("RecordedCodePreviewButton")) &&
                             row->findChild<TurnChangedFilesCard*>();
                  }},
        ShownText{"UnfoldedTraceStepTargets",
                  [](TranscriptCodeFaces& t) {
                      ChatOperation read = ChatOperation::tool("read_text_file", QJsonObject{{"path", "/tmp/code-faces/说明.md"}});
                      read.id = QUuid::createUuid();
                      read.state = ChatOperation::State::applied;
                      CompletedThinkingTrace* trace = t.unfoldedTrace(t.showRun({read, chineseEdit()}));
                      return trace && !trace->findChildren<ThinkingStepRow*>().isEmpty();
                  }},
        ShownText{"TerminalOutputShown",
                  [](TranscriptCodeFaces& t) {
                      ChatOperation shell = ChatOperation::shell("pytest -q", "运行命令");
                      shell.id = QUuid::createUuid();
                      // The output holds Chinese and Latin on one line, so drawing it needs both
                      // faces.
                      shell.recordTerminalResult(0, "测试全部通过：4 passed", std::nullopt);
                      CompletedThinkingTrace* trace = t.unfoldedTrace(t.showRun({shell}));
                      auto* step = trace ? trace->findChild<ThinkingStepRow*>() : nullptr;
                      if (!step || !step->outputButton())
                          return false;
                      // The output is folded away until its button is clicked; the row counts as
                      // shown only once the preview is visible, not merely created.
                      QTest::mouseClick(step->outputButton(), Qt::LeftButton);
                      uitest::settle();
                      auto* output = step->findChild<QWidget*>(QStringLiteral("TerminalOutputPreview"));
                      return output && output->isVisible();
                  }},
        ShownText{"AttachedDocumentPill",
                  [](TranscriptCodeFaces& t) {
                      // The first message carries the attachment, so the row looked up is that of
                      // the question, not of the reply.
                      const QUuid ask = t.chat.messages[0].id;
                      t.workspace->modifyHistory([&](History& history) {
                          history.conversation(t.chat.id)->messages[0].extras().attachedDocuments = QStringList{QStringLiteral("需求说明.md")};
                      });
                      t.refresh();
                      QWidget* row = t.transcript()->rowWidget(ask);
                      return row && row->findChild<QWidget*>(QStringLiteral("DocumentPill"));
                  }},
        ShownText{"LiveRunClockAndCodeChip",
                  [](TranscriptCodeFaces& t) {
                      const RunContext context = t.startRun();
                      // The frame is a copy: changes to it reach the session only through
                      // setRunFrame() below.
                      StreamFrame frame = t.workspace->sessions().of(context).runFrame();
                      frame.preparingCodePreview = chineseEdit().codePreview;
                      // Reads the preview through the optional, so the line above has to fill it
                      // first.
                      frame.toolProgress = ReplyProgress::preparingCode(*frame.preparingCodePreview);
                      t.workspace->sessions().of(context).setRunFrame(frame);
                      uitest::settle();
                      auto* card = t.transcript()->findChild<LiveTurnProgressView*>();
                      return card && card->isVisible() && card->findChild<LiveCodeDisclosure*>();
                  }}),
    [](const ::testing::TestParamInfo<ShownText>& info) { return std::string(info.param.name); });
