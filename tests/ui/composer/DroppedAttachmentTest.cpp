#include "../UiTestSupport.h"

#include "store/ComposerContext.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerEditor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
    QString (*url)(const QString& path);
    QByteArray bytes;
    bool attached;
};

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

class DroppedAttachmentTest : public ::testing::TestWithParam<DropCase> {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        Conversation chat = uitest::conversation(QStringLiteral("附件"));
        History history = History::fallback();
        history.conversations = {chat};
        history.selected = chat.id;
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
        view.reset();
        uitest::settle();
        async::runBlocking(workspace->persist());
    }

    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

// A file dropped on the window's composer: an empty file is an empty
// attachment, and a URL whose host is "localhost" names a local file.
TEST_P(DroppedAttachmentTest, ReachesTheDraftThroughTheWindowsComposer)
{
    const DropCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/笔记 一.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(row.bytes);
    out.close();

    auto* editor = view->findChild<ComposerEditor*>();
    ASSERT_NE(editor, nullptr);
    QMimeData data;
    data.setUrls({QUrl(row.url(path), QUrl::StrictMode)});
    ASSERT_TRUE(data.urls().first().isValid());
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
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
    ASSERT_TRUE(attached.first().text());
    EXPECT_EQ(*attached.first().text(), QString::fromUtf8(row.bytes));
    EXPECT_FALSE(workspace->notice().has_value());
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedAttachmentTest, ::testing::ValuesIn(dropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
