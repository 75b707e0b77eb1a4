// After a kill during a card-less run's application, the next start's line
// stands under the command's step in the transcript (the command that ran,
// how far the application got, no draft) and in the right pane.
#include "ChatWindowFixture.h"

#include "confined/ConfinedLayer.h"
#include "support/EventPump.h"
#include "tools/LeftConfinedRuns.h"
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/window/RightPane.h"
#include "ui/window/WorkbenchHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

using LeftRunStep = chattest::ChatWindowFixture;

TEST_F(LeftRunStep, TheStartsLineStandsUnderTheCommandsStep)
{
    const QUuid reply = chat.messages[1].id;
    ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已中断"));
    run.finishedAt = Timestamp::now();
    // The step as the command's start saved it.
    run.operations = QList<ChatOperation>{ChatOperation::shell(QStringLiteral("python3 -m unittest"), QStringLiteral("执行终端命令"))};
    workspace->modifyHistory([&](History& history) {
        history.runs.prepend(run);
        history.conversation(chat.id)->messages[1].runID = run.id;
    });
    // What the kill left: the marker, 3 changes of which 1 was applied.
    const QString left = ConfinedLayer::place() + QStringLiteral("/left-run");
    writeAll(left + QStringLiteral("/run.json"), QJsonDocument(QJsonObject{{QStringLiteral("owner"), run.id.toString(QUuid::WithoutBraces)},
                                                                         {QStringLiteral("folders"), QJsonArray{QStringLiteral("/nonexistent")}}})
                                                   .toJson());
    writeAll(left + QStringLiteral("/0/applied"), "planned 3\na.txt\n");
    writeAll(left + QStringLiteral("/0/upper/b.txt"), "b\n");
    writeAll(left + QStringLiteral("/0/upper/c.txt"), "c\n");
    async::runBlocking(leftconfinedruns::recover(*workspace));
    const QString line = leftconfinedruns::partialLine(ApplyProgress::Partial{3, 1, {"b.txt", "c.txt"}}, false);
    ASSERT_TRUE(workspace->history().run(run.id)->steps.contains(line));

    refresh();
    QWidget* row = transcript()->rowWidget(reply);
    ASSERT_TRUE(row);
    auto* trace = row->findChild<CompletedThinkingTrace*>();
    ASSERT_TRUE(trace);
    trace->setExpanded(true);
    uitest::settle();
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (label->isVisibleTo(row))
            texts.append(label->text());
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(line)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("python3 -m unittest"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("草稿"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("正在生成参数"))) << shown.toStdString();

    // In the right pane too: a window with the app's workbench, opened on the run's verification.
    WindowServices services = stack->services();
    services.workbench = &workbenchhost::make;
    view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
    view->resize(1100, 760);
    view->show();
    refresh();
    view->openVerification(*workspace->history().run(run.id));
    refresh();
    auto* pane = view->findChild<RightPane*>(QStringLiteral("RightPane"));
    ASSERT_TRUE(pane && pane->isVisible());
    auto* workbench = qobject_cast<InspectorWorkbench*>(pane->content());
    ASSERT_TRUE(workbench && workbench->verificationPane());
    // The report's labels show at the next turn of the loop after it is made.
    QLabel* note = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
        note = workbench->verificationPane()->findChild<QLabel*>(QStringLiteral("StudioVerificationNote"));
        return note && note->isVisibleTo(workbench);
    }, 5000));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text().toStdString(), line.toStdString());
}

}  // namespace
