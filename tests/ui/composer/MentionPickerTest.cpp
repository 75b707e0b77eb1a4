/*
 * Drives the mention list through the same events a user causes: input-method text, composition
 * and key presses sent to the composer's editor. The picker watches the editor and works out the
 * match at the caret, the list shows its candidates as buttons, and accepting one rewrites the
 * query in the editor. That match is refreshed from the event loop, so the tests settle after
 * changing the text and before they read it. Skipping the settle is deliberate where a test looks
 * at a match that is not yet, or no longer, up to date.
 */
#include "../UiTestSupport.h"

#include "ui/composer/ComposerEditor.h"
#include "ui/composer/MentionList.h"
#include "ui/composer/MentionPicker.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

GPTProfile role(const QString& name, const QString& id, const QString& summary = QString())
{
    return GPTProfile{QUuid::fromString(id), name, summary, QStringLiteral("设定"), std::nullopt};
}

// Return carries the carriage return a real key press has; other keys carry no text.
void key(QWidget& widget, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, code == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QApplication::sendEvent(&widget, &press);
}

// Sends text as an input method does when it finishes a word, with no key press involved. It goes
// in at the caret and ends a running composition.
void commit(QWidget& widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&widget, &event);
}

// Sends text that is still being composed: the editor displays it, but it is not part of the
// document until it is committed.
void compose(QWidget& widget, const QString& preedit)
{
    QInputMethodEvent event(preedit, {});
    QApplication::sendEvent(&widget, &event);
}

class MentionPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        History history;
        history.gptProfiles = QList<GPTProfile>{anna, annaTwin, bob};
        // The optional list must be given a value before anything is appended through it. Hiding
        // the starter roles leaves the three test roles as the only candidates.
        history.hiddenStarterRoleIDs = QList<QUuid>{};
        for (const GPTProfile& starter : GPTProfile::starterRoles())
            history.hiddenStarterRoleIDs->append(starter.id);
        home.writeHistory(history);
        workspace = home.open();
        host.resize(480, 400);
        editor = new ComposerEditor(&host);
        editor->setGeometry(0, 250, 460, 120);
        picker = new MentionPicker(*workspace, *editor, &host);
        list = new MentionList(*workspace, *picker, &host);
        list->move(0, 0);
        host.show();
        editor->setFocus();
        uitest::settle();
    }

    // Reads the labels in the order of the list's child buttons, so comparisons with it check the
    // order of the rows too.
    QStringList rows() const
    {
        QStringList labels;
        for (const QPushButton* row : list->findChildren<QPushButton*>())
            labels.append(row->accessibleName());
        return labels;
    }

    const GPTProfile anna = role(QStringLiteral("Anna"), QStringLiteral("11111111-0000-0000-0000-000000000001"), QStringLiteral("写作"));
    // Shares its name with the first role but has no summary, so it can only be told apart by its
    // id, whose first eight characters end up in the address.
    const GPTProfile annaTwin = role(QStringLiteral("Anna"), QStringLiteral("AAAAAAAA-0000-0000-0000-000000000002"));
    const GPTProfile bob = role(QStringLiteral("Bob"), QStringLiteral("33333333-0000-0000-0000-000000000003"));
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    // Declared after the workspace and so destroyed before it, along with the child widgets that
    // refer to the workspace.
    QWidget host;
    ComposerEditor* editor = nullptr;
    MentionPicker* picker = nullptr;
    MentionList* list = nullptr;
};

TEST_F(MentionPickerTest, AnAtSignFromTheInputMethodOpensTheList)
{
    commit(*editor, QStringLiteral("你好 ＠"));
    EXPECT_FALSE(picker->match()) << "the refresh waits for the event loop";
    uitest::settle();
    // The full-width sign counts as an at sign, and with nothing typed after it the three roles
    // are offered.
    ASSERT_TRUE(picker->match());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(picker->index(), 0);
    // Names that clash are told apart outside group chats.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("提及Anna · 写作"), QStringLiteral("提及Anna#AAAAAAAA"), QStringLiteral("提及Bob")}));
}

TEST_F(MentionPickerTest, DownWrapsAndReturnInsertsTheAddress)
{
    commit(*editor, QStringLiteral("@an"));
    uitest::settle();
    ASSERT_EQ(picker->match()->candidates.size(), 2);
    key(*editor, Qt::Key_Down);
    EXPECT_EQ(picker->index(), 1);
    key(*editor, Qt::Key_Down);
    EXPECT_EQ(picker->index(), 0) << "Down on the last row wraps to the first";
    // Up from the first row wraps to the last, which is row 1 of 2. Return therefore takes the
    // second Anna, whose address carries the start of her id.
    key(*editor, Qt::Key_Up);
    EXPECT_EQ(picker->index(), 1);
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("@Anna#AAAAAAAA "));
    uitest::settle();
    EXPECT_FALSE(picker->match()) << "the query now ends with a space";
    EXPECT_FALSE(list->isVisible());
    // With the list closed Return is the editor's own.
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("@an")) << "the insertion joins the undo history";
}

TEST_F(MentionPickerTest, TabAcceptsAndEscapeCloses)
{
    commit(*editor, QStringLiteral("hi @bo"));
    uitest::settle();
    // Escape closes the list and leaves the text alone. It holds only until the text changes: the
    // next letter makes the query @bob and opens the list again.
    key(*editor, Qt::Key_Escape);
    EXPECT_FALSE(picker->match());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("hi @bo"));
    commit(*editor, QStringLiteral("b"));
    uitest::settle();
    ASSERT_TRUE(picker->match());
    key(*editor, Qt::Key_Tab);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("hi @Bob "));
}

TEST_F(MentionPickerTest, PreeditKeepsTheListClosed)
{
    commit(*editor, QStringLiteral("@"));
    uitest::settle();
    ASSERT_TRUE(picker->match());
    // Composition starts while the list is open and must close it; once the same letters are
    // committed, the query is @an and the list returns.
    compose(*editor, QStringLiteral("an"));
    uitest::settle();
    EXPECT_FALSE(picker->match());
    commit(*editor, QStringLiteral("an"));
    uitest::settle();
    EXPECT_TRUE(picker->match());
}

TEST_F(MentionPickerTest, AStaleAcceptInsertsNothing)
{
    commit(*editor, QStringLiteral("@an"));
    uitest::settle();
    ASSERT_TRUE(picker->match());
    // The text changes before the list has refreshed.
    editor->textCursor().insertText(QStringLiteral("n"));
    // No settle comes before this, so the match still describes @an while the document already
    // reads @ann. Accepting must notice the difference, leave the text as it is and drop the
    // match.
    picker->accept(anna.id);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("@ann"));
    EXPECT_FALSE(picker->match());
}

TEST_F(MentionPickerTest, GroupMembersUseThePlainName)
{
    Conversation chat = uitest::conversation(QStringLiteral("群"));
    // In a group chat only its members are offered, so Bob is missing, and both Annas keep the
    // bare name in the list and in the inserted text.
    chat.groupMembers = QList<GPTProfile>{anna, annaTwin};
    workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
    workspace->setSelected(chat.id);
    commit(*editor, QStringLiteral("@"));
    uitest::settle();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("提及Anna"), QStringLiteral("提及Anna")}));
    key(*editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("@Anna "));
}

TEST_F(MentionPickerTest, AMentionDeepInALongDraftIsFoundAtTheCaretAndReplacedThere)
{
    const QString line = QStringLiteral("一行草稿，@Anna 不在光标处。\n");
    editor->setDraft(line.repeated(3000));
    QTextCursor caret = editor->textCursor();
    // A line has 18 characters, so this is 18 × 1500 + 5 = 27005, right before the @Anna already
    // in that line. The query typed there starts with a space, which puts its at sign at 27006.
    const int middle = int(line.size()) * 1500 + 5;
    caret.setPosition(middle);
    editor->setTextCursor(caret);
    commit(*editor, QStringLiteral(" @bo"));
    uitest::settle();
    ASSERT_TRUE(picker->match());
    EXPECT_EQ(picker->match()->location, middle + 1);
    EXPECT_EQ(picker->match()->candidates, QList<GPTProfile>{bob});
    key(*editor, Qt::Key_Return);
    // The slice starts at the beginning of the line and is six characters longer than it, the
    // length of the inserted mention with a space on either side. The old @Anna must come through
    // untouched.
    EXPECT_EQ(editor->toPlainText().mid(middle - 5, line.size() + 6),
              QStringLiteral("一行草稿， @Bob @Anna 不在光标处。\n"));
    // A mention never reaches back across a line break.
    caret.setPosition(int(line.size()) * 10);
    editor->setTextCursor(caret);
    commit(*editor, QStringLiteral(" @bo\nb"));
    uitest::settle();
    EXPECT_FALSE(picker->match());
    // The two presses remove the b and then the line break. The query now touches the rest of the
    // old line, so it must be judged by the text before the caret; its at sign is at 181.
    key(*editor, Qt::Key_Backspace);
    key(*editor, Qt::Key_Backspace);
    uitest::settle();
    ASSERT_TRUE(picker->match()) << "the caret back at the end of the line's mention";
    EXPECT_EQ(picker->match()->location, int(line.size()) * 10 + 1);
}

}  // namespace
