#include "EngineFixture.h"

#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "tools/BrowserFrameRefresh.h"

#include <QTimer>

using namespace enginetest;

namespace {

// A workspace with one live run whose step has a browser snapshot.
class BrowserFrames : public EngineTest {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    RunContext context;
    QList<BrowserFrameRefresh::Frame> frames;

    void SetUp() override
    {
        EngineTest::SetUp();
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        Conversation chat;
        chat.id = QUuid::createUuid();
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("运行中"));
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(chat);
            history.runs.prepend(run);
        });
        context = workspace->sessions().open(chat.id, run.id, false, false);
    }
    void TearDown() override
    {
        workspace.reset();
        EngineTest::TearDown();
    }

    void step(const QString& tool)
    {
        ChatOperation operation = ChatOperation::tool(tool, QJsonObject());
        operation.visualSnapshot = OperationVisualSnapshot();
        workspace->sessions().of(context).setRunOperation(operation);
    }
    QString phases()
    {
        return pageValue(*browser, QStringLiteral("document.getElementById('tamsel-agent-cursor').dataset.phases"))
            .toString();
    }
};

TEST_F(BrowserFrames, PicturesAreBoundedAndTheCursorHidesAroundThem)
{
    server.route("/f", page("<p>frame</p>"));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/f"))), QString());
    QWebEngineView* view = enginePage(*browser).view();
    view->resize(2000, 700);
    view->show();
    pumpUntil([] { return false; }, 300);
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });

    step(QStringLiteral("read_page"));
    async::runBlocking(refresh.refresh());
    ASSERT_EQ(frames.size(), 1);
    EXPECT_LE(frames[0].frame.width(), BrowserFrameRefresh::maxWidth);
    EXPECT_FALSE(frames[0].frame.isNull());
    EXPECT_EQ(frames[0].url, server.baseUrl() + QStringLiteral("/f"));
    EXPECT_EQ(phases(), QStringLiteral("hover,suspend,resume"));
    ASSERT_TRUE(frames[0].cursor);
    EXPECT_NEAR(frames[0].cursor->value(u"x").toDouble(), 0.48, 0.01);

    step(QStringLiteral("click_page_control"));
    async::runBlocking(refresh.refresh());
    EXPECT_EQ(phases(), QStringLiteral("hover,suspend,resume,suspend,resume"));
    EXPECT_EQ(frames.size(), 2);
}

TEST_F(BrowserFrames, ATabSwitchDuringThePictureKeepsNothing)
{
    server.route("/f", page("<p>frame</p>"));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/f"))), QString());
    enginePage(*browser).view()->show();
    BrowserFrameRefresh refresh(*workspace, *browser, [this](BrowserFrameRefresh::Frame f) { frames.append(f); });
    step(QStringLiteral("click_page_control"));
    const QUuid first = *browser->selectedID();
    QTimer::singleShot(0, browser.get(), [this] { browser->addTab(); });
    async::runBlocking(refresh.refresh());
    EXPECT_TRUE(frames.isEmpty());
    browser->select(first);
    EXPECT_EQ(phases(), QStringLiteral("suspend,resume"));
}

}  // namespace
