// The everyday actions in the real window over a history of many small
// records (400 chats of 50 messages with a run of three operations for every
// reply, and 1,600 short chats: 2,000 conversations, about 66 MB), each
// followed by a second of the event loop: the main thread's longest gap (a 5 ms
// timer) from the action to a settled window, round by round. Run it on an X
// display (xvfb-run with QT_QPA_PLATFORM=xcb) for the figures a user sees.
#include "BenchHome.h"
#include "EventPump.h"
#include "GapWatch.h"
#include "ManyRecordsHistory.h"
#include "UiBench.h"
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "skins/AppSkin.h"
#include "store/History.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/LazyRows.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/ConversationRow.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// The history file the app is started on, in a temporary folder that goes when the fixture does.
// 1,600 two-message chats are added to the 400 long ones, then the whole is encoded and written
// once. bytes and conversations keep the size at the start, for the report; the actions change the
// app's history afterwards, not these.
struct Fixture {
    QTemporaryDir home;
    qint64 bytes = 0;
    int conversations = 0;

    QString historyPath() const { return home.path() + QStringLiteral("/workspace.json"); }

    Fixture()
    {
        History history = benchhistory::manyRecordsHistory(400);
        // One clock runs through all the short chats, so no two of their messages share a time and
        // a later chat is always newer: chat 0 gets 800000003 and 800000006, chat 1 starts at
        // 800000009, and the last message of chat 1599 is at 800009600.
        double time = 800000000;
        for (int c = 0; c < 1600; ++c) {
            Conversation chat;
            chat.id = QUuid::createUuid();
            // The search actions lean on these titles. Every one holds 问题, the broad query, while
            // 第12 is only in those numbered 12, 120 to 129 and 1200 to 1299: 111 of the 1,600.
            chat.title = QStringLiteral("问一下第%1个小问题").arg(c);
            for (int m = 0; m < 2; ++m) {
                Message message;
                message.id = QUuid::createUuid();
                message.fromUser = m == 0;
                message.createdAt = Timestamp{time += 3};
                message.text = m == 0 ? QStringLiteral("这个命令是什么意思？") : QStringLiteral("它列出当前目录的文件。");
                chat.messages.append(message);
            }
            history.conversations.append(chat);
        }
        conversations = int(history.conversations.size());
        const QByteArray encoded = historydocument::encode(history);
        bytes = encoded.size();
        // The file closes with the constructor's scope, so all of it is written before an app can
        // be given the path.
        QFile file(historyPath());
        file.open(QIODevice::WriteOnly);
        file.write(encoded);
    }
};

constexpr int kSettleMs = 1000;

// Runs events for the whole time, even when none are waiting, so work that starts late from a
// timer still falls inside it. The clock is read between pumps, so a long event can carry it past
// ms.
void settle(int ms = kSettleMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        eventpump::run();
}

// Looks through the widgets of every window, since menus, dialogs and the chooser need not be
// under the main one. Hidden ones are passed over: a closed dialog may live on under the same name
// until its deletion is run. Null when none is showing, which the callers take as nothing to do.
template <typename T>
T* find(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->objectName() == name && found->isVisible())
            return found;
    return nullptr;
}

// First in the order of the object tree, which need not be the topmost on the screen. A row
// scrolled out of sight still counts as visible to Qt; only a hidden one is skipped.
ConversationRow* firstRow(DesktopView& view)
{
    const QList<ConversationRow*> rows = view.findChildren<ConversationRow*>();
    for (ConversationRow* row : rows)
        if (row->isVisible())
            return row;
    return nullptr;
}

// The text has to match exactly. It returns straight after the click, because the click may close
// the box, and its buttons are not to be looked at after that. Without a match nothing is clicked.
void clickButton(QWidget* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        if (button->text() == text) {
            button->click();
            return;
        }
}

// With TAMSEL_BENCH_SHOT=<folder>, the window after the first round's action is saved there.
void shoot(TamselApp& app, const QString& name)
{
    // Counts over the whole process, so the pictures sort in the order they were taken: the first
    // is "01 settings open.png" when no action is filtered out.
    static int count = 0;
    const QString folder = qEnvironmentVariable("TAMSEL_BENCH_SHOT");
    if (!folder.isEmpty())
        app.window()->grab().save(QStringLiteral("%1/%2 %3.png").arg(folder).arg(++count, 2, 10, QChar(u'0')).arg(name));
}

// The name is also the key the gaps are gathered under and what TAMSEL_BENCH_ACTIONS is matched
// against, so two actions of one name would mix their figures. run holds references to the app and
// its view, and must not be called after they are gone.
struct Action {
    QString name;
    std::function<void()> run;
};

// The order is part of the measurement: each action starts from what the one before left, and what
// is opened, narrowed or resized is put back further down, so that the next round starts from much
// the same window. It needs the view to exist, so it is called after the window shows.
QList<Action> actions(TamselApp& app)
{
    DesktopView& view = *app.view();
    QList<Action> list;
    list.append({QStringLiteral("settings open"), [&app] { app.settingsSheet().open(SettingsPage::general); }});
    // The sheet is not closed between these, so each figure is that of a change of page and not of
    // an opening.
    for (SettingsPage page : settingspage::allCases())
        list.append({QStringLiteral("settings page ") + settingspage::title(page),
                     [&app, page] { app.settingsSheet().open(page); }});
    list.append({QStringLiteral("settings close"), [&app] { app.settingsSheet().close(); }});
    // popup() comes back at once, where exec() would hold the action in a loop of its own until
    // the menu closed. The point is the button's lower left corner.
    list.append({QStringLiteral("grid menu open"), [] {
                     if (auto* button = find<QToolButton>(QStringLiteral("WorkspaceMenu")))
                         button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
                 }});
    list.append({QStringLiteral("grid menu close"), [] {
                     if (auto* button = find<QToolButton>(QStringLiteral("WorkspaceMenu")))
                         button->menu()->hide();
                 }});
    const QList<Area> areas{Area::roles,     Area::customize, Area::projects, Area::review,
                            Area::schedules, Area::files,     Area::skins,    Area::tasks};
    for (Area area : areas)
        list.append({QStringLiteral("area ") + areaRawValue(area), [&view, area] { view.openArea(area); }});
    list.append({QStringLiteral("back to chat"), [&view] { view.openArea(Area::chat); }});
    list.append({QStringLiteral("search open"), [&view] { view.setSearching(true); }});
    list.append({QStringLiteral("search query"), [&view] { view.setQuery(QStringLiteral("问题")); }});
    list.append({QStringLiteral("search narrow"), [&view] { view.setQuery(QStringLiteral("第12")); }});
    list.append({QStringLiteral("search result open"), [&view] {
                     ConversationRow* row = firstRow(view);
                     if (!row)
                         return;
                     // The click goes to the row's part under its middle, as the pointer's would.
                     const QPoint middle(row->width() / 2, row->height() / 2);
                     QWidget* target = row->childAt(middle) ? row->childAt(middle) : row;
                     // The position has to be in the receiver's own coordinates: in a row of
                     // 240x40 the middle is (120, 20), and for a child at (30, 4) that becomes
                     // (90, 16). The global position is the same whichever widget receives it.
                     const QPointF at = target->mapFrom(row, middle);
                     const QPointF global = row->mapToGlobal(QPointF(middle));
                     QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
                     QApplication::sendEvent(target, &press);
                     // A release carries no held buttons: the one let go is named as the cause but
                     // is no longer among those down.
                     QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
                     QApplication::sendEvent(target, &release);
                 }});
    list.append({QStringLiteral("search close"), [&view] {
                     view.setQuery(QString());
                     view.setSearching(false);
                 }});
    // This relies on the trigger returning while the dialog is open. The pass of events lets a
    // dialog shown by a posted event appear before it is looked for. A character is added each
    // time, so the title really changes in every round.
    list.append({QStringLiteral("rename"), [&view] {
                     if (ConversationRow* row = firstRow(view))
                         row->trigger(QStringLiteral("重命名…"));
                     eventpump::run();
                     if (auto* field = find<QLineEdit>(QStringLiteral("RenameField"))) {
                         field->setText(field->text() + u'1');
                         if (auto* dialog = qobject_cast<QDialog*>(field->window()))
                             dialog->accept();
                     }
                 }});
    // The row's menu offers one title or the other by its state, so both are accepted. It stops at
    // the first match, so a round pins or unpins once and never undoes itself.
    list.append({QStringLiteral("pin"), [&view] {
                     if (ConversationRow* row = firstRow(view))
                         for (const QString& title : row->menuTitles())
                             if (title == QStringLiteral("置顶对话") || title == QStringLiteral("取消置顶")) {
                                 row->trigger(title);
                                 break;
                             }
                 }});
    // The confirmation is answered through its button, as a user would, so the figure takes in the
    // dialog as well as the removal.
    list.append({QStringLiteral("delete"), [&view] {
                     if (ConversationRow* row = firstRow(view))
                         row->trigger(QStringLiteral("删除对话"));
                     eventpump::run();
                     if (auto* box = find<QMessageBox>(QStringLiteral("DeleteConfirmation")))
                         clickButton(box, QStringLiteral("删除"));
                 }});
    list.append({QStringLiteral("new conversation"), [&app] { app.newChatAction()->trigger(); }});
    list.append({QStringLiteral("model chooser"), [] {
                     if (auto* trigger = find<QAbstractButton>(QStringLiteral("ModelChoiceTrigger")))
                         trigger->click();
                 }});
    list.append({QStringLiteral("model chooser close"), [&view] { view.closeComposerMenus(); }});
    list.append({QStringLiteral("inspector toggle"), [&view] { view.toggleRightPane(); }});
    list.append({QStringLiteral("inspector toggle back"), [&view] { view.toggleRightPane(); }});
    list.append({QStringLiteral("resize 800x600"), [&app] { app.window()->resize(800, 600); }});
    list.append({QStringLiteral("resize 1280x800"), [&app] { app.window()->resize(1280, 800); }});
    // Two skins, ending on classic, so that sage is a real change again in the next round.
    list.append({QStringLiteral("skin sage"), [&app] { app.settings().setSkinID(AppSkin::sage().id()); }});
    list.append({QStringLiteral("skin classic"), [&app] { app.settings().setSkinID(AppSkin::classic().id()); }});
    return list;
}

// The task list scrolled a step every 16 ms for a second, by the wheel or the
// arrow keys, posted as input is: while its cards are still being measured
// (just after a new width), and once they all are. The longest main-thread
// gap and the gaps past a 60 Hz frame.
void scrollWhileMeasuring(TamselApp& app)
{
    // Each of the four passes takes 40 off: 1000, 960, 920 and 880. None comes twice, and none is
    // a width used by the actions (800 and 1280), so heights kept from an earlier width cannot
    // serve.
    int width = 1040;
    for (const bool keys : {false, true})
        for (const bool measuring : {true, false}) {
            app.window()->resize(1280, 800);
            app.view()->openArea(Area::tasks);
            settle(1500);
            auto* page = app.view()->findChild<QScrollArea*>(QStringLiteral("TaskListPage"));
            if (!page)
                return;
            page->verticalScrollBar()->setValue(0);
            // A width not seen before: every card is measured again.
            width -= 40;
            app.window()->resize(width, 760);
            // 30 ms is meant to leave cards unmeasured, 30 s to let them all finish. Which it was
            // is then asked of the rows themselves, so the printed line tells the state found: a
            // first pass whose cards were done within 30 ms is reported as measured.
            settle(measuring ? 30 : 30000);
            auto* cards = page->findChild<LazyRows*>();
            const bool wasMeasuring = cards && !cards->measured();
            if (keys)
                page->setFocus(Qt::OtherFocusReason);
            GapWatch watch;
            watch.restart();
            QElapsedTimer clock;
            clock.start();
            qint64 previous = 0;
            int late = 0;
            double longest = 0;
            for (int step = 0; step < 60; ++step) {
                // Posted events belong to the queue, which deletes them, so they are made with new
                // and not kept. An angle of -120 is one notch of a common wheel, towards the end
                // of the list.
                QWidget* viewport = page->viewport();
                const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
                if (keys)
                    QCoreApplication::postEvent(page, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
                else
                    QCoreApplication::postEvent(viewport, new QWheelEvent(at, viewport->mapToGlobal(at), QPoint(),
                                                                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                                                          Qt::NoScrollPhase, false));
                // The deadlines count from the start, not from the step before, so a delay does
                // not push the rest back. If step 3, due at 64 ms, ends at 90, it took about 42
                // ms; step 4, due at 80, does not wait at all, and its input is handled with step
                // 5's by 96.
                while (clock.elapsed() < (step + 1) * 16)
                    eventpump::run();
                const qint64 now = clock.nsecsElapsed();
                const double frame = double(now - previous) / 1e6;
                previous = now;
                longest = std::max(longest, frame);
                // A step normally takes 16 ms; 1 ms over the frame is allowed for the pump's own
                // grain, so 17.5 is in time and 18 is late.
                late += frame > 16.7 + 1.0 ? 1 : 0;
            }
            std::printf("tasks scrolled by %s, %s: longest gap %.1f ms, longest step %.1f ms, %d of 60 steps late, "
                        "scrolled to %d\n",
                        keys ? "keys" : "wheel", wasMeasuring ? "cards being measured" : "cards measured",
                        watch.endedMs(), longest, late, page->verticalScrollBar()->value());
        }
    app.window()->resize(1280, 800);
    app.view()->openArea(Area::chat);
    settle();
}

// Starts the app on the fixture, waits for its window, then takes every action through the same
// steps in each round and prints the gaps. The benchmark's own time includes all the settling, so
// the printed table is the result to read. defaults is declared before app so that it outlives it.
void BM_EverydayActions(benchmark::State& state)
{
    static Fixture fixture;
    MemoryUserDefaults defaults;
    TamselApp app(uibench::appOptions(defaults, fixture.historyPath()));
    async::launch(app.start());
    QElapsedTimer started;
    started.start();
    while ((!app.window() || !app.window()->isVisible()) && started.elapsed() < 60000)
        eventpump::run();
    app.window()->resize(1280, 800);
    // The work of starting up gets time to end, so it is not counted against the first action.
    settle(2000);

    // TAMSEL_BENCH_ACTIONS=a,b keeps the actions whose names hold a word given.
    QList<Action> list = actions(app);
    // Empty parts are dropped because every name contains the empty word: "search,,pin" would
    // otherwise keep the whole list. The kept actions stay in order, but one whose opening step
    // was left out starts from a different window.
    const QStringList words = qEnvironmentVariable("TAMSEL_BENCH_ACTIONS").split(u',', Qt::SkipEmptyParts);
    if (!words.isEmpty())
        list.removeIf([&](const Action& action) {
            return std::none_of(words.begin(), words.end(), [&](const QString& word) { return action.name.contains(word); });
        });
    // Each list is in the order of the rounds, so its first value is the first round's.
    std::map<QString, QList<double>> gaps;
    GapWatch watch;
    const int rounds = qEnvironmentVariableIsSet("TAMSEL_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS")
                                                                        : int(state.range(0));
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r)
            for (const Action& action : list) {
                // What the last action or its picture left waiting is run before the watch
                // restarts. The action is then run inside the watch, so both its direct work and
                // what it sets off later count: a call that blocks for 80 ms keeps the timer from
                // firing and shows as a gap of at least that.
                settle(100);
                watch.restart();
                action.run();
                settle();
                gaps[action.name].append(watch.endedMs());
                // Taken after the gap is read, as grabbing and saving a window holds the main
                // thread too.
                if (r == 0)
                    shoot(app, action.name);
            }
    }
    // The task list at both sizes, at its top and scrolled halfway, for a look beside another build's.
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        app.window()->resize(size);
        app.view()->openArea(Area::tasks);
        settle(1500);
        const QString name = QStringLiteral("tasks %1x%2").arg(size.width()).arg(size.height());
        shoot(app, name);
        if (auto* page = app.view()->findChild<QScrollArea*>(QStringLiteral("TaskListPage"))) {
            // The maximum is read only after the settling, since it follows the height of the
            // list, which can still change while cards are being measured.
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
            settle(1500);
            shoot(app, name + QStringLiteral(" half"));
        }
        app.view()->openArea(Area::chat);
        settle();
    }
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_SCROLL_TASKS"))
        scrollWhileMeasuring(app);
    async::runBlocking(app.workspace().flushed());
    // What the actions did, so a bench that stopped doing them shows it.
    const History& history = app.workspace().history();
    // With nothing selected the null id is looked up, which no conversation is expected to have,
    // so "none" is printed. The selection is dereferenced only once the lookup has found its
    // conversation.
    std::printf("after: %lld conversations, %lld pinned, selected %s\n", qlonglong(history.conversations.size()),
                qlonglong(std::count_if(history.conversations.begin(), history.conversations.end(),
                                        [](const Conversation& c) { return c.pinned.value_or(false); })),
                qPrintable(history.conversation(app.workspace().selected().value_or(QUuid()))
                               ? history.conversation(*app.workspace().selected())->title
                               : QStringLiteral("none")));
    std::printf("%d conversations, %.1f MB, %s; longest main-thread gap per action (first round, median, worst):\n",
                fixture.conversations, double(fixture.bytes) / (1024.0 * 1024.0),
                qPrintable(QGuiApplication::platformName()));
    for (const Action& action : list) {
        // A copy, with the first round's value taken before sorting loses the order. Rounds of 90,
        // 12 and 15 ms print 90, 15 and 90. With an even number of rounds the median is the upper
        // of the middle two.
        QList<double> values = gaps[action.name];
        const double first = values.value(0);
        std::sort(values.begin(), values.end());
        std::printf("  %-28s %7.1f %7.1f %7.1f ms\n", qPrintable(action.name), first, values[values.size() / 2],
                    values.last());
    }
}
// The argument is the number of rounds. They are repeated inside the one iteration, so the app
// starts once and the later rounds meet it warm.
BENCHMARK(BM_EverydayActions)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchhome::enter();
    return uibench::run(argc, argv);
}
