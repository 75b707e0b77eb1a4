#include "ui/live/OperationCodeViewer.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

OperationCodePreview written(const QString& code)
{
    return OperationCodePreview::makeWrite(QStringLiteral("app.js"), QStringLiteral("/srv/app.js"), code);
}

QString codeOf(QWidget* row)
{
    for (QLabel* label : row->findChildren<QLabel*>())
        if (label->textFormat() == Qt::RichText)
            return label->text();
    return {};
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
        ASSERT_TRUE(streamed.rowWidget(last)) << "the end stays in view at " << end;
        for (qsizetype i = 0; i <= last; ++i)
            if (streamed.rowWidget(i) && whole.rowWidget(i))
                ASSERT_EQ(codeOf(streamed.rowWidget(i)), codeOf(whole.rowWidget(i))) << "at " << end << " row " << i;
        if (end == text.size()) {
            // The same pixels on screen.
            const QImage shown = streamed.grab().toImage();
            const QImage fresh = whole.grab().toImage();
            const QString folder = qEnvironmentVariable("TAMSEL_SHOTS");
            if (!folder.isEmpty()) {
                shown.save(folder + QStringLiteral("/streamed-code.png"));
                fresh.save(folder + QStringLiteral("/whole-code.png"));
            }
            EXPECT_EQ(shown, fresh);
        }
    }
}

// Rows above the written end are kept from frame to frame, not made again.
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
    const QPointer<QWidget> first = streamed.rowWidget(0);
    const QPointer<QWidget> middle = streamed.rowWidget(10);
    ASSERT_TRUE(first && middle);
    streamed.setPreview(written(text + QStringLiteral("let more = 1;\nlet last")), true);
    settle();
    EXPECT_EQ(streamed.rowWidget(0), first.data());
    EXPECT_EQ(streamed.rowWidget(10), middle.data());
    ASSERT_EQ(streamed.rows().size(), 22);
    EXPECT_TRUE(streamed.rowWidget(21));
    // A text that no longer starts with the shown one is drawn afresh.
    streamed.setPreview(written(QStringLiteral("let other = 2;\n") + text), true);
    settle();
    EXPECT_FALSE(first);
    EXPECT_EQ(streamed.rows().size(), 21);
}

}  // namespace
