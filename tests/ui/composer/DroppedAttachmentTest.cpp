/*
 * Drops files on the composer inside a shown window and checks what reaches the workspace: an
 * attachment, nothing, or a notice that gives the reason. Two tables of cases drive two suites
 * that share one templated fixture, which seeds a history, opens the workspace, shows the window
 * and sends made-up drag events. The functions in the tables run inside the tests, because the
 * temporary folder's path is unknown when the tables are built. An accepted file is attached
 * through the event loop, so those cases poll the workspace instead of reading it straight after
 * the drop.
 */
#include "../UiTestSupport.h"

#include "store/ComposerContext.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerEditor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests done before it looks at the clock, so a condition that already holds returns true without
// handling any event. Otherwise it keeps the event loop turning on this thread, in slices of at
// most 20 ms, until done holds or ms has passed.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct DropCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing and take the path
    // as their argument.
    QString (*url)(const QString& path);
    QByteArray bytes;
    // False means the drop is still offered and accepted but leaves no attachment behind.
    bool attached;
};

// GoogleTest finds this by argument type and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const DropCase& row, std::ostream* out)
{
    *out << row.name;
}

const DropCase dropCases[] = {
    {"plain_url_of_an_empty_file", [](const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }, {}, true},
    {"localhost_url", [](const QString& path) { return QStringLiteral("file://localhost") + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded); },
     "内容", true},
    {"localhost_url_of_an_empty_file",
     [](const QString& path) { return QStringLiteral("file://localhost") + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded); }, {}, true},
    {"other_host_is_ignored",
     [](const QString& path) { return QStringLiteral("file://elsewhere") + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded); }, "x", false},
};

// Templated on the row type so that both suites share one window setup while GetParam() keeps its
// own type in each.
template <typename Row>
class ComposerDropFixture : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        Conversation chat = uitest::conversation(QStringLiteral("附件"));
        History history = History::fallback();
        history.conversations = {chat};
        history.selected = chat.id;
        // The seeded history must be on disk before home.open() is called, so that the window
        // comes up with this chat selected.
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1100, 760);
        view->show();
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // The window holds references to the workspace and the settings, so it goes first; the
        // workspace is persisted once nothing on screen uses it.
        view.reset();
        uitest::settle();
        async::runBlocking(workspace->persist());
    }

    // Drops data on the window's composer; whether the drop was offered.
    bool drop(const QMimeData& data)
    {
        auto* editor = view->findChild<ComposerEditor*>();
        if (!editor)
            return false;
        const QPoint at(20, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Drag events go to the viewport, which is where a scroll area receives them. sendEvent
        // delivers at once, so both events may point at the caller's data without owning it.
        QApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &dropped);
        // Only the answer to the enter event is reported. The drop is sent either way, and a true
        // result says nothing about whether a file was attached.
        return enter.isAccepted();
    }

    uitest::WorkspaceHome home;
    // Members are destroyed from the bottom up, so the view goes before the settings and the
    // workspace it refers to.
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

using DroppedAttachmentTest = ComposerDropFixture<DropCase>;

// A file dropped on the window's composer: an empty file is an empty
// attachment, and a URL whose host is "localhost" names a local file.
TEST_P(DroppedAttachmentTest, ReachesTheDraftThroughTheWindowsComposer)
{
    const DropCase& row = GetParam();
    QTemporaryDir folder;
    // The space and the Chinese characters in the name force percent-encoding in the URL, so a
    // path that is not decoded again would miss the file.
    const QString path = folder.path() + QStringLiteral("/笔记 一.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(row.bytes);
    out.close();

    QMimeData data;
    data.setUrls({QUrl(row.url(path), QUrl::StrictMode)});
    ASSERT_TRUE(data.urls().first().isValid());
    EXPECT_TRUE(drop(data));
    // A notice ends the wait too, so a failed attachment shows its message in the size check below
    // instead of running into the time limit. The ignored host has nothing to wait for here.
    if (row.attached)
        ASSERT_TRUE(waitFor([&] { return !workspace->composer().attachments().isEmpty() || workspace->notice(); }));
    ASSERT_TRUE(waitFor([&] { return workspace->composer().attachmentLoads().empty(); }));
    uitest::settle();

    const QList<Attachment> attached = workspace->composer().attachments();
    if (!row.attached) {
        EXPECT_TRUE(attached.isEmpty());
        return;
    }
    ASSERT_EQ(attached.size(), 1) << workspace->notice().value_or(QString()).toStdString();
    EXPECT_EQ(attached.first().url, QUrl::fromLocalFile(path));
    // An empty file must give a text that is present and empty, not a missing one, so presence is
    // checked before the value is read.
    ASSERT_TRUE(attached.first().text());
    EXPECT_EQ(*attached.first().text(), QString::fromUtf8(row.bytes));
    EXPECT_FALSE(workspace->notice().has_value());
}

// The row name becomes part of the test name, where GoogleTest allows only ASCII letters, digits
// and underscores, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Drops, DroppedAttachmentTest, ::testing::ValuesIn(dropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    // Makes the item in folder; returns its path.
    QString (*make)(const QString& folder);
    QString says;
};

void PrintTo(const RefusedCase& row, std::ostream* out)
{
    *out << row.name;
}

const RefusedCase refusedCases[] = {
    {"fifo",
     [](const QString& folder) {
         // Opening a pipe for reading normally blocks until a writer appears, and none ever does
         // here, so the refusal must come without waiting on the content.
         const QString path = folder + QStringLiteral("/管道.txt");
         ::mkfifo(QFile::encodeName(path).constData(), 0600);
         return path;
     },
     QStringLiteral("「管道.txt」不是普通文件（如管道或设备），无法添加为附件。")},
    {"file_with_a_path_past_the_systems_limit",
     [](const QString& folder) {
         // Made a level at a time, as no call takes the whole path.
         int at = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
         QString path = folder;
         // One name of 200 bytes is within the usual limit of 255, but 24 levels with their
         // slashes add 24 × 201 = 4824 bytes, more than the 4096 Linux allows for a whole path.
         const QByteArray level(200, 'd');
         for (int i = 0; i < 24; ++i) {
             ::mkdirat(at, level.constData(), 0700);
             const int next = ::openat(at, level.constData(), O_RDONLY | O_DIRECTORY);
             ::close(at);
             // The child is opened relative to its parent before the parent is closed, so one
             // descriptor is carried down the tree and closed after the file is made.
             at = next;
             path += u'/' + QString::fromLatin1(level);
         }
         ::close(::openat(at, "深处.txt", O_WRONLY | O_CREAT, 0600));
         ::close(at);
         return path + QStringLiteral("/深处.txt");
     },
     QStringLiteral("「深处.txt」的路径过长，无法添加为附件。")},
};

using RefusedDropTest = ComposerDropFixture<RefusedCase>;

// A file that cannot be attached is named with the reason, not passed over in silence.
TEST_P(RefusedDropTest, SaysWhyTheFileIsNotAttached)
{
    const RefusedCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = row.make(folder.path());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(drop(data));
    uitest::settle();
    EXPECT_TRUE(workspace->composer().attachments().isEmpty());
    // The notice is optional, and an unset one compares unequal to the text, so silence fails here
    // as well as wrong wording.
    EXPECT_EQ(workspace->notice(), row.says);
    // The deep folders are removed by a program that walks them a level at a time.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder.path()});
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedDropTest, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
