/*
 * Tests the parts around a reply: reading aloud, suggestion chips, code cards, the streamed text
 * view and the action bar. Most tests build the widget directly, click its buttons and read back
 * its state. Reading aloud mostly runs on a fake engine that numbers its utterances and finishes
 * them only when told, so late signals can be sent on purpose; one test uses the default engine
 * instead. A hand-moved clock does the same for timed feedback.
 */
#include "base/Clock.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ReplyCodeCard.h"
#include "ui/reply/ReplySpeech.h"
#include "ui/reply/ReplySuggestions.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/reply/ResponseText.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Records what it is asked to do and never finishes by itself: a test calls end or fail with the
// number of any utterance, including one already replaced.
class FakeSpeech : public SpeechEngine {
public:
    using SpeechEngine::SpeechEngine;
    quint64 speak(const QString& text, const QString& tag) override
    {
        spoken.append(text);
        tags.append(tag);
        // Numbers start at 1, so 0 is free to mean that nothing is being spoken.
        current = ++next;
        return current;
    }
    void stop() override
    {
        // The number is noted before it is cleared, and no signal is sent; a test that wants the
        // stopped utterance's end must send it with end.
        stopped.append(current);
        current = 0;
    }
    bool isSpeaking() const override { return current != 0; }
    // Only sends the signal; current keeps its value, so isSpeaking does not change here.
    void end(quint64 utterance) { emit utteranceEnded(utterance); }
    void fail(quint64 utterance, const QString& reason)
    {
        // The reason goes out before the end, so the listener hears it while the utterance still
        // counts as the one being read.
        emit utteranceFailed(utterance, reason);
        emit utteranceEnded(utterance);
    }

    QStringList spoken;
    QStringList tags;
    QList<quint64> stopped;
    quint64 next = 0;
    quint64 current = 0;
};

Message reply(const QString& text)
{
    return Message::make(false, text);
}

TEST(ReplySpeech, OneMessageAtATime)
{
    FakeSpeech* engine = nullptr;
    // The factory also hands the engine to the test. The pointer stays null until ReplySpeech asks
    // for an engine, hence the check after the first toggle.
    ReplySpeech speech([&](QObject* parent) { return engine = new FakeSpeech(parent); });
    const Message a = reply("<think>推理</think>Hello <Elicitation label=\"x\" query=\"y\"/>");
    const Message b = reply("English with one 字");
    speech.toggle(a);
    ASSERT_TRUE(engine);
    // The think block and the suggestion tag are not read out, and the spaces around the rest are
    // trimmed.
    EXPECT_EQ(engine->spoken, QStringList{"Hello"});
    EXPECT_EQ(speech.activeID(), a.id);

    // Reading B stops A; A's late end changes nothing.
    speech.toggle(b);
    EXPECT_EQ(engine->stopped, QList<quint64>{1});
    EXPECT_EQ(speech.activeID(), b.id);
    // One Han character is enough to have the whole text read as Chinese.
    EXPECT_EQ(engine->tags.last(), "zh-CN");
    // Utterance 1 belongs to A, which B has replaced with utterance 2. If ends were not matched by
    // number, this one would clear B's reading.
    engine->end(1);
    EXPECT_EQ(speech.activeID(), b.id);

    // B read to its end.
    engine->end(2);
    EXPECT_FALSE(speech.activeID());

    // Toggling the message being read stops it.
    speech.toggle(b);
    speech.toggle(b);
    EXPECT_FALSE(speech.activeID());

    // Only a think block: nothing to read.
    speech.toggle(reply("<think>只有推理</think>"));
    EXPECT_FALSE(speech.activeID());
    // Kana alone does not count as Han, so the tag comes from the languages passed in.
    EXPECT_EQ(ReplySpeech::languageTag("かなだけ", {"en-US"}), "en-US");
}

// A reading that cannot be spoken ends and says why; the late failure of a
// replaced reading changes nothing.
TEST(ReplySpeech, AFailedReadingEndsAndSaysWhy)
{
    FakeSpeech* engine = nullptr;
    ReplySpeech speech([&](QObject* parent) { return engine = new FakeSpeech(parent); });
    QStringList reasons;
    QObject::connect(&speech, &ReplySpeech::failed, [&](const QString& reason) { reasons.append(reason); });
    const Message a = reply("第一条");
    const Message b = reply("第二条");
    speech.toggle(a);
    // Taken before the second toggle, which overwrites current with B's number.
    const quint64 first = engine->current;
    speech.toggle(b);
    engine->fail(first, QStringLiteral("旧的"));
    EXPECT_EQ(speech.activeID(), b.id);
    EXPECT_TRUE(reasons.isEmpty());
    engine->fail(engine->current, QStringLiteral("无法朗读"));
    EXPECT_FALSE(speech.activeID());
    EXPECT_EQ(reasons, QStringList{QStringLiteral("无法朗读")});
}

// The speech the chat column makes: Qt TextToSpeech comes from its module
// at the first reading, and a reading stopped ends.
TEST(ReplySpeech, TheDefaultEngineLoadsTheSynthesizerOnFirstUse)
{
    ReplySpeech speech;
    // Creating ReplySpeech must not create an engine yet; that waits for the first toggle.
    EXPECT_EQ(speech.findChild<SpeechEngine*>(), nullptr);
    const Message a = reply("读这一句");
    speech.toggle(a);
    const auto* engine = speech.findChild<SpeechEngine*>();
    ASSERT_NE(engine, nullptr);
    const QList<QObject*> parts = engine->findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    // The synthesizer is recognised by its class name among the engine's direct children, so the
    // test needs no Qt TextToSpeech header.
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(),
                            [](const QObject* part) { return QByteArray(part->metaObject()->className()) == "QTextToSpeech"; }))
        << "the speech module was not loaded";
    speech.toggle(a);
    EXPECT_FALSE(speech.activeID());
    EXPECT_FALSE(engine->isSpeaking());
}

TEST(ReplySuggestions, SlashCommandsOnlyFillTheDraft)
{
    ParsedReplyElicitations parsed;
    for (const char* q : {"再讲一个", " /clear", "三", "四", "五"})
        parsed.items.append({QString::fromUtf8(q), QString::fromUtf8(q)});
    QStringList sent;
    QStringList drafted;
    ReplySuggestions chips(parsed, [&](const QString& q) { sent.append(q); }, [&](const QString& q) { drafted.append(q); },
                           ReplyAppearance{});
    // Five suggestions go in but only four chips are made.
    ASSERT_EQ(chips.chips().size(), 4);
    chips.chips()[0]->click();
    // The slash is recognised despite the space before it, and the draft receives the query
    // unchanged, space included. A plain query is sent at once.
    chips.chips()[1]->click();
    EXPECT_EQ(sent, QStringList{"再讲一个"});
    EXPECT_EQ(drafted, QStringList{" /clear"});
}

TEST(ReplyCodeCard, NamesToggleAndCopyFeedback)
{
    // Known languages are matched regardless of case, unknown ones are shown as written, and an
    // empty one gets a general name.
    EXPECT_EQ(ReplyCodeCard::displayName("PY"), "Python");
    EXPECT_EQ(ReplyCodeCard::displayName("Kotlin"), "Kotlin");
    EXPECT_EQ(ReplyCodeCard::displayName(""), "代码");

    // The clock is not passed to the card, yet moving it ends the card's feedback below, so no
    // real waiting is needed.
    ManualClock clock;
    ReplyCodeCard card("swift", "let x = 1", false, ReplyAppearance{});
    EXPECT_TRUE(card.toggleButton()->text().endsWith("查看代码"));
    card.toggleButton()->click();
    EXPECT_TRUE(card.toggleButton()->text().endsWith("收起代码"));
    card.copyButton()->click();
    ASSERT_TRUE(card.copied());
    clock.advance(1000);
    card.copyButton()->click();  // does not extend the feedback
    // Now 1500 ms have passed since the first click but only 500 since the second. Feedback
    // restarted by the second click would still be showing here.
    clock.advance(500);
    EXPECT_FALSE(card.copied());
    // With no source there is nothing to copy.
    ReplyCodeCard empty("", "", true, ReplyAppearance{});
    EXPECT_FALSE(empty.copyButton()->isEnabled());
}

TEST(ResponseText, StreamingKeepsEarlierBlocksAndCardState)
{
    ResponseText view{ReplyAppearance{}};
    view.resize(500, 400);
    // The fence is still open, but its code already forms block 1 and has its card.
    view.setText("第一段\n\n```py\nprint(1)", true);
    ASSERT_EQ(view.blocks().size(), 2);
    // Kept to compare addresses after the next update: the same object must still serve block 0,
    // not an equal new one.
    const ReplyTextLayout* first = view.blockText(0);
    ASSERT_TRUE(first);
    auto* card = view.codeCard(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(view.blockWidget(1), card);
    EXPECT_FALSE(view.blockWidget(0));
    EXPECT_FALSE(card->expanded());
    // Stands for the user opening the card while the reply is still arriving. A card starts
    // collapsed during streaming, so one rebuilt by the next update would fall back to that.
    card->setExpanded(true);
    // The new text closes the fence and adds a paragraph. Block 1 changes its source, yet must
    // keep its card and the expanded state.
    view.setText("第一段\n\n```py\nprint(1)\nprint(2)\n```\n\n后记", true);
    EXPECT_EQ(view.blockText(0), first);
    EXPECT_EQ(view.codeCard(1), card);
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(card->source(), "print(1)\nprint(2)");
    EXPECT_EQ(view.blocks().size(), 3);

    // A finished reply starts its cards expanded.
    ResponseText done{ReplyAppearance{}};
    done.setText("```\nx\n```", false);
    EXPECT_TRUE(done.codeCard(0)->expanded());
}

TEST(ReplyActions, CopyTextAndLabels)
{
    Message m = reply("<think>想</think>答案 **粗体**\n```\ncode\n```\n<Elicitation label=\"a\" query=\"b\"/>");
    // The think block and the suggestion tag are left out, but the Markdown marks stay, since the
    // source text is copied rather than its rendering.
    EXPECT_EQ(ReplyActions::copiedText(m), "答案 **粗体**\n```\ncode\n```");
    Message mine = Message::make(true, "<Elicitation label=\"a\" query=\"b\"/>");
    // The user's own message is copied as typed, even if it looks like a suggestion tag.
    EXPECT_EQ(ReplyActions::copiedText(mine), mine.text);

    FakeSpeech* engine = nullptr;
    ReplySpeech speech([&](QObject* parent) { return engine = new FakeSpeech(parent); });
    m.liked = true;
    ReplyActions bar(m, &speech, {}, {}, {});
    EXPECT_EQ(bar.likeButton()->toolTip(), "取消赞");
    EXPECT_EQ(bar.speakButton()->toolTip(), "朗读回复");
    bar.speakButton()->click();
    EXPECT_EQ(bar.speakButton()->toolTip(), "停止朗读");
    // Fails only if the message has a time and the bar has no label for it; a message without a
    // time may go without.
    EXPECT_FALSE(bar.timeLabel() == nullptr && m.createdAt.has_value());

    // Every action draws a bundled icon, no emoji or text glyph.
    const struct {
        QToolButton* button;
        const char* symbol;
    } drawn[] = {{bar.copyButton(), "square.on.square"},
                 {bar.likeButton(), "hand.thumbsup.fill"},
                 {bar.speakButton(), "stop.circle"},
                 {bar.moreButton(), "ellipsis"}};
    // The expected icons follow the state set above: the message is liked, so the thumb is filled,
    // and the reading started by the click is still running, so the speak button shows stop.
    for (const auto& row : drawn) {
        EXPECT_TRUE(row.button->text().isEmpty()) << row.symbol << ": " << row.button->text().toStdString();
        EXPECT_EQ(row.button->property("symbol").toString(), QString::fromLatin1(row.symbol));
        EXPECT_FALSE(row.button->icon().isNull()) << row.symbol;
    }

    HoverReply row;
    auto* holder = new QWidget(&row);
    row.setBar(holder);
    // Turned off explicitly so that hovering alone decides whether the bar takes the mouse.
    row.setScreenReader(false);
    EXPECT_TRUE(holder->testAttribute(Qt::WA_TransparentForMouseEvents));
    row.setHovering(true);
    EXPECT_FALSE(holder->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// What a bar shows of its message: the like, the menu's entries, the time.
QStringList shown(const ReplyActions& bar)
{
    QStringList parts{bar.likeButton()->toolTip(), bar.likeButton()->property("symbol").toString()};
    // Separators are kept as a dash, so a missing or misplaced one also makes two bars differ.
    for (const QAction* action : bar.moreButton()->menu()->actions())
        parts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    // isVisibleTo asks whether the label would show within the bar, whatever the state of the
    // window around it. A hidden label and a missing one both count as no time.
    parts.append(bar.timeLabel() && bar.timeLabel()->isVisibleTo(&bar) ? bar.timeLabel()->text() : QStringLiteral("no time"));
    return parts;
}

// Each case changes one field, updates an existing bar with the result and compares it with a bar
// built from that result. Anything setMessage forgets to refresh shows up as a difference, without
// spelling out the expected texts.
TEST(ReplyActions, AMessageStoredAgainShowsInPlaceAsABarMadeFromIt)
{
    Message first = reply(QStringLiteral("答案"));
    first.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 20), QTime(9, 5)));
    const struct Case {
        const char* name;
        std::function<void(Message&)> change;
    } cases[] = {
        {"liked", [](Message& m) { m.liked = true; }},
        {"modelNamed", [](Message& m) { m.model = QStringLiteral("test-model"); }},
        {"modelGone", [](Message& m) { m.model = std::nullopt; }},
        {"timeChanged", [](Message& m) { m.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 20), QTime(17, 42))); }},
        {"timeGone", [](Message& m) { m.createdAt = std::nullopt; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Message before = first;
        // Both versions start with a model, so that "modelGone" really removes one and
        // "modelNamed" replaces one.
        before.model = QStringLiteral("old-model");
        Message after = before;
        row.change(after);
        int liked = 0;
        QWidget holder;
        auto* bar = new ReplyActions(before, nullptr, [&] { ++liked; }, {}, {}, &holder);
        holder.show();
        bar->setMessage(after);
        QWidget freshHolder;
        auto* fresh = new ReplyActions(after, nullptr, {}, {}, {}, &freshHolder);
        freshHolder.show();
        // Joined into one string, so a failure prints both bars in full and the differing part can
        // be seen.
        EXPECT_EQ(shown(*bar).join(u'|').toStdString(), shown(*fresh).join(u'|').toStdString());
        // The callback was given only when the bar was made. One click must call it exactly once:
        // 0 would mean the update dropped it, 2 that it was connected again.
        bar->likeButton()->click();
        EXPECT_EQ(liked, 1) << "its actions stay";
    }
}

}  // namespace
