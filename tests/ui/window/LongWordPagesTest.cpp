// Long words from the user, a server or a file (a name of 500 characters
// without a space, a file name of 255 bytes, a link of 8 KB) on the pages and
// sheets met less often than the chat: each stays within its width with its
// buttons in sight and its labels a few lines tall, a cut keeps the name's
// start (and its end, for a file or model name) with the whole in the tooltip,
// and ordinary names look as they did.
#include "LongWordProbes.h"
#include "../../library/LibraryStoreSupport.h"
#include "../schedule/ScheduleDeskFixture.h"
#include "../settings/SettingsTestSupport.h"

#include "support/EventPump.h"

#include "ui/desktop/PermissionCard.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/ToolTipWidth.h"
#include "platform/UserDefaults.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/library/LibraryPreviewSheet.h"
#include "ui/library/LibrarySpaceDesk.h"
#include "ui/library/LibraryTextEditor.h"
#include "ui/roles/RoleDetail.h"
#include "ui/roles/RoleGroupCreator.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/schedule/ScheduledDesk.h"
#include "ui/schedule/SkillDesk.h"
#include "ui/settings/ModelsIslandView.h"

#include <QAbstractButton>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using longwords::toolTipOf;
using longwords::withoutBreaks;

// The texts one row puts into its page. The same opener runs with each of the three words below,
// and cut decides which set of rules expectNamed applies.
struct Word {
    QString name;  // of a skill, a job, a role, a connection or a model
    QString file;  // a file or folder name
    QString link;  // a page's address
    bool cut;      // whether the views cut it
};

// Short enough to fit everywhere, so the shown text must equal the whole exactly.
const Word kOrdinary{QStringLiteral("周报整理"), QStringLiteral("notes.txt"), QStringLiteral("https://shop.example/cart"), false};
// The file name is 251 ASCII characters plus the four of ".txt", 255 bytes, the longest name
// common Linux file systems take. One more byte and creating the folder or file would fail.
const Word kLatin{longwords::word(QStringLiteral("NameWithoutSpace"), 500), longwords::word(QStringLiteral("file_name_"), 251) + QStringLiteral(".txt"),
                  QStringLiteral("https://shop.example/") + longwords::word(QStringLiteral("a"), 8192), true};
// Length counts characters but file systems count bytes: 80 characters at three UTF-8 bytes each
// are 240, and ".txt" makes 244, still under 255.
const Word kChinese{longwords::word(QStringLiteral("没有空格的很长的名称"), 500), longwords::word(QStringLiteral("第三季度报告"), 80) + QStringLiteral(".txt"),
                    QStringLiteral("https://shop.example/") + longwords::word(QStringLiteral("页"), 8192), true};

// A page shown at the width of a narrow window, the widget naming the word in it.
struct Page {
    // Declared before host so that it is destroyed after it: members go in reverse order, and the
    // widget must be gone before the libraries and stores it refers to.
    std::vector<std::shared_ptr<void>> kept;  // what the page works on
    std::unique_ptr<QWidget> host;
    QWidget* top = nullptr;  // the page, or the sheet it opened
    QWidget* named = nullptr;
    QString whole;            // what it names
    // Needed where the tooltip says more than the widget, such as a full path behind a folder's
    // name.
    QString tip;              // its tooltip when cut; whole if empty
    Qt::TextElideMode mode = Qt::ElideRight;
    bool wraps = false;       // shown on several lines rather than cut on one

    // Waits until a descendant of top with this name exists and is visible, since pages may fill
    // themselves after being shown. If the wait runs out, the last lookup is returned, null when
    // nothing bears the name, and expectNamed reports that.
    template <class T>
    T* find(const QString& name) const
    {
        T* found = nullptr;
        pumpUntil([&] {
            found = top->findChild<T*>(name);
            return found != nullptr && found->isVisible();
        }, 5000);
        return found;
    }
};

// The one width the pages are shown at and the limit that expectWithinSight holds them to.
constexpr int kWidth = 760;

// Shows page's widget as a window of the narrow width.
void host(Page& page, QWidget* widget, int height = 560)
{
    // The page takes ownership here; top only points at the same widget. An opener must call this
    // before find, which searches below top.
    page.host.reset(widget);
    page.top = widget;
    widget->resize(kWidth, height);
    widget->show();
    uitest::settle();
}

// Ties an object's life to the page. A shared_ptr<void> made from a shared_ptr<T> still runs T's
// destructor, so objects of different types can share one list.
template <class T>
std::shared_ptr<T> keep(Page& page, std::shared_ptr<T> kept)
{
    page.kept.push_back(kept);
    return kept;
}

// A folder named name under a fresh temporary folder.
QString folderNamed(Page& page, const QString& name)
{
    // QTemporaryDir deletes its folder when destroyed, so it has to be kept as long as the page
    // may look into it.
    auto dir = keep(page, std::make_shared<QTemporaryDir>());
    const QString folder = dir->path() + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    return folder;
}

// A library of its own for each row, so nothing saved by one row shows in another. The time zone
// is fixed, which keeps the rows independent of the machine's setting.
std::shared_ptr<ScheduledLibrary> schedules(Page& page)
{
    auto dir = keep(page, std::make_shared<QTemporaryDir>());
    return keep(page, std::make_shared<ScheduledLibrary>(dir->path() + QStringLiteral("/automation.json"),
                                                          [] { return QTimeZone("Asia/Shanghai"); }));
}

// The current moment in UTC, in the type the library wants when a job is saved.
Timestamp now()
{
    return Timestamp::fromDateTime(QDateTime::currentDateTimeUtc());
}

// Shows the desk and waits for its scan to end, because headings and cards read earlier could
// belong to a half-filled page. Without a folder the desk is opened for no project.
SkillDesk* skillDesk(Page& page, ScheduledLibrary& library, std::optional<QString> folder)
{
    auto* desk = new SkillDesk(library, std::move(folder), [](const QString&, const std::optional<QString>&) {},
                               SkinPalette::classic());
    host(page, desk);
    pumpUntil([&] { return !desk->isScanning(); }, 5000);
    uitest::settle();
    return desk;
}

void skillTitle(Page& page, const Word& word)
{
    auto library = schedules(page);
    // Saved before the desk is made, so the skill is there from the first layout. The body carries
    // the name and the long link as well, which must not widen the card either.
    library->save(PromptSkill{QUuid::createUuid(), word.name, word.name + QStringLiteral(" ") + word.link});
    skillDesk(page, *library, std::nullopt);
    page.named = page.find<QLabel>(QStringLiteral("SkillTitle"));
    page.whole = word.name;
}

// The folder's name is the long word here, not a skill's; the folder itself is empty.
void skillFolder(Page& page, const Word& word)
{
    auto library = schedules(page);
    skillDesk(page, *library, folderNamed(page, word.file));
    page.named = page.find<QLabel>(QStringLiteral("ProjectSkillsHeading"));
    // The heading is a fixed prefix and the folder's name, so a cut in the middle has to keep the
    // prefix's start and the file ending.
    page.whole = QStringLiteral("项目技能 · ") + word.file;
    page.mode = Qt::ElideMiddle;
}

void jobTitle(Page& page, const Word& word)
{
    auto library = schedules(page);
    ScheduledJob job;
    job.title = word.name;
    // The prompt is as long as the title, so the card has two texts that could push it wide.
    job.prompt = word.name;
    library->save(job, now());
    host(page, new ScheduledDesk(*library, SkinPalette::classic()));
    page.named = page.find<QLabel>(QStringLiteral("JobTitle"));
    page.whole = word.name;
}

void jobFolder(Page& page, const Word& word)
{
    auto library = schedules(page);
    ScheduledJob job;
    job.title = word.name;
    job.prompt = QStringLiteral("整理周报");
    // The folder really exists on disk, with its long name, before the job refers to it.
    const QString folder = folderNamed(page, word.file);
    job.directory = StoredUrl::fromLocalPath(folder, true);
    library->save(job, now());
    // The library is new and holds one job, so the first one is the job just saved, taken as the
    // library stored it.
    host(page, new LibraryEditor(*library, library->archive().jobs.first(), std::nullopt), 640);
    page.named = page.find<QPushButton>(QStringLiteral("EditorFolder"));
    // The button names only the last part of the path while its tooltip gives the full path, hence
    // a tip of its own.
    page.whole = word.file;
    page.tip = folder;
    page.mode = Qt::ElideMiddle;
}

// Saves one connection with one model and selects it. Both names derive from the word, so the two
// rows that use this test a page where the connection and the model are long at once.
std::shared_ptr<settingstest::Models> models(Page& page, const Word& word)
{
    auto models = keep(page, std::make_shared<settingstest::Models>());
    const APIConnection connection = models->add(word.name, word.link, {word.name + QStringLiteral("-mini")}, QStringLiteral("sk-test"));
    models->selection.use(ModelChoice{connection, word.name + QStringLiteral("-mini")});
    return models;
}

void connectionName(Page& page, const Word& word)
{
    auto store = models(page, word);
    host(page, new ModelsIslandView(store->connections, store->selection));
    page.named = page.find<QLabel>(QStringLiteral("ConnectionTitle"));
    page.whole = word.name;
}

void modelName(Page& page, const Word& word)
{
    // The same page as for the connection's name; only the label looked up and the way it is cut
    // differ.
    auto store = models(page, word);
    host(page, new ModelsIslandView(store->connections, store->selection));
    page.named = page.find<QLabel>(QStringLiteral("IslandModelName"));
    // Ends in "-mini", which is what tells models of a family apart, so the check of the last four
    // characters looks for "mini".
    page.whole = word.name + QStringLiteral("-mini");
    page.mode = Qt::ElideMiddle;
}

void roleName(Page& page, const Word& word)
{
    GPTProfile role = GPTProfile::make();
    role.name = word.name;
    role.summary = word.name;
    role.instructions = QStringLiteral("你是一名编辑。");
    host(page, new RoleDetail(role, std::nullopt, {}));
    page.named = page.find<QLabel>(QStringLiteral("RoleDetailName"));
    page.whole = word.name;
    // The name may take several lines here, so it is measured by height and by its break chances,
    // not as one line.
    page.wraps = true;
}

void groupMember(Page& page, const Word& word)
{
    GPTProfile role = GPTProfile::make();
    role.name = word.name;
    role.summary = word.name;
    // A second, ordinary role stands next to the long one, and the callback that would create the
    // group does nothing.
    host(page, new RoleGroupCreator({role, GPTProfile::starterRoles().first()},
                                    [](QList<GPTProfile>, QString) -> QCoro::Task<> { co_return; }));
    page.named = page.find<QLabel>(QStringLiteral("RoleGroupMemberName"));
    page.whole = word.name;
}

// The card Chrome's login hands over with: a model's long reason, a page's long address.
void chromeCard(Page& page, const Word& word)
{
    auto* card = new PermissionCard(SkinPalette::classic(), {}, {});
    const QString hint = QStringLiteral("请在 Chrome 中亲自完成密码登录、扫码、二次验证或授权确认；完成后点击下方按钮。");
    // For a long word the reason is the name twenty times over, 500 times 20 or 10,000 characters.
    // The hint follows the address after a line break, so shortening the address must not swallow
    // it.
    card->setText({QStringLiteral("等待网页登录"), word.cut ? word.name.repeated(20) : word.name, word.link + u'\n' + hint,
                   QStringLiteral("停止任务"), QStringLiteral("已完成，继续")});
    host(page, card);
    // As tall as a transcript lets it stand at its width.
    card->resize(card->width(), card->heightForWidth(card->width()));
    // The card was resized just above, so its layout has to run again before the label is
    // measured.
    uitest::settle();
    page.named = card->detailLabel();
    // Address and hint together count as the whole, because one label shows both.
    page.whole = word.link + u'\n' + hint;
    page.wraps = true;
    EXPECT_TRUE(card->detailLabel()->text().endsWith(hint)) << "the hint after the address is lost";
    // Break chances are removed first, since an invisible one among the first twenty characters
    // would spoil the comparison.
    EXPECT_TRUE(withoutBreaks(card->titleLabel()->text()).startsWith(word.name.left(20)));
}

// Writes a real file named by the word and imports it, as a person would. The imported entry comes
// back through item, because the callers need its title as well as the library.
std::shared_ptr<librarytest::Library> libraryWith(Page& page, const Word& word, LibrarySpaceItem& item)
{
    auto library = keep(page, std::make_shared<librarytest::Library>());
    const QString source = library->dir.filePath(word.file);
    librarytest::writeAll(source, "第一行\n");
    item = librarytest::run((*library)->importFile(source));
    return library;
}

// The library's sheet Sheet over a file named by the word.
template <class Sheet>
void librarySheet(Page& page, const Word& word)
{
    LibrarySpaceItem item;
    auto library = libraryWith(page, word, item);
    host(page, new Sheet(item, **library));
    page.named = page.find<QLabel>(QStringLiteral("LibrarySheetTitle"));
    // The title comes from the imported entry, not from the word, so the check follows whatever
    // name the library gave the file.
    page.whole = item.title;
    page.mode = Qt::ElideMiddle;
}

// The library's list of documents, one named by the word.
void libraryList(Page& page, const Word& word)
{
    LibrarySpaceItem item;
    auto library = libraryWith(page, word, item);
    // Both objects are handed on by reference, the defaults to the settings and the settings to
    // the desk, so the page keeps both.
    auto defaults = keep(page, std::make_shared<MemoryUserDefaults>());
    auto settings = keep(page, std::make_shared<InterfaceSettings>(*defaults));
    host(page, new LibrarySpaceDesk(**library, *settings, SkinPalette::classic()));
    page.named = page.find<QLabel>(QStringLiteral("LibraryItemTitle"));
    page.whole = item.title;
    page.mode = Qt::ElideMiddle;
}

// The text as a person sees it. Buttons write a literal ampersand as "&&", because a single one
// marks a shortcut key, so "R&&D" is read as "R&D". The widget must be a label or a button; the
// cast is not checked.
QString shownText(const QWidget* named)
{
    if (const auto* label = qobject_cast<const QLabel*>(named))
        return label->text();
    return qobject_cast<const QAbstractButton*>(named)->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Nothing is wider than the page nor pushed past its edge, no label stands
// taller than the page.
void expectWithinSight(const Page& page)
{
    QWidget* top = page.top;
    // A minimum above 760 would force the window wider once the page stands in a real one, even if
    // the page fits at the size given here.
    EXPECT_LE(top->minimumSizeHint().width(), kWidth) << "the page asks for more than the window";
    EXPECT_LE(top->width(), kWidth);
    // Content wider than its viewport would need sideways scrolling or be cut at the edge, which
    // the page's own width does not reveal.
    for (const QScrollArea* scroll : top->findChildren<QScrollArea*>()) {
        if (!scroll->isVisible() || !scroll->widget())
            continue;
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the content is wider than its pane";
    }
    for (const QWidget* widget : top->findChildren<QWidget*>()) {
        // Labels and buttons are the widgets that carry words. isVisibleTo asks whether a widget
        // would show together with top, so parts hidden on purpose are left out.
        if (!widget->isVisibleTo(top) || !(qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget)))
            continue;
        // QRect's right side is left plus width minus one: a button at 660 that is 100 wide ends
        // at 759, within the 760 of the page.
        const QRect at(widget->mapTo(top, QPoint()), widget->size());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            EXPECT_LE(at.right(), top->width()) << button->text().toStdString() << " is out of sight";
        // An empty label has no words to bring into sight, so its height does not matter.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            EXPECT_LE(label->height(), top->height()) << label->objectName().toStdString() << " is taller than the page";
    }
}

// Picks the rules by word and page: equality for an ordinary word, break and height rules for a
// wrapped one, one-line rules for the rest. The ellipsis and the tooltip are then checked for both
// long kinds.
void expectNamed(const Page& page, const Word& word)
{
    // A failed assertion leaves only this function; the test goes on to expectWithinSight.
    ASSERT_TRUE(page.named) << "the name is not shown";
    const QString shown = shownText(page.named);
    EXPECT_LE(page.named->mapTo(page.top, QPoint(page.named->width(), 0)).x(), page.top->width());
    // Equality also rules out an ellipsis or an invisible break chance added to a name that needs
    // neither.
    if (!word.cut) {
        EXPECT_EQ(shown, page.whole) << "an ordinary name changed";
        return;
    }
    if (page.wraps) {
        // Half the screen is the upper bound and the height its lines need is the lower one, so
        // the label may neither sprawl nor hide its last lines.
        EXPECT_LE(page.named->height(), page.top->screen()->geometry().height() / 2) << "the name wraps into many lines";
        EXPECT_GE(page.named->height(), page.named->heightForWidth(page.named->width())) << "the name's lines are cut";
        // Each stretch between break chances must fit a line, or its end is drawn past the label.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
        // Walks from one break chance to the next. The finder returns -1 when there is none left,
        // which ends the loop.
        for (qsizetype from = 0; from < shown.size();) {
            const qsizetype to = breaks.toNextBoundary();
            if (to < 0)
                break;
            // Trimmed because a space at the end of a line may hang over the edge without any
            // letter being lost.
            const QString piece = shown.mid(from, to - from).trimmed();
            EXPECT_LE(page.named->fontMetrics().horizontalAdvance(piece), page.named->width())
                << "a stretch of the name is wider than its line: " << piece.toStdString();
            from = to;
        }
        EXPECT_TRUE(withoutBreaks(shown).startsWith(page.whole.left(40)));
    } else {
        // One pixel of leeway allows for rounding between the measured text and the label's width.
        EXPECT_LE(page.named->fontMetrics().horizontalAdvance(shown), page.named->width() + 1) << "the name is clipped";
        // Four characters are enough to show that the start survived. For a skill folder these are
        // "项目技能", and the matching end is ".txt".
        EXPECT_TRUE(shown.startsWith(page.whole.left(4))) << shown.toStdString();
        if (page.mode == Qt::ElideMiddle)
            EXPECT_TRUE(shown.endsWith(page.whole.right(4))) << shown.toStdString();
    }
    // Applies to wrapped names as well: at these lengths even several lines must end in a visible
    // cut.
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    const QString tip = withoutBreaks(page.named->toolTip());
    const QString whole = page.tip.isEmpty() ? page.whole : page.tip;
    // Up to 2000 characters the tooltip must be complete. The card's address alone has over 8,000,
    // and there it is enough that the first 1000 are unchanged, which leaves the tooltip free to
    // shorten the rest.
    if (whole.size() <= 2000)
        EXPECT_EQ(tip, whole) << "the tooltip does not hold the whole";
    else
        EXPECT_TRUE(tip.startsWith(whole.left(1000)));
}

// One case: its name in the test list, the word, and the function that builds the page from it.
// The pointer refers to one of the constants above, which live as long as the program.
struct Row {
    const char* name;
    const Word* word;
    std::function<void(Page&, const Word&)> open;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// object's raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Twelve openers, each with the three words, 36 rows. GoogleTest builds test names from these, so
// they must be unique and hold only letters and digits. A new page needs an opener that sets named
// and whole, and three rows.
const Row kRows[] = {
    {"SkillTitleOrdinary", &kOrdinary, skillTitle},
    {"SkillTitleLatin", &kLatin, skillTitle},
    {"SkillTitleChinese", &kChinese, skillTitle},
    {"SkillFolderOrdinary", &kOrdinary, skillFolder},
    {"SkillFolderLatin", &kLatin, skillFolder},
    {"SkillFolderChinese", &kChinese, skillFolder},
    {"JobTitleOrdinary", &kOrdinary, jobTitle},
    {"JobTitleLatin", &kLatin, jobTitle},
    {"JobTitleChinese", &kChinese, jobTitle},
    {"JobFolderOrdinary", &kOrdinary, jobFolder},
    {"JobFolderLatin", &kLatin, jobFolder},
    {"JobFolderChinese", &kChinese, jobFolder},
    {"ConnectionNameOrdinary", &kOrdinary, connectionName},
    {"ConnectionNameLatin", &kLatin, connectionName},
    {"ConnectionNameChinese", &kChinese, connectionName},
    {"ModelNameOrdinary", &kOrdinary, modelName},
    {"ModelNameLatin", &kLatin, modelName},
    {"ModelNameChinese", &kChinese, modelName},
    {"RoleNameOrdinary", &kOrdinary, roleName},
    {"RoleNameLatin", &kLatin, roleName},
    {"RoleNameChinese", &kChinese, roleName},
    {"GroupMemberOrdinary", &kOrdinary, groupMember},
    {"GroupMemberLatin", &kLatin, groupMember},
    {"GroupMemberChinese", &kChinese, groupMember},
    {"ChromeCardOrdinary", &kOrdinary, chromeCard},
    {"ChromeCardLatin", &kLatin, chromeCard},
    {"ChromeCardChinese", &kChinese, chromeCard},
    {"LibraryPreviewOrdinary", &kOrdinary, librarySheet<LibraryPreviewSheet>},
    {"LibraryPreviewLatin", &kLatin, librarySheet<LibraryPreviewSheet>},
    {"LibraryPreviewChinese", &kChinese, librarySheet<LibraryPreviewSheet>},
    {"LibraryEditorOrdinary", &kOrdinary, librarySheet<LibraryTextEditor>},
    {"LibraryEditorLatin", &kLatin, librarySheet<LibraryTextEditor>},
    {"LibraryEditorChinese", &kChinese, librarySheet<LibraryTextEditor>},
    {"LibraryListOrdinary", &kOrdinary, libraryList},
    {"LibraryListLatin", &kLatin, libraryList},
    {"LibraryListChinese", &kChinese, libraryList},
};

class LongWordPages : public ::testing::TestWithParam<Row> {};

// The opener fills the page and the two checks read it. Both run even if the first fails, so one
// run shows a bad name and a bad layout together.
TEST_P(LongWordPages, StayWithinTheWindowAndKeepTheWhole)
{
    Page page;
    GetParam().open(page, *GetParam().word);
    ASSERT_TRUE(page.top);
    expectNamed(page, *GetParam().word);
    expectWithinSight(page);
    page.top->grab().save(uitest::grabFolder() + QStringLiteral("/long-word-page-%1.png").arg(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Pages, LongWordPages, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A text and whether it should wrap, which picks the height the tooltip is held to.
struct TipRow {
    const char* name;
    QString text;
    bool wraps;  // wider than the screen unwrapped
};

void PrintTo(const TipRow& row, std::ostream* out)
{
    *out << row.name;
}

// Must stay below kLatin: constants in one source file are initialised from top to bottom, and a
// row copies its name. The markup row starts with a tag, which Qt would by itself take for rich
// text.
const TipRow kTipRows[] = {
    {"Ordinary", QStringLiteral("当前角色：审稿人"), false},
    {"LatinSentence", QStringLiteral("a title of ordinary words ").repeated(40), true},
    {"ChineseSentence", QStringLiteral("一段很长的说明文字，").repeated(60), true},
    {"LongWord", kLatin.name, true},
    {"Markup", QStringLiteral("<b>") + QStringLiteral("bold words and more ").repeated(30) + QStringLiteral("</b>"), true},
};

// Needs no setup of its own; it exists so that the rows can be attached to the test.
class NarrowScreenToolTips : public ::testing::TestWithParam<TipRow> {};

// On a screen narrower than the toolkit wraps a long tooltip to, the tooltip
// wraps to the screen and stands on it whole; a short one is as it was.
TEST_P(NarrowScreenToolTips, StayOnTheScreen)
{
    // Comes before any tooltip is shown, so the one measured below appears with the width handling
    // in place.
    ToolTipWidth::install();
    const TipRow& row = GetParam();
    QWidget tipped;
    // Placed far to the right on purpose: a tooltip that starts at about 600 and is wider than 360
    // would leave a screen under 960, so it has to be moved or wrapped to fit.
    tipped.setGeometry(600, 500, 120, 40);
    tipped.setToolTip(plaintext::toolTip(row.text));
    tipped.show();
    uitest::settle();
    QLabel* tip = toolTipOf(&tipped);
    ASSERT_TRUE(tip) << "no tooltip was shown";
    const QRect screen = tip->screen()->geometry();
    // A condition on the machine, not on the app: on a wide screen the row would prove nothing, so
    // it fails here and says why.
    ASSERT_LT(screen.width(), 960) << "the screen is not narrow";
    EXPECT_TRUE(screen.contains(tip->geometry())) << "the tooltip stands off the screen: " << tip->geometry().x() << ","
                                                   << tip->geometry().y() << " " << tip->width() << "x" << tip->height();
    // A tooltip lower than its text needs at this width would hide the last lines; one pixel is
    // allowed for rounding.
    EXPECT_GE(tip->height(), tip->heightForWidth(tip->width()) - 1) << "the tooltip's last lines are cut";
    // Two line spacings separate the cases. With a spacing of 20, a wrapped text must stand taller
    // than 40 and a single line, with its margins, must stay below that.
    if (row.wraps)
        EXPECT_GT(tip->height(), 2 * tip->fontMetrics().lineSpacing()) << "the tooltip does not wrap";
    else
        EXPECT_LT(tip->height(), 2 * tip->fontMetrics().lineSpacing()) << "a short tooltip wraps";
    // toolTipOf takes the first visible tooltip it meets, so one left open could be measured in
    // place of the next row's.
    QToolTip::hideText();
    uitest::settle();
}

INSTANTIATE_TEST_SUITE_P(Views, NarrowScreenToolTips, ::testing::ValuesIn(kTipRows),
                         [](const ::testing::TestParamInfo<TipRow>& info) { return std::string(info.param.name); });

}  // namespace
