/*
 * Builds made-up turns, draws them in reply, code pane, live card and changed-files widgets, and
 * saves the pictures as PNG files. The pictures are not compared with stored ones: the checks look
 * at sizes, the hovered row and what clicks report. Most widgets sit in a column on a root named
 * ShotRoot, which goes to the grab helper to be sized, shown, drawn and saved. The code pane is
 * sized and grabbed by its own test instead, because a mouse move has to reach it between showing
 * and drawing.
 */
#include "base/Clock.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/reply/ReplySuggestions.h"
#include "ui/reply/ResponseText.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Grabs go to $TAMSEL_SHOTS, else a temporary folder.
QString shotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("TAMSEL_SHOTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("tamsel-reply-shots"));
    // Makes missing parent folders too and does no harm when the folder exists, so a first run
    // needs no preparation.
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Sizes the widget to the given width and its natural height, shows it, then draws it into an
// image that is both saved and returned. The result of saving is not checked, so a test can pass
// without a file on disk.
QImage grab(QWidget& w, int width, const QString& name)
{
    // Added to the widget's own style rather than replacing it. The selector matches by object
    // name, so a root without the name ShotRoot gets no white background.
    w.setStyleSheet(w.styleSheet() + QStringLiteral("QWidget#ShotRoot{background:white;}"));
    w.resize(width, 10);
    // This may change the width as well as the height, which is why the width is set again on the
    // next line.
    w.adjustSize();
    // Wrapped text needs a height that depends on the width, so it is asked for at the final
    // width. Widgets without such a layout answer -1, and the size hint is used for them.
    w.resize(width, w.heightForWidth(width) > 0 ? w.heightForWidth(width) : w.sizeHint().height());
    w.show();
    // Showing only queues part of the layout and polish work; it has to run before the picture is
    // taken.
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    image.save(shotPath(name));
    return image;
}

TEST(ReplyScreenshots, FinishedReplyWithThinkingStepsDiffAndTable)
{
    // Set before any widget is made, so they are laid out with it. It holds for the whole
    // application and stays set after this test.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    ManualClock clock;
    ThinkingInk ink;

    ::Run run = ::Run::make(QUuid::createUuid(), "t", "已完成");
    run.thought = QStringLiteral("先确认配置文件的位置\n然后把超时改成 30 秒，再跑一遍测试。");
    ChatOperation read = ChatOperation::tool("read_text_file", QJsonObject{{"path", "/srv/app/config.py"}});
    read.id = QUuid::createUuid();
    read.state = ChatOperation::State::applied;
    // The same sentence as the first line of run.thought, so the trace gets it from both the run
    // and this step.
    read.extras().reasoning = QStringLiteral("先确认配置文件的位置");
    ChatOperation shell = ChatOperation::shell("pytest -q", "运行命令");
    shell.id = QUuid::createUuid();
    shell.recordTerminalResult(0, "....\n4 passed in 0.12s", std::nullopt);
    ChatOperation edit = ChatOperation::tool("edit_text_file", QJsonObject{{"path", "/srv/app/config.py"}});
    edit.id = QUuid::createUuid();
    edit.state = ChatOperation::State::applied;
    // One line differs (TIMEOUT 10 to 30) and one is new (BACKOFF), so the picture has removed,
    // added and unchanged lines in it.
    edit.codePreview = OperationCodePreview::makeEdit(
        "config.py", QStringLiteral("/srv/app/config.py"),
        "# 网络设置\nTIMEOUT = 10\nRETRIES = 3\n", "# 网络设置\nTIMEOUT = 30\nRETRIES = 3\nBACKOFF = 1.5\n");

    QWidget root;
    root.setObjectName("ShotRoot");
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* trace = new CompletedThinkingTrace({run, run.created.addSeconds(12), {read, shell, edit}, std::nullopt,
                                              std::nullopt, std::nullopt},
                                             ink);
    trace->setExpanded(true);
    column->addWidget(trace);
    // Dereferencing is fine only because codePreview was filled above; it is an optional value.
    column->addWidget(new OperationCodeViewer(*edit.codePreview, false, edit.state, ink));
    auto* text = new ResponseText(ReplyAppearance{});
    // One text with a heading, inline styles, a link, a table, a list and a fenced block. The
    // escaped bar in the BACKOFF row belongs to its cell and must not start a fourth column. The
    // false at the end marks the text as finished rather than streaming.
    text->setText(QStringLiteral(
                      "## 修改完成\n\n已把 `TIMEOUT` 改为 **30 秒**，并新增 *退避* 系数。详见 [文档](https://example.com/docs)。\n\n"
                      "| 参数 | 旧值 | 新值 |\n|:--|--:|--:|\n| TIMEOUT | 10 | 30 |\n| BACKOFF \\| 新增 | — | 1.5 |\n\n"
                      "- 测试全部通过\n- 无需重启服务\n\n```python\nTIMEOUT = 30  # 秒\ndef fetch(url):\n    return get(url, timeout=TIMEOUT)\n```"),
                  false);
    column->addWidget(text);
    ParsedReplyElicitations parsed;
    parsed.title = QStringLiteral("你可能还想问");
    parsed.items = {{"再调大一点", "把超时改成 60 秒"}, {"清空对话", "/clear"}};
    column->addWidget(new ReplySuggestions(parsed, {}, {}, ReplyAppearance{}));
    const QImage image = grab(root, 720, QStringLiteral("finished-reply.png"));
    // A loose lower bound: it catches a column that collapsed, not a wrong drawing.
    EXPECT_GT(image.height(), 300);
}

TEST(ReplyScreenshots, CodePaneWithPickedAndHoveredLines)
{
    OperationCodeViewer::Options options;
    options.fillsPane = true;
    options.selectedLine = 2;
    options.onSelectLine = [](qsizetype, const QString&) {};
    OperationCodeViewer pane(OperationCodePreview::makeEdit("config.py", QStringLiteral("/srv/app/config.py"),
                                                            "# 网络设置\nTIMEOUT = 10\nRETRIES = 3\n",
                                                            "# 网络设置\nTIMEOUT = 30\nRETRIES = 3\nBACKOFF = 1.5\n"),
                             false, ChatOperation::State::applied, ThinkingInk{}, options);
    pane.resize(520, 200);
    pane.show();
    QApplication::processEvents();
    // Row rectangles are in the code view's coordinates and need a finished layout, so this comes
    // after the pane is shown and events have run.
    const QPointF at = pane.codeView()->rowRect(4).center();
    // A move with no button held is a hover, not a drag. It is sent straight to the code view, so
    // the real pointer plays no part.
    QMouseEvent move(QEvent::MouseMove, at, pane.codeView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane.codeView(), &move);
    QApplication::processEvents();
    const QImage image = pane.grab().toImage();
    image.save(shotPath(QStringLiteral("code-pane.png")));
    // The row aimed at through rowRect must be the row reported, so both count rows the same way.
    EXPECT_EQ(pane.hoveredRow(), 4);
    // The image is measured in device pixels, so 200 is expected at a scale factor of 1.
    EXPECT_EQ(image.height(), 200);
}

TEST(ReplyScreenshots, LiveCard)
{
    ManualClock clock;
    ThinkingInk ink;
    QWidget root;
    root.setObjectName("ShotRoot");
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(16, 16, 16, 16);
    auto* card = new LiveTurnProgressView(ink);
    column->addWidget(card);
    LiveTurnInput in;
    // The start is read before the manual clock moves on by 7000, so the advance falls between the
    // start and the card's input.
    in.startDate = Timestamp::now();
    clock.advance(7000);
    ChatOperation shell = ChatOperation::shell("npm run build", "运行命令");
    shell.id = QUuid::createUuid();
    shell.recordTerminalResult(2, "error TS2304", std::nullopt);
    in.completedRows = {shell};
    // The fence is never closed and the last line stops in mid-statement, as a reply does while it
    // is still arriving.
    in.streamingText = QStringLiteral("构建失败了，我来看看原因：\n\n```ts\nconst a: number = b");
    card->setInput(in);
    const QImage image = grab(root, 640, QStringLiteral("live-card.png"));
    EXPECT_GT(image.height(), 60);
}

}  // namespace

#include "ui/live/TurnChangedFilesCard.h"

namespace {

TEST(TurnChangedFilesCard, RowsTotalsAndOpening)
{
    // The counts are given by hand and do not follow from the preview, whose content is the same
    // "x" for each file.
    auto file = [](const QString& path, bool isNew, qint64 added, qint64 removed) {
        TurnChangedFile f;
        f.item.filePath = path;
        f.item.preview = OperationCodePreview::makeWrite(QFileInfo(path).fileName(), path, "x");
        f.isNew = isNew;
        f.added = added;
        f.removed = removed;
        return f;
    };
    QList<OperationCodePreview> opened;
    int verifications = 0;
    TurnChangedFilesCard card({file("src/新文件.ts", true, 12, 0), file("README.md", false, 3, 1)},
                              TurnVerificationBadge{QStringLiteral("测试通过"), QColor(0x18814B), true},
                              [&] { ++verifications; }, [&](const OperationCodePreview& p) { opened.append(p); },
                              ReplyAppearance{});
    EXPECT_EQ(TurnChangedFilesCard::countTitle(2), "已变更 2 个文件");
    EXPECT_EQ(TurnChangedFilesCard::folderOf("README.md"), "");
    EXPECT_EQ(TurnChangedFilesCard::folderOf("a/b/c.txt"), "a/b");
    // Clicks the second row first and the open link after it. The opened list must then hold
    // README.md followed by 新文件.ts, which shows that the link opens the first file of the card.
    card.rows()[1]->click();
    card.openLink()->click();
    ASSERT_TRUE(card.badge());
    card.badge()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].fileName, "README.md");
    EXPECT_EQ(opened[1].fileName, "新文件.ts");
    EXPECT_EQ(verifications, 1);

    // The same kind of badge with its last field false gives no badge button. The callbacks are
    // left empty because nothing is clicked here.
    TurnChangedFilesCard pending({file("a.txt", false, 1, 1)}, TurnVerificationBadge{"运行中", Qt::gray, false}, {}, {},
                                 ReplyAppearance{});
    EXPECT_FALSE(pending.badge());
    QWidget root;
    root.setObjectName("ShotRoot");
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(16, 16, 16, 16);
    card.setParent(&root);
    column->addWidget(&card);
    grab(root, 620, QStringLiteral("changed-files.png"));
    // The card lives on the stack and root is destroyed before it. A card still parented to root
    // would be deleted by root and then destroyed a second time.
    card.setParent(nullptr);
}

}  // namespace
