#include "ui/reply/OperationCodeViewer.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

OperationCodePreview written(const QString& code)
{
    return OperationCodePreview::makeWrite(QStringLiteral("app.js"), QStringLiteral("/srv/app.js"), code);
}

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A live write shown piece by piece draws what a viewer made at once from
// the same text draws: rows, colours, width, and the end in view.
TEST(OperationCodeViewerStream, StreamedPiecesMatchAViewerOfTheWholeText)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("const line%1 = \"v%1\"; /* note\n   more */ go  (%1);\r\n\n").arg(i);
    OperationCodeViewer::Options pane{.fillsPane = true};
    OperationCodeViewer streamed(written(QString()), true, ChatOperation::State::draft, ThinkingInk{}, pane);
    streamed.resize(520, 300);
    streamed.show();
    settle();
    for (qsizetype end = 0; end < text.size();) {
        end = qMin(end + 97, text.size());
        streamed.setPreview(written(text.left(end)), true);
        settle();
        OperationCodeViewer whole(written(text.left(end)), true, ChatOperation::State::draft, ThinkingInk{}, pane);
        whole.resize(520, 300);
        whole.show();
        settle();
        ASSERT_EQ(streamed.rows(), whole.rows()) << "at " << end;
        ASSERT_EQ(streamed.area()->widget()->minimumSize(), whole.area()->widget()->minimumSize()) << "at " << end;
        const qsizetype last = streamed.rows().size() - 1;
        const QRect lastRow = streamed.codeView()->rowRect(last).translated(streamed.codeView()->pos());
        ASSERT_TRUE(streamed.area()->viewport()->rect().contains(lastRow.bottomLeft())) << "the end stays in view at " << end;
        // The same pixels on screen, colours included, at every frame.
        const QImage shown = streamed.grab().toImage();
        const QImage fresh = whole.grab().toImage();
        ASSERT_EQ(shown, fresh) << "at " << end;
        // What the window shows is what drawing it afresh shows: a frame
        // leaves nothing stale where it did not paint.
        const QImage onScreen = streamed.screen()->grabWindow(streamed.winId()).toImage();
        ASSERT_EQ(onScreen.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32))
            << "at " << end;
        if (end == text.size()) {
            const QString folder = qEnvironmentVariable("TAMSEL_SHOTS");
            if (!folder.isEmpty()) {
                shown.save(folder + QStringLiteral("/streamed-code.png"));
                fresh.save(folder + QStringLiteral("/whole-code.png"));
            }
        }
    }
}

// A frame lays out only the rows at the written end; the rows above are kept.
TEST(OperationCodeViewerStream, AFrameKeepsTheRowsAboveTheWrittenEnd)
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("let value%1 = %1;\n").arg(i);
    OperationCodeViewer streamed(written(text), true, ChatOperation::State::draft, ThinkingInk{},
                                 {.fillsPane = true});
    streamed.resize(520, 1200);
    streamed.show();
    settle();
    streamed.grab();
    const QPointer<CodeRowsView> view = streamed.codeView();
    const qsizetype first = view->layoutsMade();
    ASSERT_EQ(first, 20);
    streamed.setPreview(written(text + QStringLiteral("let more = 1;\nlet last")), true);
    settle();
    streamed.grab();
    EXPECT_EQ(streamed.codeView(), view.data());
    ASSERT_EQ(streamed.rows().size(), 22);
    EXPECT_LE(view->layoutsMade() - first, 4) << "the rows above the written end are not laid out again";
    // A text that no longer starts with the shown one is drawn afresh.
    streamed.setPreview(written(QStringLiteral("let other = 2;\n") + text), true);
    settle();
    EXPECT_FALSE(view);
    EXPECT_EQ(streamed.rows().size(), 21);
}

}  // namespace
