/*
 * Checks, without any network, the rules that decide which addresses may be fetched and the
 * request text written for them. publicURL takes an address as typed and either returns it as a
 * URL or throws one of two texts: incomplete for a malformed address, local for a private one.
 * publicaddress::isPublic judges literal IP addresses alone, and pageresponse::request turns an
 * accepted URL into the bytes to send.
 */
#include "web/FastWebLookup.h"
#include "web/PageResponse.h"
#include "web/PublicAddress.h"
#include "WebTestSupport.h"

namespace {

const QString incomplete = QStringLiteral("请提供完整的公网 HTTP(S) 网址。");
const QString local = QStringLiteral("不能读取内网或本机地址。");

struct AddressCase {
    const char* name;
    const char* address;
    QString expected;  // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddressCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name << ": " << c.address;
}

class PublicURL : public testing::TestWithParam<AddressCase> {};

TEST_P(PublicURL, RefusesLocalAndMalformedAddressesWithTheirText)
{
    const AddressCase& c = GetParam();
    // An accepted address throws nothing and gives an empty text, which equals the empty expected
    // value. The addresses are read as UTF-8 because zero_width_space holds the three bytes of
    // U+200B.
    EXPECT_EQ(thrownBy([&] { FastWebLookup::publicURL(QString::fromUtf8(c.address)); }), c.expected) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PublicURL,
    testing::Values(AddressCase{"ipv4_shorthand", "http://127.1/", local},
                    AddressCase{"ipv4_hex_parts", "http://0x7f.1/", local},
                    AddressCase{"ipv4_single_number", "http://2130706433/", local},
                    AddressCase{"ipv4_octal", "http://0177.0.0.1/", local},
                    AddressCase{"ipv6_loopback", "http://[::1]/", local},
                    AddressCase{"ipv4_mapped_public", "http://[::ffff:8.8.8.8]/", local},
                    AddressCase{"metadata_link_local", "http://169.254.169.254/latest", local},
                    AddressCase{"ipv6_link_local", "http://[fe80::1]/", local},
                    AddressCase{"cgnat", "http://100.64.0.1/", local},
                    AddressCase{"six_to_four", "http://[2002::1]/", local},
                    AddressCase{"documentation_v6", "http://[2001:db8::1]/", local},
                    AddressCase{"whole_192_0", "http://192.0.55.1/", local},
                    AddressCase{"private_10", "https://10.1.2.3/", local},
                    AddressCase{"private_172", "https://172.31.0.1/", local},
                    AddressCase{"benchmark_198_18", "https://198.19.0.1/", local},
                    AddressCase{"localhost_trailing_dot", "http://localhost./", local},
                    AddressCase{"dot_local", "http://a.local/", local},
                    AddressCase{"dot_lan", "http://b.lan/", local},
                    AddressCase{"home_arpa", "http://printer.home.arpa/", local},
                    AddressCase{"one_label", "http://intranet/", local},
                    AddressCase{"user_info", "https://user@example.com/", incomplete},
                    AddressCase{"ftp_scheme", "ftp://example.com/", incomplete},
                    AddressCase{"port_zero", "https://example.com:0/", incomplete},
                    AddressCase{"line_feed", "https://example.com/\na", incomplete},
                    AddressCase{"no_host", "https:///path", incomplete},
                    AddressCase{"tab", "https://example.com/\ta", incomplete},
                    AddressCase{"zero_width_space", "https://example.com/\xe2\x80\x8b", incomplete},
                    AddressCase{"underscore_host", "https://a_b.example.com/", incomplete},
                    AddressCase{"relative", "/just/a/path", incomplete},
                    AddressCase{"public_ipv4", "http://8.8.8.8/", {}},
                    AddressCase{"public_ipv6", "https://[2606:4700::1111]:8443/x", {}},
                    AddressCase{"name_trailing_dot", "https://example.com./a?b#c", {}},
                    AddressCase{"upper_case_scheme", "HTTPS://Example.COM/", {}}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(PublicAddress, ClassifiesLiteralsAndLeavesNamesOut)
{
    struct Row {
        const char* host;
        // No value means the host is a name and not a literal address, so it cannot be judged
        // before it is resolved.
        std::optional<bool> expected;
    };
    const Row rows[] = {
        {"8.8.8.8", true},          {"1.1.1.1", true},        {"0.1.2.3", false},     {"224.0.0.1", false},
        {"255.255.255.255", false}, {"100.127.255.255", false}, {"100.128.0.1", true}, {"172.15.0.1", true},
        {"172.32.0.1", true},       {"192.88.99.1", false},   {"198.51.100.7", false}, {"203.0.113.9", false},
        {"2001::1", false},         {"2001:200::1", true},    {"3fff::1", false},     {"3fff:1000::1", true},
        {"fc00::1", false},         {"ff02::1", false},       {"::", false},          {"::8.8.8.8", false},
        {"example.com", std::nullopt}, {"site.test", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(publicaddress::isPublic(QString::fromLatin1(row.host)), row.expected) << row.host;
}

TEST(PublicURL, KeepsTheAddressAsWrittenAfterTheChecks)
{
    const QUrl url = FastWebLookup::publicURL(QStringLiteral("https://example.com./a?b#c"));
    // The trailing dot and the fragment survive: the checks do not hand back a normalized address.
    EXPECT_EQ(url.host(), QStringLiteral("example.com."));
    EXPECT_EQ(url.fragment(), QStringLiteral("c"));
}

TEST(PageRequest, WritesTargetAndHostAsTheConnectionNeedsThem)
{
    struct Row {
        const char* url;
        const char* firstLine;
        const char* host;
    };
    // The fragment is dropped, an empty path becomes /, and a bare question mark and the escape
    // %20 are kept. IPv6 hosts keep their brackets, which separate the address from the port. A
    // port appears in Host when the URL spells it out, even 443 for https.
    const Row rows[] = {
        {"http://[2606:4700::1111]:8080/a?q=1#frag", "GET /a?q=1 HTTP/1.1", "Host: [2606:4700::1111]:8080"},
        {"https://[2606:4700::1111]/", "GET / HTTP/1.1", "Host: [2606:4700::1111]"},
        {"https://example.com", "GET / HTTP/1.1", "Host: example.com"},
        {"https://example.com:443/x?", "GET /x? HTTP/1.1", "Host: example.com:443"},
        {"http://example.com/a%20b", "GET /a%20b HTTP/1.1", "Host: example.com"},
    };
    for (const Row& row : rows) {
        // Splitting at the line feed leaves the carriage return on each line, so the expected
        // lines end in one.
        const QList<QByteArray> lines = pageresponse::request(QUrl(QString::fromLatin1(row.url))).split('\n');
        ASSERT_GE(lines.size(), 7) << row.url;
        EXPECT_EQ(lines[0], QByteArray(row.firstLine) + '\r') << row.url;
        EXPECT_EQ(lines[1], QByteArray(row.host) + '\r') << row.url;
    }
    // The blank line at the end closes the head; without it a server would go on waiting for more
    // headers.
    EXPECT_EQ(pageresponse::request(QUrl(QStringLiteral("http://example.com/"))),
              QByteArray("GET / HTTP/1.1\r\nHost: example.com\r\nUser-Agent: Tamsel/1.0\r\n"
                         "Accept: text/html,text/plain,application/xhtml+xml,application/json,application/xml\r\n"
                         "Accept-Encoding: identity\r\nConnection: close\r\n\r\n"));
}

}  // namespace
