// The page digest of a 1.5 MB HTML page and the reader of a 1.5 MB search
// results page, in milliseconds per run.
#include "web/FastWebLookup.h"
#include "web/PageResponse.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kSize = 1'500'000;

QByteArray largePage()
{
    QByteArray html = "<html><head><title>一个很长的页面</title><style>p { color: red; }</style></head><body>";
    int i = 0;
    while (html.size() < kSize - 200) {
        html += "<div class=\"section\"><h2>第 " + QByteArray::number(i) + " 节</h2><p>Lorem ipsum dolor sit amet, 中文内容 "
                "consectetur adipiscing elit.</p><script>var n" + QByteArray::number(i) + " = 1;</script></div>\n";
        ++i;
    }
    return html + "</body></html>";
}

QByteArray largeResults()
{
    QByteArray html = "<html><body><div id=\"links\">";
    int i = 0;
    while (html.size() < kSize - 200) {
        html += "<div class=\"result results_links\"><h2><a class=\"result__a\" href=\"//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample"
                + QByteArray::number(i) + ".com%2F\">结果 " + QByteArray::number(i) +
                "</a></h2><a class=\"result__snippet\">一段摘要 snippet text for the result</a></div>\n";
        ++i;
    }
    return html + "</div></body></html>";
}

void PageDigest(benchmark::State& state)
{
    const QByteArray page = largePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(pageresponse::summary(page));
}
BENCHMARK(PageDigest)->Unit(benchmark::kMillisecond);

void ResultsPage(benchmark::State& state)
{
    const QByteArray page = largeResults();
    for (auto _ : state)
        benchmark::DoNotOptimize(FastWebLookup::searchResults(page));
}
BENCHMARK(ResultsPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
