/*
 * Sends request bodies from a client program through a running host to a fake Chrome and checks
 * which ones arrive. A table row pairs a body with the refusal expected for it, or with none when
 * Chrome must get the same bytes. After either outcome one more request goes through the same
 * host, so a refusal that passed something on to Chrome or stopped the host fails the test.
 */
#include "HostTestSupport.h"

#include <string>

namespace chromehost::test {
namespace {

constexpr char kNotJson[] = "请求不是有效的 JSON 对象，连接程序没有转给 Chrome。";
constexpr char kTooLarge[] = "请求超过 Chrome 的 1 MB 消息上限，连接程序没有转给 Chrome。";

// The outer object is a level too: nested(99) is 100 levels deep and must pass, nested(101) is 102
// deep and must be refused.
std::string nested(int depth)
{
    return "{\"id\":\"D1\",\"t\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// A request body sent through the client program; the host passes it to Chrome, or answers it
// itself with a refusal that Chrome never sees.
struct BodyRow {
    const char* name;
    std::string body;
    const char* refusal; // nullptr: Chrome gets the body unchanged
    // The id expected in the refusal, written as it stood in the request. It stays empty for
    // bodies that are not valid JSON, even where they hold an id such as C1.
    const char* id = "";
};

void PrintTo(const BodyRow& row, std::ostream* out)
{
    *out << row.name;
}

class RequestBodies : public HostTest, public ::testing::WithParamInterface<BodyRow> {};

TEST_P(RequestBodies, ReachChromeOnlyWhenChromeTakesThem)
{
    const BodyRow& row = GetParam();
    auto chrome = startHost();
    // The client runs beside the test: when a body is accepted, the test itself has to answer as
    // Chrome before client.get() can return.
    auto client = startClient(frame(row.body));
    if (row.refusal == nullptr) {
        EXPECT_EQ(chrome->readFrame(), row.body);
        ASSERT_TRUE(chrome->answer(replyBody("D1", "ok")));
        const ClientRun run = client.get();
        EXPECT_EQ(exitCode(run.status), 0);
        EXPECT_EQ(onlyFrameBody(run.output), replyBody("D1", "ok"));
    } else {
        const ClientRun run = client.get();
        EXPECT_EQ(exitCode(run.status), 0);
        EXPECT_EQ(onlyFrameBody(run.output),
                  "{\"id\":\"" + std::string(row.id) + "\",\"error\":\"" + std::string(row.refusal) + "\"}");
    }
    // The host goes on: the next request is the first thing Chrome reads after the refused one.
    expectServed(*chrome, "NEXT");
    chrome->closePort();
    expectEnded(*chrome, 0);
}

// The size limit is tried from both sides: kMaxToChrome passes, kMaxToChrome + 1 is refused with
// C9 still named in the reply. IdWithEscapes is valid JSON, yet its id counts as missing, though
// the reply repeats it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodies,
    ::testing::Values(
        BodyRow{"Plain", requestBody("D1"), nullptr},
        BodyRow{"EscapesAndHan", "{\"id\":\"D1\",\"t\":\"\\u4e2d\\ud83d\\ude00\\\"\\n 中文 😀\",\"n\":-1.5e+3}", nullptr},
        BodyRow{"DeepestNesting", nested(99), nullptr},
        BodyRow{"LargestForChrome", requestBody("D1", kMaxToChrome), nullptr},
        BodyRow{"NotJson", "hello", kNotJson},
        BodyRow{"CutObject", "{\"id\":\"C1\",\"op\":\"tabs\"", kNotJson},
        BodyRow{"TopLevelArray", "[\"C1\"]", kNotJson},
        BodyRow{"TopLevelString", "\"C1\"", kNotJson},
        BodyRow{"TrailingText", "{\"id\":\"C1\"} x", kNotJson},
        BodyRow{"TwoObjects", "{\"id\":\"C1\"}{}", kNotJson},
        BodyRow{"ControlCharacterInString", std::string("{\"id\":\"C1\",\"t\":\"a\x01\"}"), kNotJson},
        BodyRow{"InvalidUtf8", "{\"id\":\"C1\",\"t\":\"\xff\"}", kNotJson},
        BodyRow{"EncodedSurrogate", "{\"id\":\"C1\",\"t\":\"\xed\xa0\x80\"}", kNotJson},
        BodyRow{"OverlongUtf8", "{\"id\":\"C1\",\"t\":\"\xc0\xaf\"}", kNotJson},
        BodyRow{"LoneSurrogateEscape", "{\"id\":\"C1\",\"t\":\"\\ud800x\"}", kNotJson},
        BodyRow{"LoneLowSurrogateEscape", "{\"id\":\"C1\",\"t\":\"\\udc00\"}", kNotJson},
        BodyRow{"LowSurrogateEscapeFirst", "{\"id\":\"C1\",\"t\":\"\\udc00\\ud800\"}", kNotJson},
        BodyRow{"LeadingZero", "{\"id\":\"C1\",\"n\":01}", kNotJson},
        BodyRow{"SingleQuotes", "{'id':'C1'}", kNotJson},
        BodyRow{"TooDeep", nested(101), kNotJson},
        BodyRow{"WithoutId", "{\"op\":\"tabs\"}", "请求缺少编号，连接程序没有转给 Chrome。"},
        BodyRow{"IdWithEscapes", "{\"id\":\"A\\u0042\"}", "请求缺少编号，连接程序没有转给 Chrome。", "A\\u0042"},
        BodyRow{"OverChromeLimit", requestBody("C9", kMaxToChrome + 1), kTooLarge, "C9"},
        BodyRow{"LargestFrameOverChromeLimit", requestBody("C9", kMaxBody), kTooLarge, "C9"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace chromehost::test
