#include "../CountingPipe.h"
#include "../UiTestSupport.h"

#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/review/GitPatchView.h"

#include <QHelpEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Shown { label, toolTip, box };

struct PeerText {
    const char* name;
    Shown shown;
    // Makes the view with the peer's text; the widget to look at is returned.
    std::function<QWidget*(const QString& text, QWidget& host)> make;
};

void PrintTo(const PeerText& row, std::ostream* out)
{
    *out << row.name;
}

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
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), view->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(view, &help);
        uitest::settle();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                shown = qobject_cast<QLabel*>(top);
        ASSERT_TRUE(shown) << "no tooltip was shown";
    } else {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("<b>x")))
                shown = label;
        if (!shown)
            shown = qobject_cast<QLabel*>(view);
        ASSERT_TRUE(shown) << "no label holds the text";
    }
    shown->grab();
    view->grab();
    const int opens = pipe.finish();
    QToolTip::hideText();
    if (GetParam().shown == Shown::box)
        static_cast<QMessageBox*>(view)->close();
    EXPECT_EQ(opens, 0) << "the window opened the file the text named";
    EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b><img")))
        << "the tags are shown";
}

INSTANTIATE_TEST_SUITE_P(Views, PeerMarkup, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PeerText>& info) { return std::string(info.param.name); });

// Ordinary text keeps its tooltip exactly as before.
TEST(PlainToolTip, KeepsOrdinaryTextAsItIs)
{
    ElidedLabel name(QStringLiteral("src/a & b.cpp"), Qt::ElideMiddle, nullptr);
    EXPECT_EQ(name.toolTip(), QStringLiteral("src/a & b.cpp"));
}

}  // namespace
