/*
 * Drives the message composer in a whole chat window: its menus, send key, dictation help, context
 * strip and editor. A test changes the workspace or clicks a control, calls refresh() so that the
 * widgets catch up, and then reads the widgets or the workspace. Calls that leave the composer are
 * seen through the fixture's counters for sends, queues and pauses, or through callbacks set by
 * the test. Popups are asked for anew after each refresh, because a closed one is reported as
 * null. A few tests build a menu alone and need no chat.
 */
#include "../chat/ChatWindowFixture.h"

#include "mcp/MCPTools.h"
#include "ui/composer/ComposerAccessMenu.h"
#include "ui/kit/ComposerButton.h"
#include "ui/kit/ElidedLabel.h"
#include "store/Attachment.h"
#include "store/ComposerContext.h"
#include "ui/composer/ContextStrip.h"
#include "ui/composer/EffortMenu.h"
#include "ui/composer/SendControl.h"
#include "ui/studio/StudioContextPill.h"
#include "support/EventPump.h"

#include <QClipboard>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QTemporaryDir>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using chattest::ChatWindowFixture;

class ComposerCardTest : public ChatWindowFixture {
protected:
    // Sends the text as one key press to the editor, so the draft is reached by way of typing and
    // not by setDraft(). The refresh lets the window take up the new draft before the test goes
    // on.
    void typeDraft(const QString& text)
    {
        ComposerEditor* editor = composer().editor();
        editor->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        refresh();
    }
    // Does not refresh, as the callers read the fixture's counters right after it.
    void pressReturn()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(composer().editor(), &press);
    }
};

TEST_F(ComposerCardTest, TheAccessMenuChangesTheMode)
{
    ASSERT_EQ(workspace->access(), Access::ask);
    EXPECT_EQ(composer().accessButton()->text(), QStringLiteral("请求批准"));
    composer().accessButton()->click();
    refresh();
    ComposerAccessMenu* menu = composer().accessMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_LE(menu->width(), 238);
    // The button's top edge is mapped into the window's coordinates, and the menu has to end at
    // least 5 pixels above it.
    EXPECT_LE(menu->geometry().bottom(), composer().accessButton()->mapTo(view.get(), QPoint(0, 0)).y() - 5);
    ASSERT_EQ(menu->rows().size(), 3);
    menu->rows()[2]->click();
    refresh();
    EXPECT_EQ(workspace->access(), Access::full);
    EXPECT_FALSE(composer().accessMenu()) << "choosing a mode closes the menu";
    EXPECT_EQ(composer().accessButton()->text(), QStringLiteral("完全访问"));
    EXPECT_EQ(composer().accessButton()->foreground(), ComposerCard::fullAccessColor());

    // The menu is opened a second time with full access in force, so the last check shows that
    // Escape closes without altering the mode.
    composer().accessButton()->click();
    refresh();
    ASSERT_TRUE(composer().accessMenu());
    QTest::keyClick(composer().accessMenu(), Qt::Key_Escape);
    refresh();
    EXPECT_FALSE(composer().accessMenu()) << "Escape closes the menu";
    EXPECT_EQ(workspace->access(), Access::full);
}

TEST_F(ComposerCardTest, OpeningOneComposerMenuClosesTheOthers)
{
    // Works on the state object alone, without clicks. Toggling one menu closes whichever was
    // open, and toggling the open one closes it.
    ComposerState& state = column->composerState();
    state.toggleEffort();
    state.toggleAccess();
    EXPECT_FALSE(state.choosingEffort());
    EXPECT_TRUE(state.choosingAccess());
    state.toggleModel();
    EXPECT_FALSE(state.choosingAccess());
    EXPECT_TRUE(state.choosingModel());
    state.toggleModel();
    EXPECT_FALSE(state.choosingModel());

    // The pointer may enter the second tool before the first one reports that it was left, so the
    // late leave must not wipe the newer hover.
    state.hover(ComposerTool::attachment, true);
    state.hover(ComposerTool::access, true);
    state.hover(ComposerTool::attachment, false);
    EXPECT_EQ(state.hoveredTool(), ComposerTool::access) << "leaving one tool never clears another's hover";
}

TEST_F(ComposerCardTest, TheSendKeyFollowsTheFollowUpSettingWhileARunIsLive)
{
    typeDraft(QStringLiteral("你好"));
    EXPECT_EQ(workspace->draft(), QStringLiteral("你好"));
    pressReturn();
    EXPECT_EQ(sends, 1) << "without a run the key sends";

    // From here on a run is live, and the follow-up setting decides where the Return key sends the
    // draft.
    startRun();
    ASSERT_TRUE(workspace->sessions().shown().isCurrentChatRunning());
    settings->setFollowUpDelivery(FollowUpDelivery::queue);
    refresh();
    pressReturn();
    EXPECT_EQ(queues, 1) << "queue: the draft waits behind the run";
    EXPECT_EQ(sends, 1);
    settings->setFollowUpDelivery(FollowUpDelivery::steer);
    refresh();
    pressReturn();
    EXPECT_EQ(sends, 2) << "steer: the draft goes into the run";

    SendControl* control = composer().sendControl();
    EXPECT_TRUE(control->steerButton()->isVisible());
    EXPECT_TRUE(control->queueButton()->isVisible());
    EXPECT_TRUE(control->pauseButton()->isVisible());
    // The buttons go their own way whatever the setting says: it still stands at steer, yet the
    // queue button raises queues from 1 to 2, and the steer button raises sends from 2 to 3.
    control->queueButton()->click();
    control->steerButton()->click();
    control->pauseButton()->click();
    EXPECT_EQ(queues, 2);
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(pauses, 1);

    // Without a draft there is nothing to steer with or to queue, so only the pause button remains
    // beside the live run.
    workspace->setDraft(QString());
    refresh();
    pressReturn();
    EXPECT_EQ(sends, 4) << "an empty draft goes to send, which may resume a paused run";
    EXPECT_FALSE(control->steerButton()->isVisible());
    EXPECT_FALSE(control->queueButton()->isVisible());
    EXPECT_TRUE(control->pauseButton()->isVisible());
}

// The dictation help on this desktop: what voice input needs, in full, and a
// button to the keyboard or input-method settings that are installed.
struct DictationRow {
    const char* name;
    // Names of the programs the test places in a directory of its own, which becomes the whole
    // search path while the help opens.
    QStringList installed;
    // Set on top of the cleared input-method and desktop variables, so a row lists only what
    // differs from an empty environment.
    QList<QPair<const char*, const char*>> environment;
    QString opened;  // the program and arguments the button starts; empty: no button
};

void PrintTo(const DictationRow& row, std::ostream* out)
{
    *out << row.name;
}

class DictationHelpTest : public ComposerCardTest, public ::testing::WithParamInterface<DictationRow> {};

// Sets variables for one test and puts the old values back.
struct EnvironmentOverride {
    // Holds the old values in the order of the calls. An empty optional means the variable was not
    // set at all, which is different from set to nothing.
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
    void set(const char* name, const QByteArray& value)
    {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // Undone from the last to the first, so a name set twice ends at its oldest value. In the
        // ibus row XMODIFIERS is first emptied and then set: the empty value comes back first, and
        // after it the one from before the test.
        for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
};

TEST_P(DictationHelpTest, SaysWhatVoiceInputNeedsAndOpensTheInstalledSettings)
{
    const DictationRow& row = GetParam();
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("opened"));
    for (const QString& program : row.installed) {
        QFile script(bin.filePath(program));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its own name and arguments to a temporary file and then renames it.
        // The marker therefore appears with its content complete, and the test, which waits for
        // the file to exist, cannot read it half written.
        script.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(marker)
                         .toUtf8());
        script.close();
        // Without the execute permission the file would not count as a program that can be
        // started.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    {
        // Lasts only for this block, while the help is opened. At the later click the search path
        // is the old one again, so the program has to be settled when the help opens, and the
        // script finds mv in the usual place.
        EnvironmentOverride environment;
        environment.set("PATH", bin.path().toUtf8());
        // Emptied so that the desktop on which the tests run does not decide the result.
        for (const char* name : {"QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS", "XDG_CURRENT_DESKTOP"})
            environment.set(name, QByteArray());
        for (const auto& [name, value] : row.environment)
            environment.set(name, value);
        composer().dictationButton()->click();
        refresh();
    }
    QWidget* help = composer().dictationHelp();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    auto* text = help->findChild<QLabel*>(QStringLiteral("DictationHelpText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral("输入法")));
    EXPECT_FALSE(text->text().contains(QStringLiteral("系统设置")));
    // Compares the label's height with what its text needs when wrapped at the width it was given.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is not cut";
    EXPECT_LE(text->geometry().bottom(), help->height());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/dictation-help-") + QString::fromLatin1(row.name)
                      + QStringLiteral(".png"));
    auto* open = help->findChild<QPushButton*>(QStringLiteral("OpenKeyboardSettings"));
    // The button has to be there exactly when the row names a program to open; a help text without
    // a button is a valid outcome.
    ASSERT_EQ(open != nullptr, !row.opened.isEmpty());
    if (!open)
        return;
    EXPECT_GE(open->width(), open->sizeHint().width()) << "the label fits";
    open->click();
    refresh();
    EXPECT_FALSE(composer().dictationHelp());
    // The program runs in a process of its own, so its marker appears some time after the click,
    // and events are handled while waiting.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(marker); }, 10000)) << "the settings program starts";
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // Trimming removes the line end from echo and the space left when there are no arguments:
    // "ibus-setup " becomes "ibus-setup".
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), row.opened);
}

// With all three programs installed, the environment alone decides which one the first three rows
// open.
const QStringList everyTool{QStringLiteral("fcitx5-configtool"), QStringLiteral("ibus-setup"),
                            QStringLiteral("gnome-control-center")};

// The ibus row names GNOME as well and shows that the input method in use outweighs the desktop.
// The GNOME row gives the desktop as a list with colons. With no hints the installed program is
// taken, and in the last row fcitx is named but not installed, so there is no button.
INSTANTIATE_TEST_SUITE_P(
    ComposerCard, DictationHelpTest,
    ::testing::Values(DictationRow{"fcitx_in_use", everyTool, {{"QT_IM_MODULE", "fcitx"}}, QStringLiteral("fcitx5-configtool")},
                      DictationRow{"ibus_in_use", everyTool, {{"XMODIFIERS", "@im=ibus"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
                                   QStringLiteral("ibus-setup")},
                      DictationRow{"gnome_keyboard", everyTool, {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
                                   QStringLiteral("gnome-control-center keyboard")},
                      DictationRow{"first_installed", {QStringLiteral("ibus-setup")}, {}, QStringLiteral("ibus-setup")},
                      DictationRow{"none_installed", {}, {{"QT_IM_MODULE", "fcitx"}}, QString()}),
    [](const ::testing::TestParamInfo<DictationRow>& info) { return std::string(info.param.name); });

TEST_F(ComposerCardTest, TheVoiceMenuReadsTheLatestReply)
{
    // With an empty draft and no live run, the round button stands for voice and not for sending.
    ASSERT_EQ(composer().sendControl()->roundButton()->toolTip(), QStringLiteral("语音操作"));
    composer().sendControl()->roundButton()->click();
    refresh();
    ASSERT_TRUE(composer().voiceMenu());
    EXPECT_TRUE(composer().voiceMenu()->findChild<QPushButton*>(QStringLiteral("StartDictation")));
    auto* read = composer().voiceMenu()->findChild<QPushButton*>(QStringLiteral("ReadLatestReply"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), QStringLiteral("朗读最新回复"));
    // The layer is given the whole window, so that the point near the corner belongs to it and
    // lies outside the menu.
    composer().popupLayer()->setGeometry(view->rect());
    QTest::mouseClick(composer().popupLayer(), Qt::LeftButton, {}, QPoint(2, 2));
    refresh();
    EXPECT_FALSE(composer().voiceMenu()) << "a click outside closes the menu";
}

TEST_F(ComposerCardTest, ModelControlsWithoutAModel)
{
    EXPECT_EQ(composer().modelTrigger()->text(), QStringLiteral("接入模型"));
    EXPECT_EQ(composer().modelTrigger()->toolTip(), QStringLiteral("连接模型"));
    // The reasoning button stays in place but is disabled, and its tooltip says what is needed
    // first; the speed button is not shown at all.
    EXPECT_FALSE(composer().reasoningButton()->isEnabled());
    EXPECT_EQ(composer().reasoningButton()->toolTip(), QStringLiteral("连接模型后可选择思考等级"));
    EXPECT_FALSE(composer().speedButton()->isVisible());
}

TEST_F(ComposerCardTest, AttachmentMenuPrefixesALocalCommandOnce)
{
    workspace->setDraft(QStringLiteral("/run ls"));
    refresh();
    composer().attachmentButton()->click();
    QAction* command = nullptr;
    // The entry is found by its text, so a change of the wording has to be made here as well.
    for (QAction* action : composer().attachmentMenu()->actions())
        if (action->text() == QStringLiteral("输入本机命令"))
            command = action;
    ASSERT_TRUE(command);
    command->trigger();
    // Triggered a second time on purpose: the prefix must not be doubled into "/运行 /运行 /run ls".
    // The "/run" already in the draft does not count as that prefix and stays.
    command->trigger();
    composer().attachmentMenu()->close();
    EXPECT_EQ(workspace->draft(), QStringLiteral("/运行 /run ls"));
}

TEST_F(ComposerCardTest, TheContextStripOffersTheQueuedTurns)
{
    EXPECT_FALSE(composer().contextStrip()->isVisible()) << "nothing to show: no strip";
    QueuedTurn waiting;
    // The turn belongs to the conversation that is on show, whose queue the strip offers.
    waiting.conversation = chat.id;
    waiting.message = uitest::message(true, QStringLiteral("等这个任务结束后再整理一下预算和住宿安排，顺便列出交通方式和时间"));
    waiting.title = QStringLiteral("预算");
    workspace->modifyHistory([&](History& history) { history.queuedTurns = QList<QueuedTurn>{waiting}; });
    std::optional<QUuid> removed;
    int resumed = 0;
    // The callbacks only record what they are given, so the queue in the history stays as it is
    // after the clicks and can be looked at again below.
    column->actions().removeQueued = [&](const QUuid& id) { removed = id; };
    column->actions().resumeSelectedQueue = [&] { ++resumed; };
    refresh();
    ASSERT_TRUE(composer().contextStrip()->isVisible());
    QToolButton* queue = composer().contextStrip()->queueMenu();
    ASSERT_TRUE(queue);
    EXPECT_TRUE(queue->text().endsWith(QStringLiteral("待发送 1")));
    EXPECT_EQ(queue->toolTip(), waiting.message.text);
    QList<QAction*> items = queue->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("继续发送"));
    // This message is exactly 32 characters long, so the item quotes it whole.
    EXPECT_EQ(items[1]->text(), QStringLiteral("移除 · ") + waiting.message.text.toString());
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(removed, waiting.message.id);
    EXPECT_EQ(composer().sendControl()->roundButton()->toolTip(), QStringLiteral("语音操作"));
    // A waiting turn alone leaves the round button on voice; once there is a draft as well, the
    // button offers to queue it behind that turn.
    workspace->setDraft(QStringLiteral("还有"));
    refresh();
    EXPECT_EQ(composer().sendControl()->roundButton()->toolTip(), QStringLiteral("排队发送"));

    startRun();
    ASSERT_TRUE(composer().contextStrip()->queueMenu());
    // The menu and its entries are fetched again after the start of the run instead of using the
    // earlier pointers; the entry for removal is what remains.
    items = composer().contextStrip()->queueMenu()->menu()->actions();
    ASSERT_EQ(items.size(), 1) << "no resume while the conversation's task is live";
}

// Each queued turn's remove item quotes its text whole, or its first 32
// characters (never cutting one that is drawn as one).
TEST_F(ComposerCardTest, AQueuedTurnsRemoveItemQuotesItsFirst32CharactersWhole)
{
    // Three emoji held together by two joiners: 3 × 2 + 2 = 8 UTF-16 units that are drawn as one
    // character. Counting units would cut it apart.
    const QString family = QStringLiteral("👨‍👩‍👧");
    struct Row {
        const char* name;
        QString text;
        QString quoted;
    };
    // The rows lie on both sides of the limit. 31 characters and two families make 33, so the
    // first family is kept whole as the 32nd and the second is dropped; with one family nothing is
    // dropped.
    const Row rows[] = {
        {"short", QStringLiteral("整理预算"), QStringLiteral("整理预算")},
        {"of32", QString(32, u'等'), QString(32, u'等')},
        {"of33", QString(33, u'等'), QString(32, u'等')},
        {"wideCharacterAtTheCut", QString(31, u'等') + family + family, QString(31, u'等') + family},
        {"wideCharacterThatFits", QString(31, u'等') + family, QString(31, u'等') + family},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QueuedTurn waiting;
        waiting.conversation = chat.id;
        waiting.message = uitest::message(true, row.text);
        workspace->modifyHistory([&](History& history) { history.queuedTurns = QList<QueuedTurn>{waiting}; });
        refresh();
        QToolButton* queue = composer().contextStrip()->queueMenu();
        ASSERT_TRUE(queue);
        const QList<QAction*> items = queue->menu()->actions();
        ASSERT_FALSE(items.isEmpty());
        // The entry for removal is the last one, whether or not an entry to resume stands before
        // it.
        EXPECT_EQ(items.last()->text(), QStringLiteral("移除 · ") + row.quoted);
        EXPECT_EQ(queue->toolTip(), row.text) << "the tooltip keeps the whole text";
    }
}

// A file name in the composer's attachment row shows whole where it fits and
// is cut with "…" within the row's room where it does not, never clipped; a
// character that would reorder it shows escaped.
TEST_F(ComposerCardTest, AnAttachedFilesNameShowsWholeOrCutWithAnEllipsis)
{
    struct Row {
        const char* name;
        QString file;
        // States whether the name is too long for its place, and so which of the two comparisons
        // below applies.
        bool cut;
        QString shown;  // the file's name when empty
    };
    const Row rows[] = {
        {"short", QStringLiteral("预算.txt"), false, {}},
        {"long", QStringLiteral("一份名字非常非常长的季度预算和住宿交通安排说明文档-最终版-修订稿-第三次修改.txt"), true, {}},
        {"right-to-left override", QStringLiteral("report\u202Efdp.txt"), false, QStringLiteral("report\\u{202E}fdp.txt")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Attachment attachment;
        attachment.url = QUrl::fromLocalFile(QStringLiteral("/tmp/") + row.file);
        attachment.payload = QStringLiteral("正文");
        workspace->composer().setAttachments(workspace->selected(), {attachment});
        refresh();
        // Labels of the row before may still exist, so the visible one is taken.
        ElidedLabel* label = nullptr;
        for (ElidedLabel* found : composer().contextStrip()->findChildren<ElidedLabel*>(QStringLiteral("DraftAttachmentName")))
            if (found->isVisible())
                label = found;
        ASSERT_TRUE(label);
        const QString shown = row.shown.isEmpty() ? row.file : row.shown;
        // The label keeps the whole name beside the shortened text it draws, so this holds for a
        // cut name too.
        EXPECT_EQ(label->fullText(), shown);
        if (row.cut) {
            EXPECT_TRUE(label->text().contains(u'…')) << label->text().toStdString();
            EXPECT_TRUE(label->text().endsWith(QStringLiteral(".txt"))) << "the middle gives way, the type stays";
        } else {
            EXPECT_EQ(label->text(), shown);
        }
        // The width of the drawn text is measured in the label's own font; a wider text would be
        // clipped without any ellipsis.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
}

TEST_F(ComposerCardTest, ARemovedContextChipLeavesTheConversation)
{
    workspace->composer().setContextChips({ComposerContextChip::gitDiff(), ComposerContextChip::changedFiles()});
    refresh();
    ASSERT_TRUE(composer().contextStrip()->isVisible());
    EXPECT_FALSE(composer().emptyDraft()) << "a chip is something to send";
    auto* chip = composer().contextStrip()->findChild<StudioContextPill*>(QStringLiteral("ContextChip-git"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Git 未提交改动"));
    ASSERT_TRUE(chip->removeButton());
    EXPECT_EQ(chip->removeButton()->accessibleName(), QStringLiteral("移除「Git 未提交改动」"));
    chip->removeButton()->click();
    refresh();
    // Only the chip whose button was clicked is gone; the other stays in the workspace and so
    // would still be sent.
    ASSERT_EQ(workspace->composer().contextChips().size(), 1);
    EXPECT_EQ(workspace->composer().contextChips().first().id(), QStringLiteral("changes"));
}

// The rows follow from the order automatic, low, high, maximum. Medium is not a stop of its own:
// moving from it acts as if from automatic, so down gives low and up wraps to maximum. Levels that
// the callback calls unsupported are passed over, and when none is left the search ends without a
// highlight.
TEST(EffortMenu, ArrowsMoveThroughTheSupportedLevelsAndWrap)
{
    struct Row {
        const char* name;
        ReasoningEffort current;
        QList<ReasoningEffort> unsupported;
        // The moves made one after another: +1 is down and -1 is up. Two downs from low pass high
        // and end at maximum.
        QList<int> steps;
        std::optional<ReasoningEffort> expected;
    };
    using E = ReasoningEffort;
    const Row rows[] = {
        {"medium starts from the first: down", E::medium, {}, {+1}, E::low},
        {"medium starts from the first: up", E::medium, {}, {-1}, E::maximum},
        {"down on the last wraps", E::maximum, {}, {+1}, E::automatic},
        {"up on the first wraps", E::automatic, {}, {-1}, E::maximum},
        {"unsupported levels are skipped", E::automatic, {E::low}, {+1}, E::high},
        {"nothing supported: nothing moves", E::automatic, {E::automatic, E::low, E::high, E::maximum}, {+1}, std::nullopt},
        {"two downs from low", E::low, {}, {+1, +1}, E::maximum},
    };
    for (const Row& row : rows) {
        EffortMenu menu(row.current,
                        EffortMenu::Actions{[&](ReasoningEffort e) { return !row.unsupported.contains(e); }, {}, {}},
                        SkinPalette::classic());
        for (int step : row.steps)
            menu.move(step);
        EXPECT_EQ(menu.highlighted(), row.expected) << row.name;
    }
    bool closed = false;
    std::optional<ReasoningEffort> chosen;
    EffortMenu menu(E::automatic, EffortMenu::Actions{{}, [&](ReasoningEffort e) { chosen = e; }, [&] { closed = true; }},
                    SkinPalette::classic());
    // Nothing has been moved yet, so there is no highlight to choose, and the key just closes the
    // menu.
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_TRUE(closed) << "Return without a highlight closes";
    // The same menu is used on. Down from automatic highlights low even though no check for
    // supported levels was given, and Return then chooses it.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(chosen, E::low);
    EXPECT_FALSE(menu.rows().isEmpty());
}

}  // namespace

namespace {

TEST(ComposerAccessMenu, OneRowIsTickedAndHoverMovesFromRowToRow)
{
    QWidget window;
    window.resize(600, 400);
    std::optional<Access> chosen;
    bool settings = false;
    ComposerAccessMenu menu(Access::scoped,
                            ComposerAccessMenu::Actions{[&](Access a) { chosen = a; }, [&] { settings = true; }, {}},
                            SkinPalette::classic(), &window);
    // The menu needs its final size first, because its place is worked out from its width and
    // height.
    menu.adjustSize();
    // QRect edges are inclusive, so the button's right edge is 560 + 30 - 1 = 589, and a menu that
    // ends 5 above the top at 350 has its bottom at 344.
    menu.placeAbove(QRect(560, 350, 30, 28));
    EXPECT_EQ(menu.width(), 238);
    EXPECT_EQ(menu.geometry().right(), 589) << "its right edge on the button's";
    EXPECT_EQ(menu.geometry().bottom(), 344) << "5 points above the button";
    // Lined up with this button's right edge at 33, a menu 238 wide would start at -204, so it is
    // moved to the margin of 8.
    menu.placeAbove(QRect(4, 350, 30, 28));
    EXPECT_EQ(menu.x(), 8) << "kept 8 points inside the window";

    ASSERT_EQ(menu.rows().size(), 3);
    // Counts the rows whose description says they are chosen. The description is what a screen
    // reader gets, so the tick is checked without looking at pixels.
    int ticked = 0;
    for (QAbstractButton* row : menu.rows())
        ticked += row->accessibleDescription() == QStringLiteral("已选中");
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(menu.rows()[1]->accessibleDescription(), QStringLiteral("已选中"));
    // The second row is entered before the first one is left, and the late leave must not clear
    // it.
    menu.hover(Access::ask, true);
    menu.hover(Access::scoped, true);
    menu.hover(Access::ask, false);
    EXPECT_EQ(menu.hovered(), Access::scoped) << "leaving the first row after entering the second keeps the second";
    menu.hover(Access::scoped, false);
    EXPECT_FALSE(menu.hovered());
    menu.rows()[1]->click();
    EXPECT_EQ(chosen, Access::scoped) << "choosing the current mode still selects it";
    menu.settingsButton()->click();
    EXPECT_TRUE(settings);
}

TEST_F(ComposerCardTest, EveryKindOfEditReachesTheDraftWhole)
{
    // Each line has 14 characters with its line break, so 5000 lines make a draft of 70,000
    // characters, and the positions below can be worked out from that.
    const QString start = QStringLiteral("第一行，@Anna 和团队\n").repeated(5000);
    workspace->setDraft(start);
    refresh();
    ComposerEditor& editor = *composer().editor();
    ASSERT_EQ(editor.toPlainText(), start);
    editor.setFocus();
    // Sends a key straight to the editor. Typed characters go with an unknown key and their text,
    // while shortcuts go with the key and its modifiers.
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&editor, &event);
    };
    // Without an anchor the caret is just placed. With one, it is set at the anchor first and then
    // moved to the position with the anchor kept, which selects what lies between.
    auto placeCaret = [&](int position, int anchor = -1) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    };
    // The order of the rows matters: each works on the text left by the one before, the undo and
    // redo rows need the earlier edits, and the last two empty the editor. Position 14, for
    // example, is the start of the second line, because the two edits before it lie further on.
    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"a key at the end", [&] { editor.moveCursor(QTextCursor::End); press(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("尾")); }},
        {"a key in the middle", [&] { placeCaret(7001); press(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中")); }},
        {"backspace at the start of a line", [&] { placeCaret(14); press(Qt::Key_Backspace); }},
        {"delete forward", [&] { placeCaret(3); press(Qt::Key_Delete); }},
        {"a selection across lines typed over", [&] { placeCaret(40, 5); press(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x")); }},
        {"a line break", [&] { placeCaret(100); press(Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r")); }},
        {"a pasted text of lines", [&] {
             // The clipboard takes over the data object, so it is not deleted here.
             auto* mime = new QMimeData;
             mime->setText(QStringLiteral("粘贴\n两行\t和一个 tab\n"));
             QApplication::clipboard()->setMimeData(mime);
             placeCaret(200);
             press(Qt::Key_V, Qt::ControlModifier);
         }},
        {"a committed input method text", [&] {
             placeCaret(300);
             // The letters being composed are not part of the document yet; only the commit event
             // below puts text into it.
             QInputMethodEvent composing(QStringLiteral("zhong"), {});
             QApplication::sendEvent(&editor, &composing);
             QInputMethodEvent committed;
             committed.setCommitString(QStringLiteral("中文"));
             QApplication::sendEvent(&editor, &committed);
         }},
        {"undo", [&] { press(Qt::Key_Z, Qt::ControlModifier); }},
        {"undo again", [&] { press(Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [&] { press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"select all typed over", [&] { press(Qt::Key_A, Qt::ControlModifier); press(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("新")); }},
        {"the last character removed", [&] { press(Qt::Key_Backspace); }},
    };
    QString before = editor.toPlainText();
    for (const auto& row : edits) {
        SCOPED_TRACE(row.name);
        row.edit();
        refresh();
        // An edit that did nothing would leave editor and draft equal and prove nothing, so each
        // row has to change the text.
        EXPECT_NE(editor.toPlainText(), before) << "the edit changed the text";
        before = editor.toPlainText();
        // Stops at the first difference, since the rows after it build on this text.
        ASSERT_EQ(workspace->draft(), before);
    }
    EXPECT_TRUE(workspace->draft().isEmpty());
    // A draft from outside still reaches the editor.
    workspace->setDraft(QStringLiteral("外来的草稿"));
    refresh();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("外来的草稿"));
    // The typed character has to be added to the draft that came from outside, which shows that
    // the path from the editor back to the workspace still works after it.
    editor.moveCursor(QTextCursor::End);
    press(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("！"));
    refresh();
    EXPECT_EQ(workspace->draft(), QStringLiteral("外来的草稿！"));
}

}  // namespace

// The browser switch of the attachment menu answers for the built-in browser
// plugin as for the Chrome bridge: either connected, it turns the turn's
// browser tools off.
struct BrowserSwitchRow {
    const char* name;
    bool toolsEnabled;
    // Whether the tool server side reports the built-in browser plugin as connected.
    bool pluginConnected;
    // Whether a native messaging manifest for the Chrome bridge is laid down, which is how the
    // bridge counts as present.
    bool chromeManifest;
    // The expected answer: the entry can be used when tools are on and at least one of the two
    // plugins is there.
    bool offered;
    friend void PrintTo(const BrowserSwitchRow& row, std::ostream* out) { *out << row.name; }
};

class BrowserSwitchTest : public ComposerCardTest, public ::testing::WithParamInterface<BrowserSwitchRow> {};

TEST_P(BrowserSwitchTest, IsOfferedWhenABrowserPluginIsConnected)
{
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Points the configuration to an empty directory, so that a manifest installed on the machine
    // has no say in the result.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The guard runs on each way out of the test, also when a failed ASSERT returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfig); });
    if (GetParam().chromeManifest) {
        QDir().mkpath(config.path() + QStringLiteral("/chromium/NativeMessagingHosts"));
        QFile manifest(config.path() + QStringLiteral("/chromium/NativeMessagingHosts/com.tamsel.chrome.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("{}");
    }
    stack->stack().mcp().setBrowserConnected(GetParam().pluginConnected);
    workspace->setToolsEnabled(GetParam().toolsEnabled);
    // The browser tools are on at the start, so the click below has something to turn off.
    workspace->setBrowserEnabled(true);
    refresh();

    composer().attachmentButton()->click();
    QAction* browser = nullptr;
    for (QAction* action : composer().attachmentMenu()->actions())
        if (action->text() == QStringLiteral("关闭本次浏览器工具"))
            browser = action;
    // The entry has to be in the menu in all rows; where the switch is not offered it is disabled,
    // not missing.
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->isEnabled(), GetParam().offered);
    if (GetParam().offered) {
        browser->trigger();
        EXPECT_FALSE(workspace->browserEnabled());
    }
    composer().attachmentMenu()->close();
}

// Either plugin is enough by itself: the second row has the manifest alone. The last row has both,
// and the entry is still disabled because tools as a whole are off.
INSTANTIATE_TEST_SUITE_P(
    Plugins, BrowserSwitchTest,
    ::testing::Values(BrowserSwitchRow{"built_in_plugin", true, true, false, true},
                      BrowserSwitchRow{"chrome_bridge", true, false, true, true},
                      BrowserSwitchRow{"no_plugin", true, false, false, false},
                      BrowserSwitchRow{"tools_off", false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });
