// Long words a faulty peer sends (a title without a space, a file name of 255
// bytes) in the views users meet daily: the window stays within the screen
// and the text within the window, a cut keeps what tells items apart, and
// ordinary names look as they did.
#include "LongWordProbes.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "roles/records/GPTProfile.h"
#include "store/RunStatus.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/live/CompletedThinkingTrace.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>

namespace {

using longwords::toolTipOf;
using longwords::withoutBreaks;

// One set of names for a whole test. cut picks the branch of each check: false demands the exact
// text, true demands a kept start, and where the check asks for it an ellipsis or a kept end.
struct Word {
    QString title;  // of the conversation
    QString file;   // the name of the file the run wrote
    bool cut;       // whether the views cut it
    QString branch;    // of the conversation's folder
};

// Short enough to be shown whole everywhere, so a view that starts cutting too early fails on this
// row.
const Word kOrdinary{QStringLiteral("周报整理"), QStringLiteral("notes.txt"), false, QStringLiteral("main")};
// The file name is 251 characters plus the four of ".txt", which makes the 255 bytes. The tail
// matters: several checks look for ".txt" after the cut.
const Word kLatin{longwords::word(QStringLiteral("TitleWithoutSpace"), 500), longwords::word(QStringLiteral("file_name_"), 251) + QStringLiteral(".txt"), true,
                   QStringLiteral("feature/") + longwords::word(QStringLiteral("long-branch-name-"), 200)};
// Each of these characters takes three bytes in UTF-8, so 80 of them and ".txt" come to 244 bytes,
// which still fits a name of 255 bytes although it is far wider on screen than its count suggests.
const Word kChinese{longwords::word(QStringLiteral("没有空格的很长的标题"), 500), longwords::word(QStringLiteral("第三季度报告"), 80) + QStringLiteral(".txt"), true,
                     QStringLiteral("功能/") + longwords::word(QStringLiteral("很长的分支名"), 80)};

// The app's window over a history of one conversation whose run wrote one file.
struct Shown {
    // Holds the running app and its home folder, so it has to outlive every use of window.
    AppHome started;
    // Borrowed from the app in started and set at the end of the constructor; never deleted here.
    QMainWindow* window = nullptr;
    // The same conversation that is written to the history. sidebarToolTip builds the row's object
    // name from its id.
    Conversation chat;

    // With repository, the conversation's folder is a git repository on word's branch.
    // With group, the conversation is a group whose member bears the title as name and speaks the reply.
    // The run wrote files files: the word's, main.cpp, and the word's again with another ending.
    Shown(const Word& word, bool repository, bool group = false, int files = 1)
    {
        History history = History::fallback();
        chat = uitest::conversation(word.title);
        GPTProfile member = GPTProfile::make();
        // The member is made in every case but joins the conversation only for a group; its name
        // and id are used again for the reply's speaker.
        member.name = word.title;
        if (group)
            chat.groupMembers = QList<GPTProfile>{member};
        if (repository) {
            const QString folder = started.home.path() + QStringLiteral("/repo");
            QDir().mkpath(folder);
            QProcess git;
            // The repository gets no commit, so the branch exists only as the name HEAD points to.
            // That is enough for a badge that shows the current branch.
            git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), word.branch, folder});
            // The exit code is read only once git has finished within ten seconds. This is an
            // EXPECT because a fatal assertion returns from its function, which a constructor
            // cannot do; construction goes on and the badge check then fails too.
            EXPECT_TRUE(git.waitForFinished(10'000) && git.exitCode() == 0) << git.readAllStandardError().toStdString();
            chat.projectFolder = StoredUrl::fromLocalPath(folder, true);
        }
        ::Run run = ::Run::make(chat.id, chat.title, runstatus::completed);
        // The run ends at the moment it began, so it counts as finished and its duration does not
        // vary between runs of the test.
        run.finishedAt = run.created;
        QList<ChatOperation> writes;
        // mid keeps the first files names: 1 gives only the word's file, 3 gives all of them. The
        // ".bak" name repeats the whole first name, so the two differ only at their very end.
        for (const QString& file : QStringList{word.file, QStringLiteral("main.cpp"), word.file + QStringLiteral(".bak")}.mid(0, files)) {
            const QString path = QStringLiteral("/srv/") + file;
            // Nothing is written under /srv here. The views draw on the recorded operation and its
            // preview alone, so the path need not exist.
            ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"),
                                                      QJsonObject{{"path", path}, {"content", "a\n"}});
            write.id = QUuid::createUuid();
            write.codePreview = OperationCodePreview::makeWrite(file, path, "a\nb\n");
            write.state = ChatOperation::State::applied;
            writes.append(write);
        }
        run.operations = writes;
        Message reply = Message::make(false, QStringLiteral("写好了。"));
        // This link ties the reply to the run, and so to the operations whose chips and steps the
        // checks look for.
        reply.runID = run.id;
        if (group) {
            reply.extras().speaker = member.name;
            reply.extras().speakerID = member.id;
        }
        chat.messages = {Message::make(true, QStringLiteral("写一份笔记")), reply};
        history.conversations = {chat};
        history.runs = {run};
        // With the conversation selected, the window opens on it and no check has to click its way
        // there.
        history.selected = chat.id;
        // The history has to be in place before start(), because the window is expected to come up
        // with this conversation already in it.
        started.writeHistory(history);
        window = started.start().window();
        // On a screen 800 pixels wide the window gets 800, not 1000; otherwise a check could fail
        // for the window's own size and not for the long word.
        window->resize(qMin(1000, window->screen()->availableGeometry().width()), 700);
        uitest::settle();
    }
    // Runs before the members are destroyed, while the app is still alive, and waits until the
    // workspace has flushed, so no pending write meets a home that is going away.
    ~Shown() { async::runBlocking(started.app().workspace().flushed()); }

    template <class T>
    T* find(const QString& name) const
    {
        // Polls for up to five seconds, since views may be built or shown some time after the
        // start. The result is the last match, or null if there was none, so callers assert it
        // before use. Only the first widget of that name is looked at.
        T* found = nullptr;
        pumpUntil([&] {
            found = window->findChild<T*>(name);
            return found != nullptr && found->isVisible();
        }, 5000);
        return found;
    }

    // The right edge of widget in the window.
    int rightOf(const QWidget* widget) const { return widget->mapTo(window, QPoint(widget->width(), 0)).x(); }
};

// The name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits and underscores. The last three fields go to the constructor of Shown in the same order.
struct Row {
    const char* name;
    const Word* word;
    std::function<void(Shown&, const Word&)> check;
    bool repository = false;
    bool group = false;
    int files = 1;
};

// GoogleTest finds this overload through the type's namespace. Without it a failing row would be
// printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The code chip under the reply: bounded, the middle cut, the transcript no wider than the window.
void codeChip(Shown& shown, const Word& word)
{
    auto* chip = shown.find<QPushButton>(QStringLiteral("RecordedCodePreviewButton"));
    ASSERT_TRUE(chip);
    auto* bubble = shown.find<QWidget>(QStringLiteral("UserMessageBubble"));
    ASSERT_TRUE(bubble);
    // The bubble is measured as well as the chip, because a chip that is too wide can widen the
    // whole transcript and carry the user's message past the edge.
    EXPECT_LE(shown.rightOf(bubble), shown.window->width()) << "the user's message is pushed out of sight";
    EXPECT_LE(shown.rightOf(chip), shown.window->width());
    EXPECT_LE(chip->width(), 400);
    auto* label = chip->findChild<QLabel*>();
    ASSERT_TRUE(label);
    // The label holds HTML, so markup and entities are removed before the name is compared.
    const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    if (word.cut) {
        EXPECT_TRUE(text.startsWith(word.file.left(4))) << text.toStdString();
        // More text follows the name in the chip, so the extension cannot be tested with endsWith;
        // it is enough that both it and the ellipsis appear.
        EXPECT_TRUE(text.contains(QStringLiteral("….txt")) || text.contains(QStringLiteral(".txt")) && text.contains(u'…'))
            << text.toStdString();
    } else {
        // The space after the name proves it was not shortened: a cut inside "notes.txt" could not
        // be followed by the full name and a space.
        EXPECT_TRUE(text.startsWith(word.file + QStringLiteral(" "))) << text.toStdString();
    }
    // The tooltip is compared without the breaks that let a long word wrap, so only the characters
    // of the path count.
    EXPECT_EQ(withoutBreaks(chip->toolTip()), QStringLiteral("/srv/") + word.file);
}

// The step's target in the unfolded trace: within its width, start and end kept.
void stepTarget(Shown& shown, const Word& word)
{
    auto* trace = shown.find<CompletedThinkingTrace>(QString());
    ASSERT_TRUE(trace);
    // The steps have to be unfolded before the target is searched for, since find waits for a
    // visible widget.
    trace->setExpanded(true);
    uitest::settle();
    auto* target = shown.find<QLabel>(QStringLiteral("StepTarget"));
    ASSERT_TRUE(target);
    EXPECT_LE(shown.rightOf(target), shown.window->width());
    // text() is what the label was given, not what is painted. Only when its advance fits the
    // width do the tests of start and end below speak of what the user sees. The extra pixel
    // allows for rounding.
    EXPECT_LE(target->fontMetrics().horizontalAdvance(target->text()), target->width() + 1) << "the end is clipped";
    if (word.cut) {
        EXPECT_TRUE(target->text().startsWith(word.file.left(4))) << target->text().toStdString();
        EXPECT_TRUE(target->text().endsWith(QStringLiteral(".txt"))) << target->text().toStdString();
        // A full, uncut name would pass both tests above, so the ellipsis is what proves the cut.
        EXPECT_TRUE(target->text().contains(u'…'));
    } else {
        EXPECT_EQ(target->text(), word.file);
    }
}

// The sidebar row's tooltip: the whole title, within the screen.
void sidebarToolTip(Shown& shown, const Word& word)
{
    // The object name carries the id in upper case and without braces; any other spelling finds
    // nothing.
    const QString name = QStringLiteral("ConversationRow-") + shown.chat.id.toString(QUuid::WithoutBraces).toUpper();
    auto* row = shown.find<QWidget>(name);
    ASSERT_TRUE(row);
    // The tooltip may sit on the row or on one of its children. The row comes first, then the
    // first child that has one.
    QWidget* tipped = row->toolTip().isEmpty() ? nullptr : row;
    for (QWidget* child : row->findChildren<QWidget*>())
        if (!tipped && !child->toolTip().isEmpty())
            tipped = child;
    ASSERT_TRUE(tipped);
    // On the screen, which is narrower than the toolkit's own wrap width for a long tooltip.
    const int widest = shown.window->screen()->geometry().width();
    QLabel* tip = toolTipOf(tipped);
    ASSERT_TRUE(tip) << "no tooltip was shown";
    const QRect screen = tip->screen()->geometry();
    EXPECT_LE(tip->width(), widest);
    EXPECT_TRUE(screen.contains(tip->geometry())) << "the tooltip stands off the screen";
    // On a screen 1080 pixels high the tooltip may take 540, so a long title has to wrap into a
    // block of moderate height.
    EXPECT_LE(tip->height(), screen.height() / 2);
    EXPECT_EQ(withoutBreaks(tip->text()), word.title);
    // The comparison above ignores added breaks; an ordinary title must not contain any.
    if (!word.cut)
        EXPECT_EQ(tip->text(), word.title);
    // The toolkit keeps one tooltip for the whole application, so one left open could be mistaken
    // for the next test's.
    QToolTip::hideText();
    uitest::settle();
}

// The header's branch badge: bounded, start and end kept, the whole in its tooltip.
void headerBranch(Shown& shown, const Word& word)
{
    auto* badge = shown.find<QLabel>(QStringLiteral("BranchBadge"));
    ASSERT_TRUE(badge);
    auto* title = shown.find<QLabel>(QStringLiteral("HeaderTitle"));
    ASSERT_TRUE(title);
    EXPECT_LE(shown.rightOf(badge), shown.window->width());
    EXPECT_LE(badge->width(), 260);
    // The long rows have a long title as well as a long branch, and both share the header. A badge
    // within its own limit could still leave the title nothing.
    EXPECT_GE(title->width(), 24) << "the title has no room left";
    if (word.cut) {
        EXPECT_TRUE(badge->text().startsWith(word.branch.left(3))) << badge->text().toStdString();
        EXPECT_TRUE(badge->text().endsWith(word.branch.right(3))) << badge->text().toStdString();
        EXPECT_TRUE(badge->text().contains(u'…'));
        EXPECT_EQ(withoutBreaks(badge->toolTip()), word.branch);
    } else {
        EXPECT_EQ(badge->text(), word.branch);
    }
}

// The group's member menu in the header: no wider than it needs for a name, the name's start shown.
void memberMenu(Shown& shown, const Word& word)
{
    auto* members = shown.find<QPushButton>(QStringLiteral("GroupMembers"));
    ASSERT_TRUE(members);
    ASSERT_TRUE(members->menu());
    QMenu* menu = members->menu();
    // popup returns at once, where exec would block here until the menu closed.
    menu->popup(members->mapToGlobal(QPoint(0, members->height())));
    uitest::settle();
    // The group has exactly one member, so one action is expected and first() below is valid.
    ASSERT_EQ(menu->actions().size(), 1);
    const QString entry = menu->actions().first()->text();
    EXPECT_LE(menu->width(), 600);
    EXPECT_LE(menu->fontMetrics().horizontalAdvance(entry), menu->width()) << "the entry is clipped";
    if (word.cut) {
        EXPECT_TRUE(entry.startsWith(word.title.left(6))) << entry.toStdString();
        // Here the end is cut and not the middle: a person's name is told by its start, while a
        // file name also needs its extension.
        EXPECT_TRUE(entry.endsWith(u'…'));
    } else {
        EXPECT_EQ(entry, word.title);
    }
    menu->close();
}

// The reply's speaker in a group: within the window, its start kept, whole in its tooltip.
void groupSpeaker(Shown& shown, const Word& word)
{
    auto* speaker = shown.find<QWidget>(QStringLiteral("SpeakerLabel"));
    ASSERT_TRUE(speaker);
    // The named widget may be the label itself or a container around it; in the second case the
    // first label inside is taken.
    auto* name = qobject_cast<QLabel*>(speaker);
    if (!name)
        name = speaker->findChild<QLabel*>();
    ASSERT_TRUE(name);
    EXPECT_LE(shown.rightOf(speaker), shown.window->width());
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width() + 1) << "the name is clipped";
    auto* bubble = shown.find<QWidget>(QStringLiteral("UserMessageBubble"));
    ASSERT_TRUE(bubble);
    EXPECT_LE(shown.rightOf(bubble), shown.window->width()) << "the user's message is pushed out of sight";
    if (word.cut) {
        EXPECT_TRUE(name->text().startsWith(word.title.left(6))) << name->text().toStdString();
        EXPECT_TRUE(name->text().endsWith(u'…'));
        EXPECT_EQ(withoutBreaks(name->toolTip()), word.title);
    } else {
        EXPECT_EQ(name->text(), word.title);
    }
}

// Several code chips, in the window and in the narrowest window: those shown
// lie apart within the row, none squeezed; with room, the newest is shown.
void codeChipsApart(Shown& shown, const Word&)
{
    // Waits until a chip is visible, because the loop below reads the widgets once and does not
    // wait.
    ASSERT_TRUE(shown.find<QPushButton>(QStringLiteral("RecordedCodePreviewButton")));
    for (const bool narrowest : {false, true}) {
        SCOPED_TRACE(narrowest ? "the narrowest window" : "the window");
        if (narrowest) {
            // The narrow pass comes second and the window stays narrow afterwards, so the picture
            // taken at the end of the test shows this state.
            shown.window->resize(shown.window->minimumSizeHint().width(), shown.window->height());
            uitest::settle();
        }
        QList<QRect> drawn;
        for (QPushButton* chip : shown.window->findChildren<QPushButton*>(QStringLiteral("RecordedCodePreviewButton"))) {
            // Chips the row has no room for are hidden but still found by findChildren; their
            // geometry says nothing about the layout.
            if (!chip->isVisible())
                continue;
            // Positions are taken in the window's coordinates, so chips can be compared whatever
            // their parents are.
            const QRect at(chip->mapTo(shown.window, QPoint()), chip->size());
            for (const QRect& other : drawn)
                EXPECT_FALSE(at.intersects(other)) << "chips drawn over each other";
            auto* label = chip->findChild<QLabel*>();
            ASSERT_TRUE(label);
            EXPECT_LE(label->mapTo(chip, QPoint(label->width(), 0)).x(), chip->width()) << "the name overflows its chip";
            // The chip's own wish, raised to its minimum width. The two expectations that follow
            // together demand exactly this width and only differ in the message, which tells
            // squeezing from stretching.
            const int natural = qMax(chip->sizeHint().width(), chip->minimumWidth());
            EXPECT_GE(chip->width(), natural) << "a chip squeezed";
            EXPECT_LE(chip->width(), natural) << "a chip stretched";
            EXPECT_LE(shown.rightOf(chip), shown.window->width());
            drawn.append(at);
        }
        // In the narrowest window it is allowed that no chip fits, so the count is required only
        // in the first pass.
        if (!narrowest)
            EXPECT_GE(drawn.size(), 1);
        auto* bubble = shown.find<QWidget>(QStringLiteral("UserMessageBubble"));
        ASSERT_TRUE(bubble);
        EXPECT_LE(shown.rightOf(bubble), shown.window->width());
    }
}

// The right pane's file tab, opened from the changed-files card's row: bounded, start and end kept.
void reviewTab(Shown& shown, const Word& word)
{
    auto* open = shown.find<QPushButton>(QStringLiteral("ChangedFileRow"));
    ASSERT_TRUE(open);
    open->click();
    QAbstractButton* tab = nullptr;
    // The tab is recognised by its accessible name, which must stay the whole file name even while
    // the visible label is cut. isCheckable keeps plain buttons of the same name out.
    pumpUntil([&] {
        for (QAbstractButton* button : shown.window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->accessibleName() == word.file && button->isCheckable())
                tab = button;
        return tab != nullptr;
    }, 5000);
    ASSERT_TRUE(tab);
    uitest::settle();
    EXPECT_LE(tab->width(), 320);
    QLabel* name = nullptr;
    // Takes the first label with text, passing over those without any.
    for (QLabel* label : tab->findChildren<QLabel*>())
        if (!label->text().isEmpty() && !name)
            name = label;
    ASSERT_TRUE(name);
    if (word.cut) {
        EXPECT_TRUE(name->text().startsWith(word.file.left(4))) << name->text().toStdString();
        EXPECT_TRUE(name->text().endsWith(QStringLiteral(".txt"))) << name->text().toStdString();
    } else {
        EXPECT_EQ(name->text(), word.file);
    }
    EXPECT_EQ(withoutBreaks(tab->toolTip()), QStringLiteral("/srv/") + word.file);
}

// The values after the check are repository, group and files. The branch rows need the first, the
// member and speaker rows the second, and the rows for chips side by side set files to 3.
const Row kRows[] = {
    {"CodeChipOrdinary", &kOrdinary, codeChip},
    {"CodeChipLatin", &kLatin, codeChip},
    {"CodeChipChinese", &kChinese, codeChip},
    {"StepTargetOrdinary", &kOrdinary, stepTarget},
    {"StepTargetLatin", &kLatin, stepTarget},
    {"StepTargetChinese", &kChinese, stepTarget},
    {"SidebarToolTipOrdinary", &kOrdinary, sidebarToolTip},
    {"SidebarToolTipLatin", &kLatin, sidebarToolTip},
    {"SidebarToolTipChinese", &kChinese, sidebarToolTip},
    {"HeaderBranchOrdinary", &kOrdinary, headerBranch, true},
    {"HeaderBranchLatin", &kLatin, headerBranch, true},
    {"HeaderBranchChinese", &kChinese, headerBranch, true},
    {"CodeChipsApartOrdinary", &kOrdinary, codeChipsApart, false, false, 3},
    {"CodeChipsApartLatin", &kLatin, codeChipsApart, false, false, 3},
    {"CodeChipsApartChinese", &kChinese, codeChipsApart, false, false, 3},
    {"ReviewTabOrdinary", &kOrdinary, reviewTab},
    {"ReviewTabLatin", &kLatin, reviewTab},
    {"ReviewTabChinese", &kChinese, reviewTab},
    {"MemberMenuOrdinary", &kOrdinary, memberMenu, false, true},
    {"MemberMenuLatin", &kLatin, memberMenu, false, true},
    {"MemberMenuChinese", &kChinese, memberMenu, false, true},
    {"GroupSpeakerOrdinary", &kOrdinary, groupSpeaker, false, true},
    {"GroupSpeakerLatin", &kLatin, groupSpeaker, false, true},
    {"GroupSpeakerChinese", &kChinese, groupSpeaker, false, true},
};

class LongWords : public ::testing::TestWithParam<Row> {};

TEST_P(LongWords, StayWithinTheWindowAndTellItemsApart)
{
    // Each row starts its own app over its own history, so no row sees what an earlier one opened
    // or resized.
    Shown shown(*GetParam().word, GetParam().repository, GetParam().group, GetParam().files);
    ASSERT_TRUE(shown.window);
    // A fatal assertion inside the check leaves only the check. The lines below still run, so a
    // failing row also gets its picture.
    GetParam().check(shown, *GetParam().word);
    const QRect screen = shown.window->screen()->availableGeometry();
    // The window's current width proves little if its content demands more; a long word must not
    // raise the minimum beyond the screen.
    EXPECT_LE(shown.window->minimumSizeHint().width(), screen.width());
    shown.window->grab().save(uitest::grabFolder() + QStringLiteral("/long-words-%1.png").arg(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Views, LongWords, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

struct BoxRow {
    const char* name;
    QString text;  // a peer's text in the box, as its text and its informative text
    // Whether the box must keep the whole text in its details. The title of 500 characters is
    // false: it has to be shown in full, with empty details.
    bool cut;
};

void PrintTo(const BoxRow& row, std::ostream* out)
{
    *out << row.name;
}

// Copies kLatin.title, so it must stand below kLatin: objects of one source file are initialised
// in the order of their definitions.
const BoxRow kBoxRows[] = {
    {"Ordinary", QStringLiteral("连接失败：服务器返回 502。"), false},
    {"TitleWithoutSpace", kLatin.title, false},
    {"OneLineOf50KB", longwords::word(QStringLiteral("x"), 50'000), true},
    {"HtmlPageOf50KB", QStringLiteral("<html><body>") + longwords::word(QStringLiteral("<p>Bad gateway</p>"), 50'000), true},
};

class LongWordBoxes : public ::testing::TestWithParam<BoxRow> {};

// A message box with a peer's long text fits the screen with its buttons in
// sight; what it cuts is whole in its details.
TEST_P(LongWordBoxes, FitTheScreenWithTheirButtonsInSight)
{
    const BoxRow& row = GetParam();
    QWidget host;
    host.resize(900, 600);
    host.show();
    // The question takes at most 600 characters, so the 500 of the title go in whole and a page of
    // 50 KB is shortened. The informative text always gets everything.
    const DestructiveConfirmation ask{QStringLiteral("LongWordBox"), QString(), QStringLiteral("删除「") + row.text.left(600) + QStringLiteral("」？"),
                                      row.text, QStringLiteral("删除"), QString()};
    // open hands back the box without waiting for an answer, which is what lets the test measure
    // it.
    QMessageBox* box = ask.open(&host, {});
    uitest::settle();
    const QRect screen = box->screen()->availableGeometry();
    if (row.cut) {
        // The details unfolded, as a user reads the whole.
        QAbstractButton* details = nullptr;
        // QMessageBox gives its own details button the action role, which sets it apart from the
        // buttons that answer the question.
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                details = button;
        ASSERT_TRUE(details) << "no details to read the whole";
        // Unfolding makes the box taller, so this has to happen before the sizes are taken.
        details->click();
        uitest::settle();
    }
    EXPECT_LE(box->width(), screen.width());
    EXPECT_LE(box->height(), screen.height());
    EXPECT_LE(box->minimumSizeHint().width(), screen.width());
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        const QRect at(button->mapTo(box, QPoint()), button->size());
        EXPECT_TRUE(box->rect().contains(at)) << button->text().toStdString() << " is out of sight";
    }
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        // On a screen 1080 pixels high a label may take 720, which leaves room for the buttons
        // below it.
        EXPECT_LE(label->height(), screen.height() * 2 / 3) << label->objectName().toStdString();
        EXPECT_LE(label->mapTo(box, QPoint(label->width(), 0)).x(), box->width()) << label->objectName().toStdString();
        // What remains after removing breaks and one closing ellipsis must be a beginning of the
        // text. The main label is exempt because the question puts words of its own before the
        // text.
        QString shown = withoutBreaks(label->text());
        if (shown.endsWith(u'…'))
            shown.chop(1);
        EXPECT_TRUE(row.text.startsWith(shown) || label->objectName() == QLatin1String("qt_msgbox_label"));
    }
    // This is the object name Qt itself gives the label for the informative text.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    if (row.cut)
        EXPECT_TRUE(box->detailedText().contains(row.text)) << "the whole text is lost";
    else
        EXPECT_TRUE(box->detailedText().isEmpty());
    // Only the ordinary row is this short. Its text must arrive literally, without even invisible
    // breaks.
    if (row.text.size() < 100)
        EXPECT_EQ(informative->text(), row.text) << "an ordinary text changed";
    box->grab().save(uitest::grabFolder() + QStringLiteral("/long-word-box-%1.png").arg(row.name));
    box->close();
}

INSTANTIATE_TEST_SUITE_P(Views, LongWordBoxes, ::testing::ValuesIn(kBoxRows),
                         [](const ::testing::TestParamInfo<BoxRow>& info) { return std::string(info.param.name); });

}  // namespace
