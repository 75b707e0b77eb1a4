/*
 * Pins down the composer's decisions as plain function calls, with no window built: what a key
 * press does, whether the send key sends or queues, which face the send control shows, how the
 * toolbar rearranges at a width, and which texts stand for a chat or a queued turn. Each test
 * walks a table of named rows, and some add single checks beside it. The checks in the loops are
 * EXPECTs that print the row's name, so one wrong row does not hide the others. The tests share no
 * state and can run in any order.
 */
#include "store/Conversation.h"
#include "ui/composer/ComposerKeyRouting.h"
#include "ui/composer/ComposerPlaceholder.h"
#include "ui/composer/ComposerToolbarLayout.h"
#include "ui/composer/ContextStrip.h"
#include "ui/composer/SendControlFace.h"
#include "ui/composer/SendRouting.h"

#include <gtest/gtest.h>

namespace {

using Outcome = ComposerKeyOutcome;

// With returnKey the bare key sends and Shift breaks the line; with cmdEnter the bare key and
// Shift both break it and Ctrl sends. Combinations outside these go to the editor, so it can apply
// its own shortcuts.
TEST(ComposerKeyRouting, ReturnSendsOrBreaksTheLineByTheStoredKey)
{
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Set for the automatic repeats of a held key. A repeat that would send is swallowed, so
        // one long press cannot send twice, while a repeated line break goes through.
        bool repeat;
        // Set while an input method still has unconfirmed text. Return then confirms that text, so
        // it is swallowed even with Ctrl in cmdEnter mode.
        bool composing;
        SendShortcut shortcut;
        Outcome expected;
    };
    // Modifiers are compared after dropping the keypad and group switch bits. Ctrl with Keypad is
    // reduced to Ctrl and sends in cmdEnter mode; Ctrl with Shift is not Ctrl alone and goes to
    // the editor.
    const Row rows[] = {
        {"return sends", Qt::Key_Return, Qt::NoModifier, false, false, SendShortcut::returnKey, Outcome::send},
        {"held return sends once", Qt::Key_Return, Qt::NoModifier, true, false, SendShortcut::returnKey, Outcome::swallow},
        {"shift return breaks", Qt::Key_Return, Qt::ShiftModifier, false, false, SendShortcut::returnKey, Outcome::newline},
        {"ctrl return is the editor's", Qt::Key_Return, Qt::ControlModifier, false, false, SendShortcut::returnKey, Outcome::editor},
        {"alt return is the editor's", Qt::Key_Return, Qt::AltModifier, false, false, SendShortcut::returnKey, Outcome::editor},
        {"keypad enter is return", Qt::Key_Enter, Qt::KeypadModifier, false, false, SendShortcut::returnKey, Outcome::send},
        {"caps lock does not count", Qt::Key_Return, Qt::GroupSwitchModifier, false, false, SendShortcut::returnKey, Outcome::send},
        {"composing return belongs to the input method", Qt::Key_Return, Qt::NoModifier, false, true, SendShortcut::returnKey, Outcome::swallow},
        {"other keys type", Qt::Key_A, Qt::NoModifier, false, false, SendShortcut::returnKey, Outcome::editor},
        {"cmd mode: return breaks", Qt::Key_Return, Qt::NoModifier, false, false, SendShortcut::cmdEnter, Outcome::newline},
        {"cmd mode: held return keeps breaking", Qt::Key_Return, Qt::NoModifier, true, false, SendShortcut::cmdEnter, Outcome::newline},
        {"cmd mode: shift return breaks", Qt::Key_Return, Qt::ShiftModifier, false, false, SendShortcut::cmdEnter, Outcome::newline},
        {"cmd mode: ctrl return sends", Qt::Key_Return, Qt::ControlModifier, false, false, SendShortcut::cmdEnter, Outcome::send},
        {"cmd mode: held ctrl return sends once", Qt::Key_Return, Qt::ControlModifier, true, false, SendShortcut::cmdEnter, Outcome::swallow},
        {"cmd mode: keypad ctrl enter sends", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false, false, SendShortcut::cmdEnter, Outcome::send},
        {"cmd mode: ctrl shift return is the editor's", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, false, SendShortcut::cmdEnter, Outcome::editor},
        {"cmd mode: composing never sends", Qt::Key_Return, Qt::ControlModifier, false, true, SendShortcut::cmdEnter, Outcome::swallow},
    };
    // Repeat and composing are neighbouring bools in this call, so swapping them would still
    // compile.
    for (const Row& row : rows)
        EXPECT_EQ(routeComposerKey(row.key, row.modifiers, row.repeat, row.composing, row.shortcut), row.expected)
            << row.name;
}

// Queueing needs three things at once: a running turn, the queue setting and a draft with content.
// If one is missing the key takes the send route, which also covers resuming with an empty draft.
TEST(ComposerSendRouting, OnlyTheKeyFollowsTheFollowUpSetting)
{
    struct Row {
        const char* name;
        bool running;
        FollowUpDelivery delivery;
        // The route takes emptiness as a given flag; emptyDraft, checked at the end of this test,
        // is the function that decides it.
        bool empty;
        SendKeyRoute expected;
    };
    const Row rows[] = {
        {"idle, queue setting", false, FollowUpDelivery::queue, false, SendKeyRoute::send},
        {"idle, steer setting", false, FollowUpDelivery::steer, false, SendKeyRoute::send},
        {"running, steer", true, FollowUpDelivery::steer, false, SendKeyRoute::send},
        {"running, steer, empty", true, FollowUpDelivery::steer, true, SendKeyRoute::send},
        {"running, queue with text", true, FollowUpDelivery::queue, false, SendKeyRoute::queue},
        {"running, queue, empty draft resumes through send", true, FollowUpDelivery::queue, true, SendKeyRoute::send},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sendKeyRoute(row.running, row.delivery, row.empty), row.expected) << row.name;

    // Text made of blanks, tabs and line breaks counts as empty. The two numbers are attachments
    // and context chips, and one of either is enough to make the draft non-empty, even with a null
    // text.
    EXPECT_TRUE(emptyDraft(QStringLiteral(" \n\t "), 0, 0));
    EXPECT_FALSE(emptyDraft(QString(), 1, 0)) << "an attachment is something to send";
    EXPECT_FALSE(emptyDraft(QString(), 0, 1)) << "a context chip is something to send";
}

// There are two kinds of face: round is a single button with a label, runRow holds steer, queue
// and pause. Paused is decided before running: the first two rows set both flags and still get the
// round button.
TEST(SendControlFace, FollowsTheStateOfTheConversation)
{
    struct Row {
        const char* name;
        SendControlInputs in;
        SendControlFace::Kind kind;
        // Compared for round faces alone; the runRow rows leave it empty as a filler.
        QString label;
        bool steer, queue, pause, disabled;
    };
    // Starts from default inputs and applies the row's change, so a row names just what differs.
    // The voice row changes nothing and therefore relies on the defaults meaning idle, with an
    // empty draft and an empty queue.
    auto inputs = [](auto&& change) {
        SendControlInputs in;
        change(in);
        return in;
    };
    // The draft's text matters for steering: "/run ls" is a local command and can only be queued,
    // while "/runs" lacks the blank after the prefix and "看 /运行 ls" does not start with it, so
    // both may steer. Whether there is something to send comes from draftIsEmpty, not from the
    // text, so a row with text sets both.
    const Row rows[] = {
        {"paused, blank: continue", inputs([](auto& i) { i.paused = i.running = true; }), SendControlFace::Kind::round,
         "继续生成", false, false, false, false},
        {"paused with text: send", inputs([](auto& i) { i.paused = i.running = true; i.draftIsEmpty = false; i.draft = "x"; }),
         SendControlFace::Kind::round, "发送", false, false, false, false},
        {"running, blank: only pause", inputs([](auto& i) { i.running = true; i.canSteer = true; }),
         SendControlFace::Kind::runRow, "", false, false, true, false},
        {"running with text: steer and queue",
         inputs([](auto& i) { i.running = i.canSteer = true; i.draftIsEmpty = false; i.draft = "补一句"; }),
         SendControlFace::Kind::runRow, "", true, true, true, false},
        {"running, not steerable: queue only",
         inputs([](auto& i) { i.running = true; i.draftIsEmpty = false; i.draft = "补一句"; }),
         SendControlFace::Kind::runRow, "", false, true, true, false},
        {"running, local command: queue only",
         inputs([](auto& i) { i.running = i.canSteer = true; i.draftIsEmpty = false; i.draft = "/run ls"; }),
         SendControlFace::Kind::runRow, "", false, true, true, false},
        {"running, /run without blank still steers",
         inputs([](auto& i) { i.running = i.canSteer = true; i.draftIsEmpty = false; i.draft = "/runs"; }),
         SendControlFace::Kind::runRow, "", true, true, true, false},
        {"running, prefix later in the text still steers",
         inputs([](auto& i) { i.running = i.canSteer = true; i.draftIsEmpty = false; i.draft = "看 /运行 ls"; }),
         SendControlFace::Kind::runRow, "", true, true, true, false},
        {"cut-off reply, blank: continue", inputs([](auto& i) { i.resumableReply = true; }),
         SendControlFace::Kind::round, "继续生成", false, false, false, false},
        {"idle, blank: voice", inputs([](auto&) {}), SendControlFace::Kind::round, "语音操作", false, false, false, false},
        {"idle with text: send", inputs([](auto& i) { i.draftIsEmpty = false; }), SendControlFace::Kind::round, "发送",
         false, false, false, false},
        {"idle with a queue: queue send", inputs([](auto& i) { i.draftIsEmpty = false; i.queueIsEmpty = false; }),
         SendControlFace::Kind::round, "排队发送", false, false, false, false},
        {"reading attachments: send disabled", inputs([](auto& i) { i.draftIsEmpty = false; i.loadingAttachments = true; }),
         SendControlFace::Kind::round, "发送", false, false, false, true},
    };
    for (const Row& row : rows) {
        const SendControlFace face = SendControlFace::make(row.in);
        EXPECT_EQ(face.kind, row.kind) << row.name;
        EXPECT_EQ(face.steer, row.steer) << row.name;
        EXPECT_EQ(face.queue, row.queue) << row.name;
        EXPECT_EQ(face.pause, row.pause) << row.name;
        // Label and disabled belong to the round button, so they are not compared for a run row;
        // its own disabled state is checked below the loop.
        if (row.kind == SendControlFace::Kind::round) {
            EXPECT_EQ(face.label, row.label) << row.name;
            EXPECT_EQ(face.disabled, row.disabled) << row.name;
        }
    }
    // A run row has its own flag for waiting on attachments, followUpsDisabled, separate from the
    // disabled flag of the round button. The draft has text and steering is possible, so both
    // follow-up buttons would otherwise be usable.
    SendControlInputs loading;
    loading.running = loading.canSteer = true;
    loading.draftIsEmpty = false;
    loading.draft = QStringLiteral("x");
    loading.loadingAttachments = true;
    EXPECT_TRUE(SendControlFace::make(loading).followUpsDisabled) << "steer and queue wait for attachments";
    // The hint must follow the stored shortcut: with cmdEnter it names Ctrl for sending and the
    // bare key for a new line. The plus sign in it is the full-width one, so an ASCII plus would
    // fail.
    SendControlInputs hint;
    hint.draftIsEmpty = false;
    hint.shortcut = SendShortcut::cmdEnter;
    EXPECT_EQ(SendControlFace::make(hint).keyHint, QStringLiteral("Ctrl＋回车发送，回车换行"));
}

// The limits are strict: a width equal to the limit already gets the wider arrangement. One row
// needs 412 without context, 440 with it and 520 while busy, and the first two are tested on both
// sides.
TEST(ComposerToolbarLayout, RearrangesByWidth)
{
    struct Row {
        const char* name;
        double width;
        bool context;
        InterfaceLayout layout;
        bool busy;
        // Filled by position, five bools in a row, so a row added below must keep this order. Two
        // rows make the model compact even at 519, where a single row still shows it in full.
        bool twoRows, modelCompact, actionsCompact, actionsDense, contextCompact;
        // Goes with actionsDense in the table: 1 when dense, 4 otherwise. At 411 the move to two
        // rows frees enough room to return to 4, although the window is narrower than at 412.
        int spacing;
    };
    // The two rows at 519 differ in busy alone and the last two in layout as well as width, so a
    // failing pair points to the input that was ignored.
    const Row rows[] = {
        {"411 without context: two rows", 411, false, InterfaceLayout::daily, false, true, true, true, false, true, 4},
        {"412 without context: one row", 412, false, InterfaceLayout::daily, false, false, true, true, true, true, 1},
        {"439 with context: two rows", 439, true, InterfaceLayout::daily, false, true, true, true, false, true, 4},
        {"440 with context: one row", 440, true, InterfaceLayout::daily, false, false, true, true, true, true, 1},
        {"busy below 520: two rows", 519, false, InterfaceLayout::daily, true, true, true, false, false, true, 4},
        {"not busy at 519: one row", 519, false, InterfaceLayout::daily, false, false, false, false, false, true, 4},
        {"below 505: dense", 504, false, InterfaceLayout::daily, false, false, true, false, true, true, 1},
        {"below 450: label hidden", 449, false, InterfaceLayout::daily, false, false, true, true, true, true, 1},
        {"engineering at 540: context label shown", 540, false, InterfaceLayout::softwareEngineering, false, false, false,
         false, false, false, 4},
        {"daily at 759: context label hidden", 759, false, InterfaceLayout::daily, false, false, false, false, false,
         true, 4},
    };
    for (const Row& row : rows) {
        const auto layout = ComposerToolbarLayout::make(row.width, row.context, row.layout, row.busy);
        EXPECT_EQ(layout.twoRows, row.twoRows) << row.name;
        EXPECT_EQ(layout.modelCompact, row.modelCompact) << row.name;
        EXPECT_EQ(layout.actionsCompact, row.actionsCompact) << row.name;
        EXPECT_EQ(layout.actionsDense, row.actionsDense) << row.name;
        EXPECT_EQ(layout.contextCompact, row.contextCompact) << row.name;
        EXPECT_EQ(layout.spacing, row.spacing) << row.name;
    }
}

TEST(ComposerTexts, PlaceholderAndQueuedTurnTitles)
{
    Conversation plain;
    Conversation assistant;
    assistant.assistantProfile = GPTProfile{QUuid::createUuid(), QStringLiteral("翻译官"), QString(), QString(), std::nullopt};
    // Copied from the assistant chat, so it has a profile and a member list at once. The list is
    // set but empty, and that is enough to count as a group.
    Conversation group = assistant;
    group.groupMembers = QList<GPTProfile>{};
    // No chat at all and a chat without a profile must give the same text, so callers may pass
    // null.
    EXPECT_EQ(composerPlaceholder(nullptr), QStringLiteral("向 Tamsel 提问，输入 @ 提及角色，输入 / 调用指令"));
    EXPECT_EQ(composerPlaceholder(&plain), QStringLiteral("向 Tamsel 提问，输入 @ 提及角色，输入 / 调用指令"));
    EXPECT_EQ(composerPlaceholder(&assistant), QStringLiteral("向 翻译官 提问，输入 / 调用指令"));
    EXPECT_EQ(composerPlaceholder(&group), QStringLiteral("发任务，或输入 @ 点名分工")) << "a group wins over its assistant";

    QueuedTurn turn;
    // Forty characters, four times one to ten. The title keeps the first 32, that is three full
    // tens plus 一二, and adds no ellipsis.
    turn.message.text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(ContextStrip::removeTitle(turn), QStringLiteral("移除 · ") + turn.message.text.toString().left(32));
    // A queued turn is listed by its text, else its first image's name, else its title.
    turn.message.text = QStringLiteral("问题");
    // Two images, to show that the first one's name is taken. The title is set from the start as
    // well, so each later check proves the order of preference and not a mere lack of
    // alternatives.
    turn.message.extras().images = QList<ChatImageReference>{{QUuid::createUuid(), QStringLiteral("截图-1")},
                                                             {QUuid::createUuid(), QStringLiteral("截图-2")}};
    turn.title = QStringLiteral("标题");
    EXPECT_EQ(ContextStrip::preview(turn), QStringLiteral("问题"));
    turn.message.text = CompactText();
    EXPECT_EQ(ContextStrip::preview(turn), QStringLiteral("截图-1"));
    // With text and images gone, the title is the last thing left to show.
    turn.message.extras().images.reset();
    EXPECT_EQ(ContextStrip::preview(turn), QStringLiteral("标题"));

    struct Row {
        const char* name;
        DraftAttachment attachment;
        QString symbol;
    };
    // The first row has a spreadsheet path with a PDF summary, so the summary must be looked at
    // before the extension. The second has a capital extension, so the comparison must ignore
    // case.
    const Row rows[] = {
        {"pdf summary wins", {"/tmp/a.xlsx", false, QStringLiteral("PDF · 3 页")}, "doc.richtext"},
        {"capital XLSX", {"/tmp/a.XLSX", false, std::nullopt}, "tablecells"},
        {"tsv", {"/tmp/a.tsv", false, std::nullopt}, "tablecells"},
        {"text", {"/tmp/a.md", false, std::nullopt}, "doc.text"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ContextStrip::attachmentSymbol(row.attachment), row.symbol) << row.name;
}

}  // namespace
