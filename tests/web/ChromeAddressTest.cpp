/*
 * Checks how addresses meant for the user's Chrome are classed as local or public, and how they
 * are written before opening. Before opening, `local` judges the address and what its name
 * resolves to; after loading, `reachedLocal` judges the addresses the browser really connected to.
 * Both ask a TestFetchNetwork, whose `names` table answers lookups and whose `own` list holds this
 * machine's addresses, so the results don't depend on a real network. What can't be resolved gets
 * the cautious answer in both.
 */
#include "TestFetchNetwork.h"
#include "base/Async.h"
#include "web/ChromeAddress.h"

#include <gtest/gtest.h>

namespace {

// An address as the model gives it to chrome_navigate, and whether opening it
// in the user's browser may reach this machine or a private network.
struct OpenRow {
    // Becomes the end of the generated test name, so it must be unique and use only letters,
    // digits and underscores.
    const char* name;
    const char* address;
    bool local;
};

void PrintTo(const OpenRow& row, std::ostream* out)
{
    *out << row.name << ": " << row.address;
}

class ChromeOpen : public testing::TestWithParam<OpenRow> {};

TEST_P(ChromeOpen, IsLocalByThePageFetchRules)
{
    TestFetchNetwork network;
    // Names are looked up in their full form with a closing dot, while literal addresses stand as
    // they are. A name missing from the table doesn't resolve, which differs from
    // empty.example.com, which resolves to no address.
    network.names = {
        {QStringLiteral("example.com."), {QStringLiteral("93.184.216.34")}},
        {QStringLiteral("rebind.example.com."), {QStringLiteral("93.184.216.34"), QStringLiteral("127.0.0.1")}},
        {QStringLiteral("127.0.0.1.nip.example."), {QStringLiteral("127.0.0.1")}},
        {QStringLiteral("router.example.com."), {QStringLiteral("192.168.1.1")}},
        {QStringLiteral("self.example.com."), {QStringLiteral("203.0.114.9")}},
        {QStringLiteral("empty.example.com."), {}},
        {QStringLiteral("93.184.216.34"), {QStringLiteral("93.184.216.34")}},
        {QStringLiteral("203.0.114.9"), {QStringLiteral("203.0.114.9")}},
        {QStringLiteral("2606:4700::1111"), {QStringLiteral("2606:4700::1111")}},
    };
    // A public address by its range; only this list makes it local, both as a literal and through
    // self.example.com.
    network.own = {QStringLiteral("203.0.114.9")};
    EXPECT_EQ(async::runBlocking(chromeaddress::local(QString::fromUtf8(GetParam().address), network)), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ChromeOpen,
    testing::Values(OpenRow{"loopback", "http://127.0.0.1:8080/", true},
                    OpenRow{"loopback_anywhere_in_127", "http://127.8.9.10/", true},
                    OpenRow{"bare_loopback_with_port", "127.0.0.1:5000/admin", true},
                    OpenRow{"loopback_shorthand", "http://127.1/", true},
                    OpenRow{"loopback_hex", "http://0x7f.0.0.1/", true},
                    OpenRow{"loopback_one_number", "http://2130706433/", true},
                    OpenRow{"ipv6_loopback", "http://[::1]:3000/", true},
                    OpenRow{"bare_ipv6_loopback", "[::1]:3000", true},
                    OpenRow{"ipv4_mapped_loopback", "http://[::ffff:127.0.0.1]/", true},
                    OpenRow{"private_10", "https://10.1.2.3/", true},
                    OpenRow{"private_172_16", "https://172.16.0.1/", true},
                    OpenRow{"private_172_31", "https://172.31.255.255/", true},
                    OpenRow{"private_192_168", "192.168.1.1", true},
                    OpenRow{"link_local_metadata", "http://169.254.169.254/latest/meta-data/", true},
                    OpenRow{"unique_local_fc", "http://[fc00::1]/", true},
                    OpenRow{"unique_local_fd", "http://[fd12:3456::1]/", true},
                    OpenRow{"ipv6_link_local", "http://[fe80::1]/", true},
                    OpenRow{"localhost", "http://localhost:8080/", true},
                    OpenRow{"bare_localhost", "localhost:8080", true},
                    OpenRow{"localhost_capitals_and_dot", "http://LOCALHOST./", true},
                    OpenRow{"under_localhost", "http://app.localhost/", true},
                    OpenRow{"dot_local", "http://printer.local/", true},
                    OpenRow{"one_label", "http://intranet/", true},
                    OpenRow{"user_info_before_loopback", "http://user@127.0.0.1/", true},
                    OpenRow{"backslash_trick", "http://127.0.0.1\\@example.com/", true},
                    OpenRow{"name_resolving_to_loopback", "https://127.0.0.1.nip.example/", true},
                    OpenRow{"name_resolving_to_router", "router.example.com", true},
                    OpenRow{"one_of_the_addresses_loopback", "https://rebind.example.com/", true},
                    OpenRow{"this_machines_public_address", "http://self.example.com/", true},
                    OpenRow{"this_machines_public_literal", "http://203.0.114.9/", true},
                    OpenRow{"public_172_32", "https://172.32.0.1/", false},
                    OpenRow{"public_name", "https://example.com/path?q=1", false},
                    OpenRow{"bare_public_name", "example.com", false},
                    OpenRow{"public_literal", "http://93.184.216.34/", false},
                    OpenRow{"public_ipv6", "https://[2606:4700::1111]/", false},
                    OpenRow{"name_that_does_not_resolve", "https://nowhere.example.org/", true},
                    OpenRow{"name_resolving_to_no_address", "https://empty.example.com/", true}),
    [](const testing::TestParamInfo<OpenRow>& info) { return std::string(info.param.name); });

// `opened` only completes an address and doesn't judge it: javascript:alert(1) comes back
// unchanged, and so do the capitals of an address that already has a scheme.
TEST(ChromeOpenedAddress, IsWrittenAsTheExtensionOpensIt)
{
    // Loopback hosts without a scheme get http and others https, even the private 10.0.0.1. By URL
    // syntax alone, localhost:8080 would have the scheme "localhost", so a host with a port has to
    // be recognised first.
    const struct {
        const char* given;
        const char* opened;
    } rows[] = {
        {" example.com/a ", "https://example.com/a"},
        {"localhost:8080", "http://localhost:8080"},
        {"127.0.0.1:5000/x", "http://127.0.0.1:5000/x"},
        {"[::1]:3000", "http://[::1]:3000"},
        {"10.0.0.1", "https://10.0.0.1"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"javascript:alert(1)", "javascript:alert(1)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(chromeaddress::opened(QString::fromUtf8(row.given)), QString::fromUtf8(row.opened)) << row.given;
}

// The network addresses the browser connected to for a page, with the hosts of the desktop's proxies, and
// whether the page is on this machine or a private network.
TEST(ChromeReachedAddress, IsLocalByWhereTheBrowserConnectedUnlessThatIsTheProxy)
{
    TestFetchNetwork network;
    // The proxy's name is resolved through the same table, so a connection can be matched to it by
    // address. localhost has an IPv4 and an IPv6 address.
    network.names = {{QStringLiteral("localhost."), {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}},
                     {QStringLiteral("proxy.lan."), {QStringLiteral("192.168.1.50")}}};
    network.own = {QStringLiteral("203.0.114.9")};
    const struct {
        const char* name;
        // The addresses connected to; a single local one among them makes the page local unless it
        // belongs to a proxy.
        QStringList ips;
        QStringList proxies;
        bool local;
    } rows[] = {
        {"public", {QStringLiteral("93.184.216.34")}, {}, false},
        {"public_ipv6", {QStringLiteral("2606:4700::1111")}, {}, false},
        {"loopback", {QStringLiteral("127.0.0.1")}, {}, true},
        {"loopback_ipv6_bracketed", {QStringLiteral("[::1]")}, {}, true},
        {"private", {QStringLiteral("192.168.1.1")}, {}, true},
        {"link_local", {QStringLiteral("169.254.169.254")}, {}, true},
        {"this_machines_public_address", {QStringLiteral("203.0.114.9")}, {}, true},
        {"one_of_two_private", {QStringLiteral("93.184.216.34"), QStringLiteral("10.0.0.8")}, {}, true},
        {"through_a_proxy_on_this_machine", {QStringLiteral("127.0.0.1")}, {QStringLiteral("localhost")}, false},
        {"through_a_proxy_by_literal", {QStringLiteral("127.0.0.1")}, {QStringLiteral("127.0.0.1")}, false},
        {"through_a_proxy_on_the_lan", {QStringLiteral("192.168.1.50")}, {QStringLiteral("proxy.lan")}, false},
        {"beside_the_proxy_elsewhere", {QStringLiteral("192.168.1.1")}, {QStringLiteral("localhost")}, true},
        {"an_unresolved_proxy_covers_nothing", {QStringLiteral("10.0.0.8")}, {QStringLiteral("gone.lan")}, true},
    };
    // These rows share one test, so the row's name is added to the message to show which one
    // failed.
    for (const auto& row : rows)
        EXPECT_EQ(async::runBlocking(chromeaddress::reachedLocal(row.ips, network, row.proxies)), row.local) << row.name;
}

}  // namespace
