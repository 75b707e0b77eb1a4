/*
 * Runs the quick question and pelican scenarios on a shown desktop view against the fake server,
 * then checks the report entry and the files left in the output folder. Each of these tests first
 * routes a scripted reply, then calls run, which drives runScenario to its end and hands back the
 * entry filed under that name. The fixture has its own SetUp and TearDown because the turn stack,
 * window and view must be built and released in a fixed order around the workspace. The last test
 * calls the page detectors directly, without a window.
 */
#include "SmokeFixture.h"

#include "smoke/SmokeReport.h"
#include "smoke/SmokeScenarios.h"

#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "agent/AgentRuntime.h"
#include "../ui/TestTurnStack.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/app/TamselApp.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LiveStudioSmoke;

namespace {

// An animated page of a few kilobytes.
QString animatedPage()
{
    // The SVG tag is in capitals, so finding the drawing depends on a match that ignores case. The
    // keyframes rule is what makes the page count as animated.
    QString html = QStringLiteral("<!doctype html><html><head><style>@keyframes pedal { from { transform: rotate(0deg); } "
                                  "to { transform: rotate(360deg); } } .wheel { animation: pedal 1s linear infinite; }"
                                  "</style></head><body><SVG viewBox=\"0 0 400 300\" width=\"400\" height=\"300\">\n");
    for (int i = 0; i < 24; ++i)
        html += QStringLiteral("<circle class=\"wheel\" cx=\"%1\" cy=\"220\" r=\"40\" fill=\"none\" stroke=\"#333\"/>\n")
                    .arg(80 + i * 10);
    html += QStringLiteral("<path d=\"M120 120 Q200 40 280 120\" fill=\"#f5d0a0\"/></SVG></body></html>\n");
    return html;
}

// A streamed answer in count pieces, the first after firstMs and the others gapMs apart.
FakeResponse streamedAnswer(const QString& text, int count, int firstMs, int gapMs)
{
    QList<FakeResponse::Piece> pieces;
    // Rounding up makes count an upper limit: 100 characters in 40 pieces gives a size of 3 and so
    // 34 pieces. Without it a text shorter than count would get size 0 and the loop would never
    // advance.
    const qsizetype size = (text.size() + count - 1) / count;
    for (qsizetype at = 0; at < text.size(); at += size)
        for (FakeResponse::Piece piece :
             FakeResponse::sseEvents({smoketest::chunk({{"content", text.mid(at, size)}})}, false))
            pieces.append({piece.bytes, at == 0 ? firstMs : gapMs});
    pieces.append(FakeResponse::sseEvents({smoketest::chunk({}, "stop")}, true));
    return FakeResponse::eventStream(pieces);
}

}  // namespace

// The scenarios on the real main window at the smoke run's size, with the
// window's own turn road.
class SmokeScenarioFixture : public smoketest::SmokeFixture {
public:
    QTemporaryDir output;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<uitest::TestTurnStack> stack;
    // Not owned here: the view gets window as its parent and is destroyed with it.
    DesktopView* view = nullptr;
    QJsonObject report;
    // Holds plain pointers to the window, the view, the report and the stack's turn lifecycle, so
    // it must be released before them.
    std::unique_ptr<ScenarioContext> context;

    // Does not call the base SetUp, because the stack has to be built between makeWorkspace and
    // loadWorkspace. The base members runtime and turns therefore stay null, and turns run through
    // the stack instead.
    void SetUp() override
    {
        TamselApp::applyAppFont();
        // As in a smoke run, full access saves delivered pages among the run's projects.
        makeWorkspace(QDir(output.path()).filePath(QStringLiteral("projects")));
        window = std::make_unique<QWidget>();
        window->setFixedSize(1280, 800);
        stack = std::make_unique<uitest::TestTurnStack>(*workspace, home.defaults(), window.get());
        loadWorkspace();
        settings = std::make_unique<InterfaceSettings>(home.defaults());
        view = new DesktopView(*workspace, *settings, stack->services(), window.get());
        view->setGeometry(0, 0, 1280, 800);
        window->show();
        // The masking function is given the same key that loadWorkspace saves with the connection.
        // The output path is made absolute.
        context = std::make_unique<ScenarioContext>(ScenarioContext{
            *workspace, QDir(output.path()).absolutePath(), window.get(), view,
            [](const QString& text) { return clean(text, QStringLiteral("sk-smoke-test-key")); }, &report,
            &stack->stack().turns()});
    }

    void TearDown() override
    {
        // Sessions must wind down while the stack that runs their turns still exists. The base
        // TearDown repeats these steps later and then normally finds the router empty.
        for (ConversationSession* session : workspace->sessions().router().live())
            if (session->active)
                session->active->cancel();
        pumpWhile([&] { return !workspace->sessions().router().isEmpty(); });
        // These commands belong to the stack's runtime; the base TearDown stops only those of its
        // own runtime, which is null here.
        async::runBlocking(stack->stack().runtime().backgroundCommands().stopAll(std::nullopt));
        // The order follows who uses whom: the context points into the window and the stack, and
        // the view in the window uses the stack's services. The base TearDown comes last because
        // it still needs the workspace.
        context.reset();
        window.reset();
        stack.reset();
        SmokeFixture::TearDown();
    }

    QJsonObject run(const QString& name, const ScenarioBody& body)
    {
        QJsonObject scenarios;
        bool allPassed = true;
        // drive stores its result in a std::optional, which cannot hold void, so the task is
        // wrapped in one that returns true.
        auto finished = drive([](QCoro::Task<> task) -> QCoro::Task<bool> {
            co_await std::move(task);
            co_return true;
        }(runScenario(*context, name, body, scenarios, allPassed)));
        EXPECT_TRUE(finished.done);
        // If nothing was filed under the name, this gives an empty object, and the callers' checks
        // on its values then fail.
        return scenarios.value(name).toObject();
    }
};

using SmokeQuickQuestion = SmokeScenarioFixture;

TEST_F(SmokeQuickQuestion, APlainAnswerPassesAndIsMasked)
{
    server.route("/v1/chat/completions",
                 smoketest::answer(QStringLiteral("422 语义错误，400 语法错误。密钥 sk-smoke-test-key 不外泄。")));
    const QJsonObject entry = run(quickQuestionName, quickQuestionScenario);
    EXPECT_EQ(entry.value(u"passed"), QJsonValue(true)) << QJsonDocument(entry).toJson().toStdString();
    EXPECT_FALSE(entry.contains(u"error"));
    EXPECT_EQ(entry.value(u"reply").toString(), QStringLiteral("422 语义错误，400 语法错误。密钥 [已隐藏] 不外泄。"));
    EXPECT_EQ(entry.value(u"opsCount"), QJsonValue(0));
    EXPECT_TRUE(entry.value(u"totalMs").isDouble());
    // Exactly passed, reply, opsCount and totalMs; a new field in the entry has to be added here
    // as well.
    EXPECT_EQ(entry.size(), 4);
    const QImage shot(QDir(output.path()).filePath(QStringLiteral("03_quick_qa.png")));
    // Twice the window's 1280 by 800 in each direction, so the screenshot is rendered at a scale
    // of 2.
    EXPECT_EQ(shot.size(), QSize(2560, 1600));
}

// A run that fails does not pass; the screenshot is still taken and the
// turn's values stay in the entry.
TEST_F(SmokeQuickQuestion, AFailedRunFailsTheQuestion)
{
    server.route("/v1/chat/completions",
                 FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "model not found"}}}}, 400));
    const QJsonObject entry = run(quickQuestionName, quickQuestionScenario);
    EXPECT_EQ(entry.value(u"passed"), QJsonValue(false));
    // The entry carries the scenario's own verdict, not the provider's "model not found".
    EXPECT_EQ(entry.value(u"error").toString(), QStringLiteral("简短问答未通过。"));
    EXPECT_EQ(entry.value(u"opsCount"), QJsonValue(0)) << QJsonDocument(entry).toJson().toStdString();
    EXPECT_TRUE(entry.contains(u"totalMs"));
    EXPECT_TRUE(entry.contains(u"reply"));
    EXPECT_TRUE(QFile::exists(QDir(output.path()).filePath(QStringLiteral("03_quick_qa.png"))));
}

using SmokePelican = SmokeScenarioFixture;

// The page streams in about 40 pieces over 3 seconds: the code preview shows
// in time, the streaming screenshot is taken beside the open right pane, and
// the delivered page is copied with its drawing and animation found. The
// verdict then rests on a web view in the preview screenshot: the right
// pane's live preview of the page.
TEST_F(SmokePelican, AStreamedAnimatedPageIsCheckedAndCopied)
{
    // The word after html on the fence line names the file, which is why the delivered page is
    // looked up below as projects/pelican.html. With at most 40 pieces, the text takes up to 300 +
    // 39 * 75 = 3225 ms to arrive.
    server.route("/v1/chat/completions",
                 streamedAnswer(QStringLiteral("鹈鹕动画如下：\n\n```html pelican.html\n") + animatedPage()
                                    + QStringLiteral("```\n"),
                                40, 300, 75));
    const QJsonObject entry = run(pelicanName, pelicanScenario);
    const QDir folder(output.path());
    const std::string shown = QJsonDocument(entry).toJson().toStdString();
    EXPECT_TRUE(entry.value(u"firstCodePreviewMs").isDouble()) << shown;
    EXPECT_LT(entry.value(u"firstCodePreviewMs").toInteger(), 12000);
    EXPECT_EQ(entry.value(u"hasSVG"), QJsonValue(true));
    EXPECT_EQ(entry.value(u"hasAnimation"), QJsonValue(true));
    EXPECT_TRUE(entry.value(u"totalMs").isDouble());
    QFile copy(folder.filePath(QStringLiteral("pelican_generated.html")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QFile delivered(folder.filePath(QStringLiteral("projects/pelican.html")));
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), delivered.readAll()) << "a copy byte for byte of the delivered page";
    // Counts the bytes of the file on disk, not the characters of the reply.
    EXPECT_EQ(entry.value(u"savedFileBytes").toInteger(), copy.size());
    const QImage streaming(folder.filePath(QStringLiteral("01a_pelican_streaming.png")));
    EXPECT_EQ(streaming.size(), QSize(2560, 1600)) << "taken while the page streamed beside the open pane";
    const QImage preview(folder.filePath(QStringLiteral("01b_pelican_preview.png")));
    EXPECT_EQ(preview.size(), QSize(2560, 1600));
    // Either verdict is accepted, but a failure must carry exactly this message. A missing receipt
    // or an unexpected error would bring another text and fail the test.
    if (!entry.value(u"passed").toBool())
        EXPECT_EQ(entry.value(u"error").toString(), QStringLiteral("生成、流式截图或动画预览未通过。")) << shown;
}

// A turn that answers without delivering a page fails on the receipt, with
// the start values left as they were.
TEST_F(SmokePelican, NoDeliveredPageFailsOnTheReceipt)
{
    // The reply has no fenced page, so there is nothing to save or copy.
    server.route("/v1/chat/completions", smoketest::answer(QStringLiteral("我画不了。")));
    const QJsonObject entry = run(pelicanName, pelicanScenario);
    EXPECT_EQ(entry.value(u"error").toString(), QStringLiteral("本轮缺少 HTML 落盘回执。"));
    EXPECT_EQ(entry.value(u"passed"), QJsonValue(false));
    EXPECT_TRUE(entry.value(u"firstCodePreviewMs").isNull());
    EXPECT_EQ(entry.value(u"savedFileBytes"), QJsonValue(0));
    EXPECT_EQ(entry.value(u"hasSVG"), QJsonValue(false));
    EXPECT_EQ(entry.value(u"hasAnimation"), QJsonValue(false));
    EXPECT_TRUE(entry.contains(u"inspectorItemCount"));
    EXPECT_FALSE(QFile::exists(QDir(output.path()).filePath(QStringLiteral("pelican_generated.html"))));
}

TEST(SmokePelicanPage, DrawingAndAnimationAreFoundAsWritten)
{
    // Tags must match as whole names, so svgx and animated do not count, while case is ignored. An
    // animation property without a keyframes rule is not enough. Script calls count even with
    // spaces or a tab before the bracket.
    const struct {
        const char* page;
        bool svg;
        bool animates;
    } rows[] = {
        {"<SVG viewBox='0 0 1 1'>", true, false},
        {"<svgx></svgx>", false, false},
        {"<svg><animateTransform attributeName='transform'/>", true, true},
        {"<svg><animateMotion dur='2s'/>", true, true},
        {"<svg><animate attributeName='x'/>", true, true},
        {".w { animation: spin 1s infinite; }", false, false},
        {"@KEYFRAMES spin { }", false, true},
        {"requestAnimationFrame  (tick)", false, true},
        {"el.animate ([{opacity: 0}])", false, true},
        {"setInterval\t(step, 16)", false, true},
        {"<animated>", false, false},
    };
    for (const auto& row : rows) {
        const QString page = QString::fromUtf8(row.page);
        EXPECT_EQ(pageDrawsSVG(page), row.svg) << row.page;
        EXPECT_EQ(pageAnimates(page), row.animates) << row.page;
    }
}
