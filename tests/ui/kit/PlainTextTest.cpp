/*
 * Feeds one hostile-looking string, a bold tag and an image tag naming a pipe, through many views
 * and checks that it is printed rather than interpreted. Each row of a table builds one view with
 * the text in it and returns the widget to look at. The shared test body then finds the label or
 * tooltip that holds the text, paints it, and asks the pipe how often it was opened. Helper
 * objects a view depends on are parented to the view or its host, so they last as long as they are
 * used. A last test checks that ordinary text is left alone in a tooltip.
 */
#include "../CountingPipe.h"
#include "../UiTestSupport.h"
#include "../settings/SettingsTestSupport.h"

#include "provider/ConnectionError.h"
#include "support/AppHome.h"
#include "support/FakeModelServer.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/review/GitPatchView.h"
#include "ui/roles/MoreGPTEditor.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/settings/ModelSheets.h"
#include "ui/studio/StudioHarmonyHeader.h"

#include <QHelpEvent>
#include <QJsonObject>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Tells the test where to look: label and box both search the labels inside the view, toolTip asks
// for the tooltip first, and box also closes the message box at the end.
enum class Shown { label, toolTip, box };

struct PeerText {
    const char* name;
    Shown shown;
    // Makes the view with the peer's text; the widget to look at is returned.
    std::function<QWidget*(const QString& text, QWidget& host)> make;
};

// GoogleTest finds this overload by the argument's type and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const PeerText& row, std::ostream* out)
{
    *out << row.name;
}

// What a row's view needs beside it (a server, a store, the app), handed to
// the view once made, or to the host, so that it outlives what uses it.
template <class T>
struct Kept : QObject {
    // The arguments are forwarded so that the value is built in place, which also allows types
    // that can be neither copied nor moved.
    template <class... Arguments>
    explicit Kept(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...)
    {
    }
    T value;
};

// Each call gets a new id, so two steps with the same target still count as different operations.
ChatOperation toolStep(const QString& target)
{
    ChatOperation op = ChatOperation::tool(QStringLiteral("read_file"), QJsonObject{}, target);
    op.id = QUuid::createUuid();
    return op;
}

const PeerText kRows[] = {
    {"StepTarget", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         return new ThinkingStepRow(toolStep(text), false, false, std::nullopt, ThinkingInk{}, {}, &host);
     }},
    {"StepDetailToolTip", Shown::toolTip,
     [](const QString& text, QWidget& host) -> QWidget* {
         ChatOperation op = toolStep(QStringLiteral("notes.txt"));
         op.detail = text;
         auto* row = new ThinkingStepRow(op, false, false, std::nullopt, ThinkingInk{}, {}, &host);
         QWidget* header = nullptr;
         // The header is recognised by its tooltip, either the raw text or an escaped form of it.
         // If no child matches, null goes back and the test stops at its check of the view.
         for (QWidget* child : row->findChildren<QWidget*>())
             if (child->toolTip() == text || child->toolTip().contains(QStringLiteral("&lt;b&gt;")))
                 header = child;
         return header;
     }},
    {"ReasoningNote", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto* note = new ThinkingNoteRow(ThinkingInk{}, false, false, {}, &host);
         note->setText(text);
         return note;
     }},
    {"LiveCodeChipName", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         return new LiveCodeDisclosure(OperationCodePreview::makeWrite(text, std::nullopt, QStringLiteral("a = 1\n")),
                                       true, ThinkingInk{}, {}, &host);
     }},
    {"FileNameToolTip", Shown::toolTip,
     [](const QString& text, QWidget& host) -> QWidget* { return new ElidedLabel(text, Qt::ElideMiddle, &host); }},
    {"PatchError", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto* patch = new GitPatchView(QStringLiteral("src/main.cpp"), {}, &host);
         GitPatchView::State state;
         state.error = text;
         patch->setState(state);
         return patch;
     }},
    {"ModelListFailure", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto* server = new Kept<FakeModelServer>;
         // The text arrives as the message of an HTTP 400 error, the way a model server would
         // report a failed listing.
         server->value.route("/v1/models",
                             FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", text}}}}, 400));
         auto* models = new Kept<settingstest::Models>;
         const APIConnection relay = models->value.add(
             QStringLiteral("Relay"), server->value.baseUrl() + QStringLiteral("/v1"), {}, QStringLiteral("sk"));
         auto* panel = new ModelSyncPanel(relay, models->value.connections, [](const APIConnection&) {},
                                          SkinPalette::classic(), &host);
         // As children of the panel, both are deleted by its base destructor, after the panel's
         // own members are gone.
         server->setParent(panel);
         models->setParent(panel);
         panel->fetch();
         // Fetching finishes later, so events are run until the status holds the tag; if it never
         // does, null makes the row fail.
         return settingstest::spinUntil([&] { return panel->status().contains(QStringLiteral("<b>x")); }) ? panel
                                                                                                         : nullptr;
     }},
    {"RoleDraftFailure", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto generate = [text](QString, CancellationToken) -> QCoro::Task<GPTProfile> {
             // The co_return below is never reached, but it makes this lambda a coroutine, so the
             // error ends up in the returned task instead of leaving the call itself.
             throw ConnectionError::rejected(400, text);
             co_return GPTProfile::make();
         };
         auto* editor = new MoreGPTEditor(GPTProfile::make(), false, generate, {}, {}, &host);
         // The mode, the idea and the click follow the order a user would take; the error is on
         // show only after generating has ended.
         editor->setAiMode(true);
         editor->findChild<QLineEdit*>(QStringLiteral("RoleIdea"))->setText(QStringLiteral("审稿人"));
         editor->findChild<QPushButton*>(QStringLiteral("RoleGenerate"))->click();
         return settingstest::spinUntil([&] { return !editor->generating(); }) ? editor : nullptr;
     }},
    {"ProjectFolder", Shown::label,
     [](const QString& text, QWidget& host) -> QWidget* {
         LocalProject project;
         project.id = QUuid::createUuid();
         project.name = QStringLiteral("报告");
         // The text contains slashes of its own, in the closing tag and the pipe's path, so it
         // becomes several segments of the folder path.
         project.managedFolder = StoredUrl::fromLocalPath(QDir::homePath() + QStringLiteral("/项目/") + text, true);
         return new ProjectEditor(ProjectEditorMode::edit(project), {}, SkinPalette::classic(), &host);
     }},
    {"JobFolderToolTip", Shown::toolTip,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto* folder = new Kept<QTemporaryDir>;
         auto* library = new Kept<ScheduledLibrary>(folder->value.filePath(QStringLiteral("jobs.json")));
         ScheduledJob job;
         job.title = QStringLiteral("日报");
         job.prompt = QStringLiteral("整理今天的改动");
         job.directory = StoredUrl::fromLocalPath(QDir::homePath() + QStringLiteral("/项目/") + text, true);
         auto* editor = new LibraryEditor(library->value, job, std::nullopt, &host);
         // The library goes before its folder.
         library->setParent(editor);
         // Qt deletes children in the order they were added, so the folder, parented second, is
         // removed last.
         folder->setParent(editor);
         editor->show();
         return editor->findChild<QPushButton*>(QStringLiteral("EditorFolder"));
     }},
    {"ProjectMenuToolTip", Shown::toolTip,
     [](const QString& text, QWidget& host) -> QWidget* {
         auto* started = new Kept<AppHome>;
         // The host owns the app, not the returned button: the button belongs to the window that
         // the app itself opened.
         started->setParent(&host);
         History history = History::fallback();
         LocalProject project;
         project.id = QUuid::createUuid();
         project.name = text;
         history.projects = QList<LocalProject>{project};
         // The history has to be on disk before the start, which is when the project is read into
         // the window.
         started->value.writeHistory(history);
         QMainWindow* window = started->value.start().window();
         uitest::settle();
         // The button is found by its accessible name, which ends in the project's name exactly as
         // written, tags included.
         for (QWidget* button : window->findChildren<QWidget*>())
             if (button->accessibleName() == QStringLiteral("管理项目 ") + text)
                 return button;
         return nullptr;
     }},
    {"ReviewSummaryToolTip", Shown::toolTip,
     [](const QString& text, QWidget& host) -> QWidget* {
         StudioHarmonyReport report;
         report.creatorDisplayName = QStringLiteral("主创");
         report.reviewerDisplayName = QStringLiteral("复核");
         report.reviewSummary = text;
         auto* header = new StudioHarmonyHeader(report, std::nullopt, nullptr, SkinPalette::classic(), &host);
         return header->findChild<QWidget*>(QStringLiteral("StudioHarmonyResult"));
     }},
    {"ConfirmationBox", Shown::box,
     [](const QString& text, QWidget& host) -> QWidget* {
         const DestructiveConfirmation ask{QStringLiteral("PeerTextBox"), QString(), QStringLiteral("删除？"), text,
                                           QStringLiteral("删除"), QString()};
         return ask.open(&host, {});
     }},
};

class PeerMarkup : public ::testing::TestWithParam<PeerText> {};

// Text a model, a repository or a server sent is shown as written: a tag in it
// is printed, and the image it names is never opened (a pipe would hold the
// window).
TEST_P(PeerMarkup, IsShownAsPrintedAndOpensNothing)
{
    CountingPipe pipe;
    ASSERT_TRUE(pipe.made);
    // Gives <b>x</b><img src="..."> with the pipe's path inside the quotes, so a label that read
    // it as rich text would try to load the pipe as an image.
    const QString printed = QStringLiteral("<b>x</b><img src=\"%1\">").arg(QFile::decodeName(pipe.path));
    QWidget host;
    host.resize(900, 600);
    host.show();
    QWidget* view = GetParam().make(printed, host);
    ASSERT_TRUE(view);
    view->show();
    uitest::settle();
    QLabel* shown = nullptr;
    if (GetParam().shown == Shown::toolTip) {
        // A help event sent straight to the widget brings up its tooltip without moving the mouse
        // or waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), view->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(view, &help);
        uitest::settle();
        // Qt shows a tooltip in a top-level label of this name, outside the view, so it has to be
        // looked for among the application's windows.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                shown = qobject_cast<QLabel*>(top);
        ASSERT_TRUE(shown) << "no tooltip was shown";
    } else {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("<b>x")))
                shown = label;
        // findChildren leaves out the view itself, which may be the label that holds the text.
        if (!shown)
            shown = qobject_cast<QLabel*>(view);
        ASSERT_TRUE(shown) << "no label holds the text";
    }
    // Grabbing paints the widgets, which would make a rich text label lay out its content and
    // fetch the image. It must come before the pipe is finished, or such an opening would not be
    // counted.
    shown->grab();
    view->grab();
    const int opens = pipe.finish();
    // A tooltip left up could be taken for the next row's.
    QToolTip::hideText();
    if (GetParam().shown == Shown::box)
        static_cast<QMessageBox*>(view)->close();
    EXPECT_EQ(opens, 0) << "the window opened the file the text named";
    // Read as markup, the tags would take up no width and little more than the "x" would be left.
    // Only the part before the first space is measured, so a label that wraps there still passes.
    EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b><img")))
        << "the tags are shown";
}

// The row's name becomes the end of the test's name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Views, PeerMarkup, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PeerText>& info) { return std::string(info.param.name); });

// Ordinary text keeps its tooltip exactly as before.
TEST(PlainToolTip, KeepsOrdinaryTextAsItIs)
{
    // The ampersand is the telling character: escaping all text alike would turn it into "&amp;"
    // in the tooltip.
    ElidedLabel name(QStringLiteral("src/a & b.cpp"), Qt::ElideMiddle, nullptr);
    EXPECT_EQ(name.toolTip(), QStringLiteral("src/a & b.cpp"));
}

}  // namespace
