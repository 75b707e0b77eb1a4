// Reading and listing the controls of a page of 20,000 elements in the
// in-app browser, in milliseconds per run (the page scripts and the checks
// around them; the page is loaded once).
#include "base/Async.h"
#include "ui/browser/modules/BrowserProfile.h"
#include "ui/browser/modules/WebEngineBrowserPage.h"
#include "web/Browser.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

namespace {

// Counts only the repeated elements. Each block in largePage holds four (div, p, b and a), so the
// loop writes 5,000 blocks, with one link in each.
constexpr int kNodes = 20'000;

QByteArray largePage()
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>两万个节点</title></head><body>";
    for (int i = 0; i < kNodes / 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<div><p>第 " + n + " 段 <b>粗体</b></p><a href=\"/l" + n + "\">链接 " + n + "</a></div>\n";
    }
    return html + "</body></html>";
}

// The page on disk and the browser showing it. The members are destroyed in reverse order, so
// folder has to stay first: the file then outlasts the browser.
struct Fixture {
    QTemporaryDir folder;
    QUrl page;
    std::unique_ptr<Browser> browser;

    Fixture()
    {
        QFile file(folder.filePath(QStringLiteral("large.html")));
        file.open(QIODevice::WriteOnly);
        file.write(largePage());
        file.close();
        page = QUrl::fromLocalFile(file.fileName());
        browser = std::make_unique<Browser>(
            [] { return std::make_unique<WebEngineBrowserPage>(browserprofile::shared()); });
        // Blocks until the open has finished, which keeps the loading out of the measured loops.
        async::runBlocking(browser->open(page, true));
    }
};

// Built on the first call and shared by both benchmarks. That call needs the application to exist
// already, so it is made from inside a benchmark and not at static initialization.
Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void BM_ReadPage(benchmark::State& state)
{
    Fixture& f = fixture();
    // Timing starts with this loop, so building the fixture above is not counted.
    for (auto _ : state)
        benchmark::DoNotOptimize(async::runBlocking(f.browser->read(f.page)));
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond);

void BM_InspectPageControls(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(async::runBlocking(f.browser->pageControls(f.page)));
}
BENCHMARK(BM_InspectPageControls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root with its sandbox on. A value already set in the
    // environment is kept.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
