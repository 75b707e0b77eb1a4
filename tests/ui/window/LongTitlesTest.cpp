// Long titles in the app's window: the sidebar's rows, a project's heading
// and the header's project and title give way to the window's width and end
// with "…" where they are cut; none is laid out past the edge that clips it.
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "ui/app/TamselApp.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ElidedToolButton.h"

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("这是一个非常非常长的对话标题，用来看看侧栏和窗口顶部在哪里把它截断 with some English words too");
const QString kProject = QStringLiteral("一个名字很长很长很长很长很长很长很长很长很长很长很长的项目");

QString rowName(const Conversation& c)
{
    return QStringLiteral("ConversationRow-") + c.id.toString(QUuid::WithoutBraces).toUpper();
}

// How far right of the window's left edge the widget is drawn, and how far
// its nearest clipping ancestor (a scroll area's viewport, else the window) lets it.
struct Reach {
    int right = 0;
    int clip = 0;
};

Reach reachOf(QWidget* widget, QMainWindow* window)
{
    Reach reach;
    reach.right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
    reach.clip = window->width();
    for (QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            reach.clip = area->viewport()->mapTo(window, QPoint(area->viewport()->width(), 0)).x();
            break;
        }
    return reach;
}

class LongTitlesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        History history = History::fallback();
        project = uitest::project(kProject, started.home.path() + QStringLiteral("/p"));
        QDir().mkpath(started.home.path() + QStringLiteral("/p"));
        pinned = uitest::conversation(kTitle + QStringLiteral(" 置顶"));
        pinned.pinned = true;
        inProject = uitest::conversation(kTitle + QStringLiteral(" 项目里"),
                                         {uitest::message(true, QStringLiteral("你好")),
                                          uitest::message(false, QStringLiteral("你好！"))});
        inProject.projectID = project.id;
        recent = uitest::conversation(kTitle + QStringLiteral(" 最近"));
        history.conversations = {pinned, inProject, recent};
        history.projects = {project};
        history.selected = inProject.id;
        started.writeHistory(history);
        window = started.start().window();
    }

    AppHome started;
    LocalProject project;
    Conversation pinned;
    Conversation inProject;
    Conversation recent;
    QMainWindow* window = nullptr;
};

TEST_F(LongTitlesTest, EachPlaceCutsItsTitleWithAnEllipsisWithinItsRoom)
{
    struct Place {
        const char* name;
        std::function<QWidget*()> find;
        // The text as drawn, where the widget tells it.
        std::function<std::optional<QString>(QWidget*)> shown;
    };
    auto row = [this](const Conversation& c) {
        return [this, name = rowName(c)]() -> QWidget* { return window->findChild<QWidget*>(name); };
    };
    auto none = [](QWidget*) -> std::optional<QString> { return std::nullopt; };
    auto labelText = [](QWidget* w) -> std::optional<QString> { return static_cast<QLabel*>(w)->text(); };
    const Place places[] = {
        {"sidebar_pinned_row", row(pinned), none},
        {"sidebar_project_heading",
         [this]() -> QWidget* {
             return window->findChild<ElidedToolButton*>(QStringLiteral("ProjectRow-")
                                                         + project.id.toString(QUuid::WithoutBraces).toUpper());
         },
         [](QWidget* w) -> std::optional<QString> { return static_cast<ElidedToolButton*>(w)->shownTitle(); }},
        {"sidebar_project_chat_row", row(inProject), none},
        {"sidebar_recent_row", row(recent), none},
        {"header_project",
         [this]() -> QWidget* {
             for (ElidedLabel* label : window->findChildren<ElidedLabel*>())
                 if (label->fullText() == kProject && label->isVisible())
                     return label;
             return nullptr;
         },
         labelText},
        {"header_title", [this] { return window->findChild<QLabel*>(QStringLiteral("HeaderTitle")); }, labelText},
        {"header_more_actions", [this] { return window->findChild<QWidget*>(QStringLiteral("MoreActions")); }, none},
    };
    for (const int width : {1280, 900, 700}) {
        window->resize(width, 760);
        uitest::settle();
        window->grab().save(uitest::grabFolder() + QStringLiteral("/long-titles-%1.png").arg(width));
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.name) + " at " + std::to_string(width));
            QWidget* widget = place.find();
            ASSERT_TRUE(widget && widget->isVisible());
            const Reach reach = reachOf(widget, window);
            EXPECT_LE(reach.right, reach.clip) << "laid out past the edge that clips it";
            const std::optional<QString> shown = place.shown(widget);
            if (!shown)
                continue;
            EXPECT_TRUE(shown->endsWith(u'…')) << shown->toStdString();
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(*shown), widget->width()) << shown->toStdString();
        }
    }
}

}  // namespace
