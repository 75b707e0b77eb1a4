// Long titles in the app's window: the sidebar's rows, a project's heading,
// the header's project and title, the project page's title and rows and the
// task list's cards give way to the window's width and end with "…" where
// they are cut; none is laid out past the edge that clips it.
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

// Much longer than a sidebar row has room for. The suffixes added in SetUp tell the pinned,
// project and recent chats apart.
const QString kTitle = QStringLiteral("这是一个非常非常长的对话标题，用来看看侧栏和窗口顶部在哪里把它截断 with some English words too");
const QString kProject = QStringLiteral("一个名字很长很长很长很长很长很长很长很长很长很长很长的项目");

// Builds the object name a chat's sidebar row is looked up by: the prefix, then the id without
// braces and in upper case. If the sidebar names its rows otherwise, the lookup gives null and the
// place fails as not visible.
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
    // The point at x = width() is the widget's right edge in its own coordinates; a widget 200
    // wide whose left side stands at 20 in the window gives 220. mapTo needs the window to be an
    // ancestor of the widget.
    reach.right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
    reach.clip = window->width();
    // The walk starts at the parent, so a scroll area is not taken as its own clip, and it stops
    // at the first area met, which is the innermost one. Without any area the window's width stays
    // the limit.
    for (QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            reach.clip = area->viewport()->mapTo(window, QPoint(area->viewport()->width(), 0)).x();
            break;
        }
    return reach;
}

// Starts the whole app on a history where each kind of place has a long title to show.
class LongTitlesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history is written to the app's home before start(), so the app opens with these
        // chats instead of receiving them later.
        History history = History::fallback();
        project = uitest::project(kProject, started.home.path() + QStringLiteral("/p"));
        // The project points at this folder, so it is created on disk before the app starts.
        QDir().mkpath(started.home.path() + QStringLiteral("/p"));
        pinned = uitest::conversation(kTitle + QStringLiteral(" 置顶"));
        pinned.pinned = true;
        inProject = uitest::conversation(kTitle + QStringLiteral(" 项目里"),
                                         {uitest::message(true, QStringLiteral("你好")),
                                          uitest::message(false, QStringLiteral("你好！"))});
        inProject.projectID = project.id;
        recent = uitest::conversation(kTitle + QStringLiteral(" 最近"));
        history.conversations = {pinned, inProject, recent};
        // The run belongs to the chat in the project and has a long title of its own, which gives
        // the tasks area a card to show.
        history.runs = {::Run::make(inProject.id, kTitle + QStringLiteral(" 运行"), QStringLiteral("已完成"))};
        history.projects = {project};
        // Selecting the chat that has a project puts both the project's name and the chat's title
        // in the header, which two of the places look for.
        history.selected = inProject.id;
        started.writeHistory(history);
        window = started.start().window();
        view = window->findChild<DesktopView*>();
    }

    // Owns the running app; window and view below are plain pointers into it and are usable only
    // while it lives.
    AppHome started;
    LocalProject project;
    Conversation pinned;
    Conversation inProject;
    Conversation recent;
    QMainWindow* window = nullptr;
    DesktopView* view = nullptr;
};

// Walks three widths and three areas. Each place belonging to the open area is looked up, checked
// against its clipping edge and, where its text can be read, checked for a proper cut.
TEST_F(LongTitlesTest, EachPlaceCutsItsTitleWithAnEllipsisWithinItsRoom)
{
    ASSERT_TRUE(view);
    struct Place {
        Area area;
        const char* name;
        // A lookup instead of a pointer, so each width and area gets the widget that is there at
        // that moment.
        std::function<QWidget*()> find;
        // The text as drawn and the whole title, where the widget tells them.
        std::function<std::optional<std::pair<QString, QString>>(QWidget*)> shown;
    };
    // The name is worked out once and captured by value, because the returned function runs long
    // after the parameter c is gone.
    auto row = [this](const Conversation& c) {
        return [this, name = rowName(c)]() -> QWidget* { return window->findChild<QWidget*>(name); };
    };
    using Shown = std::optional<std::pair<QString, QString>>;
    // For widgets whose drawn text is not read here: with no value the loop stops after the check
    // of the right edge.
    auto none = [](QWidget*) -> Shown { return std::nullopt; };
    // The cast is unchecked, so this may only be paired with a lookup that yields a label. A plain
    // QLabel reports the same string twice, which skips the ellipsis check but still has its width
    // measured.
    auto labelText = [](QWidget* w) -> Shown {
        auto* label = static_cast<QLabel*>(w);
        auto* elided = dynamic_cast<ElidedLabel*>(label);
        return std::pair(label->text(), elided ? elided->fullText() : label->text());
    };
    // A button of another class fails instead of being skipped: the returned text differs from the
    // empty whole and does not end with "…", so the checks for a cut text report it.
    auto buttonTitle = [](QWidget* w) -> Shown {
        auto* button = dynamic_cast<ElidedToolButton*>(w);
        if (!button)
            return std::pair(QStringLiteral("not an eliding button"), QString());
        return std::pair(button->shownTitle(), button->title());
    };
    // Matches on the whole title, which stays the same however short the drawn one gets. Hidden
    // buttons are passed over, since a page that is not open may hold one with the same title.
    auto titled = [this](const QString& title) {
        return [this, title]() -> QWidget* {
            for (ElidedToolButton* button : window->findChildren<ElidedToolButton*>())
                if (button->title() == title && button->isVisible())
                    return button;
            return nullptr;
        };
    };
    // Several widgets can share an object name, so the first visible one is taken, not simply the
    // first one found.
    auto named = [this](const char* name) {
        return [this, name] {
            for (QWidget* widget : window->findChildren<QWidget*>(QLatin1String(name)))
                if (widget->isVisible())
                    return widget;
            return static_cast<QWidget*>(nullptr);
        };
    };
    const Area chat = Area::chat;
    // One entry for each spot that shows a title. The two button entries, for more actions and for
    // opening a task, check that a long title beside them does not push them past the edge.
    const Place places[] = {
        {chat, "sidebar_pinned_row", row(pinned), none},
        {chat, "sidebar_project_heading", titled(kProject), buttonTitle},
        {chat, "sidebar_project_chat_row", row(inProject), none},
        {chat, "sidebar_recent_row", row(recent), none},
        {chat, "header_project",
         [this]() -> QWidget* {
             // The header's label has no name to go by here, so it is recognised by the project's
             // full name, even while it draws only part of it.
             for (ElidedLabel* label : window->findChildren<ElidedLabel*>())
                 if (label->fullText() == kProject && label->isVisible())
                     return label;
             return nullptr;
         },
         labelText},
        {chat, "header_title", named("HeaderTitle"), labelText},
        {chat, "header_more_actions", named("MoreActions"), none},
        {Area::projects, "project_page_title", named("ProjectDeskTitle"), labelText},
        {Area::projects, "project_page_chat_row", titled(inProject.title), buttonTitle},
        {Area::tasks, "task_card_title", named("TaskTitle"), labelText},
        {Area::tasks, "task_card_button", named("TaskOpen"), none},
    };
    // From wide to narrow in the same window, so the later rounds also test that titles already
    // laid out shrink again when room is lost.
    for (const int width : {1280, 900, 700}) {
        window->resize(width, 760);
        for (const Area area : {Area::chat, Area::projects, Area::tasks}) {
            view->openArea(area);
            // The layout must finish after both the resize and the change of area, or old
            // positions would be measured.
            uitest::settle();
            // The picture is saved before the checks, so there is one to look at even when a place
            // fails. Its name holds the area's number and the width, as in "-900.png".
            window->grab().save(uitest::grabFolder()
                                + QStringLiteral("/long-titles-%1-%2.png").arg(int(area)).arg(width));
            for (const Place& place : places) {
                if (place.area != area)
                    continue;
                // Adds the place and width to the failures below, for example "header_title at
                // 700"; the expectations themselves do not say where they ran.
                SCOPED_TRACE(std::string(place.name) + " at " + std::to_string(width));
                QWidget* widget = place.find();
                // An expectation followed by continue, not an assertion, so that one missing
                // widget does not keep the remaining places from being checked.
                EXPECT_TRUE(widget && widget->isVisible());
                if (!widget || !widget->isVisible())
                    continue;
                const Reach reach = reachOf(widget, window);
                EXPECT_LE(reach.right, reach.clip) << "laid out past the edge that clips it";
                const Shown shown = place.shown(widget);
                if (!shown)
                    continue;
                const auto& [text, whole] = *shown;
                // Only a cut title has to follow the rule: its last character is "…" and what
                // stands before it is a prefix of the whole. "这是一个…" without its last character
                // gives "这是一个", which starts the title.
                if (text != whole) {
                    EXPECT_TRUE(text.endsWith(u'…')) << text.toStdString();
                    EXPECT_TRUE(whole.startsWith(text.chopped(1))) << text.toStdString();
                }
                // Runs for uncut texts too: a title drawn in full but wider than its widget would
                // be clipped without any "…" to show it.
                EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), widget->width()) << text.toStdString();
            }
        }
    }
}

}  // namespace
