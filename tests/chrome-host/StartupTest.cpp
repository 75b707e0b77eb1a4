/*
 * Starts the host program with different arguments, variables and bridge folders and checks
 * whether it serves and what it leaves in the folder. Refused starts run to their end through
 * ClientRun and are judged by exit status and an empty folder. Served ones run under a FakeChrome,
 * which must get the ready frame before the folder's content is checked. A row's arrange function
 * has to come before the start, since the program works with the folders and variables it finds
 * then. One more test slows down listen() to watch when bridge.sock appears.
 */
#include "HostTestSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chromehost::test {
namespace {

// Names in a folder; the bridge folder of a refused start must stay as it was.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    // A path that cannot be opened as a folder gives the same empty list as an empty folder. The
    // refusal rows rely on this where the bridge folder is missing or is a regular file.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

void makeFolder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    // mkdir cuts the mode by the umask, so chmod is what sets the exact bits.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct ArgumentRow {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const ArgumentRow& row, std::ostream* out)
{
    *out << row.name;
}

class Arguments : public HostTest, public ::testing::WithParamInterface<ArgumentRow> {};

TEST_P(Arguments, DecideTheModeBeforeAnyFileIsTouched)
{
    const ClientRun run = ClientRun::run(home, frame(requestBody("X")), hostProgram(), GetParam().arguments);
    EXPECT_EQ(exitCode(run.status), GetParam().status);
    // Client mode writes nothing either: with no host to reach it ends with 3 and sends no reply
    // frame.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(entries(home.bridge()), std::vector<std::string>{});
}

// The first argument decides: --request in second place gives 2, while words after a leading
// --request change nothing. sizeof kOrigin counts the closing NUL, so taking off 2 also drops the
// origin's last character. None passes no argument at all, Empty passes one of zero length.
INSTANTIATE_TEST_SUITE_P(
    Table, Arguments,
    ::testing::Values(ArgumentRow{"None", {}, 2},
                      ArgumentRow{"OtherExtension", {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, 2},
                      ArgumentRow{"OriginWithoutSlash", {std::string(kOrigin, sizeof kOrigin - 2)}, 2},
                      ArgumentRow{"Empty", {""}, 2},
                      ArgumentRow{"UpperCaseRequest", {"--REQUEST"}, 2},
                      ArgumentRow{"RequestSecond", {"x", "--request"}, 2},
                      // Accepted as client mode (extra arguments are ignored); no host runs.
                      ArgumentRow{"RequestWithExtra", {"--request", "x"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Folders that must not be used: both modes end with status 2 and create nothing.
struct UnsafeRow {
    const char* name;
    std::function<void(BridgeHome&)> arrange;
    bool needsRoot = false;
};

void PrintTo(const UnsafeRow& row, std::ostream* out)
{
    *out << row.name;
}

const std::string kAside = "/aside";

class UnsafeFolder : public HostTest,
                     public ::testing::WithParamInterface<std::tuple<UnsafeRow, bool /* host mode */>> {};

TEST_P(UnsafeFolder, IsRefusedWithStatus2)
{
    const auto& [row, hostMode] = GetParam();
    if (row.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    row.arrange(home);

    const std::string argument = hostMode ? kOrigin : "--request";
    const ClientRun run = ClientRun::run(home, frame(requestBody("U")), hostProgram(), {argument});
    EXPECT_EQ(exitCode(run.status), 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(entries(home.bridge()), std::vector<std::string>{});
    // Only the symbolic link row makes this folder, and there it shows that nothing was created
    // through the link. In the other rows it does not exist, which also gives an empty list.
    EXPECT_EQ(entries(home.root() + kAside), std::vector<std::string>{});
}

void setMode(BridgeHome& home, mode_t mode)
{
    ASSERT_EQ(::chmod(home.bridge().c_str(), mode), 0);
}

// The mode rows keep the owner's full access and add bits for group or others, down to the single
// x of 0701. The last two rows leave the folder as it is and take away the way to find it:
// XDG_DATA_HOME is gone, and HOME is unset or relative.
const UnsafeRow kUnsafeRows[] = {
    {"Missing", [](BridgeHome& home) { ASSERT_EQ(::rmdir(home.bridge().c_str()), 0); }},
    {"RegularFile",
     [](BridgeHome& home) {
         ASSERT_EQ(::rmdir(home.bridge().c_str()), 0);
         UniqueFd file(::open(home.bridge().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
         ASSERT_TRUE(file.valid());
     }},
    {"SymbolicLinkToPrivateFolder",
     [](BridgeHome& home) {
         ASSERT_EQ(::rmdir(home.bridge().c_str()), 0);
         makeFolder(home.root() + kAside, 0700);
         ASSERT_EQ(::symlink((home.root() + kAside).c_str(), home.bridge().c_str()), 0);
     }},
    {"GroupReadable", [](BridgeHome& home) { setMode(home, 0750); }},
    {"GroupWritable", [](BridgeHome& home) { setMode(home, 0720); }},
    {"OthersMayEnter", [](BridgeHome& home) { setMode(home, 0701); }},
    {"AnotherOwner", [](BridgeHome& home) { ASSERT_EQ(::chown(home.bridge().c_str(), 65534, 65534), 0); }, true},
    {"NoHomeNorDataHome",
     [](BridgeHome& home) {
         home.unsetVariable("HOME");
         home.unsetVariable("XDG_DATA_HOME");
     }},
    {"RelativeHome",
     [](BridgeHome& home) {
         home.setVariable("HOME", "home");
         home.unsetVariable("XDG_DATA_HOME");
     }},
};

// Combine pairs the nine rows with both modes, which makes 18 tests with names like Missing_Client
// and Missing_Host.
INSTANTIATE_TEST_SUITE_P(Table, UnsafeFolder, ::testing::Combine(::testing::ValuesIn(kUnsafeRows), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_Host" : "_Client");
                         });

// Where the folder is looked for, including the longest path that still fits.
struct LocationRow {
    const char* name;
    std::function<std::string(BridgeHome&)> arrange; // returns the folder the host must use
    bool served;
};

void PrintTo(const LocationRow& row, std::ostream* out)
{
    *out << row.name;
}

// A data home whose bridge folder path is exactly `length` bytes, made with all its folders.
std::string dataHomeForBridgePath(BridgeHome& home, std::size_t length)
{
    // The suffix is 20 bytes, so for a length of 1023 the data home has to grow to 1003. It can
    // only grow: a root already longer than that would miss the length.
    const std::size_t suffix = std::string("/Tamsel/ChromeBridge").size();
    std::string dataHome = home.root() + "/long";
    makeFolder(dataHome, 0700);
    while (dataHome.size() + suffix < length) {
        const std::size_t room = length - suffix - dataHome.size() - 1; // one byte for the '/'
        std::size_t part = std::min<std::size_t>(room, 200);
        // With a room of 201, a part of 200 and its slash would leave 1 byte, enough for a slash
        // but no name. A part of 199 leaves 2, which the next round fills with "/d".
        if (room - part == 1)
            --part; // a gap of one byte would leave an empty folder name
        dataHome += "/" + std::string(part, 'd');
        makeFolder(dataHome, 0700);
    }
    makeFolder(dataHome + "/Tamsel", 0700);
    makeFolder(dataHome + "/Tamsel/ChromeBridge", 0700);
    home.setVariable("XDG_DATA_HOME", dataHome);
    return dataHome + "/Tamsel/ChromeBridge";
}

std::string homeLocalShare(BridgeHome& home)
{
    // mkdir makes one level at a time, so the path grows part by part. The home must not hold
    // .local yet, or makeFolder fails.
    std::string folder = home.home();
    for (const char* part : {"/.local", "/share", "/Tamsel", "/ChromeBridge"}) {
        folder += part;
        makeFolder(folder, 0700);
    }
    return folder;
}

class Location : public HostTest, public ::testing::WithParamInterface<LocationRow> {};

TEST_P(Location, ChoosesTheBridgeFolder)
{
    const std::string folder = GetParam().arrange(home);
    if (!GetParam().served) {
        // The folder was made here too, so status 2 does not come from a missing folder.
        const ClientRun run = ClientRun::run(home, "", hostProgram(), {kOrigin});
        EXPECT_EQ(exitCode(run.status), 2);
        EXPECT_EQ(entries(folder), std::vector<std::string>{});
        return;
    }
    FakeChrome chrome(home);
    EXPECT_EQ(chrome.readFrame(), std::optional<std::string>(kReadyBody));
    EXPECT_TRUE(isSocket(folder + "/bridge.sock"));
    chrome.closePort();
    EXPECT_EQ(exitCode(chrome.finish()), 0);
    // Once the port closes, the host takes its socket away but leaves the lock file.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"bridge.lock"});
}

// The app takes bridge.sock as the sign that a host serves: the file must not
// be there before the host listens. The preloaded pause holds the host after
// it bound its socket and before it listens.
TEST_F(HostTest, TheSocketIsThereOnlyOnceTheHostListens)
{
    home.setVariable("LD_PRELOAD", TAMSEL_SLOW_LISTEN);
    // AddressSanitizer stops a program that has another library loaded ahead of its runtime, as
    // LD_PRELOAD does; this turns that check off.
    home.setVariable("ASAN_OPTIONS", "verify_asan_link_order=0");
    FakeChrome chrome(home);
    int refused = 0;
    int seen = 0;
    // The wait has to outlast the 600 ms pause before listen(): 900 leaves about 300 ms for the
    // host to start and the socket to be seen. If that is too short, seen stays 0 and the test
    // fails.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < until) {
        if (home.socketExists()) {
            ++seen;
            if (!connectToHost(home).valid())
                ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(refused, 0) << "bridge.sock was there while nothing listened on it";
    EXPECT_GT(seen, 0) << "the host did not listen within the wait";
    EXPECT_EQ(chrome.readFrame(), std::optional<std::string>(kReadyBody));
    std::vector<std::string> serving = entries(home.bridge());
    // readdir promises no order, so the two names are sorted before they are compared.
    std::sort(serving.begin(), serving.end());
    EXPECT_EQ(serving, (std::vector<std::string>{"bridge.lock", "bridge.sock"}));
    chrome.closePort();
    EXPECT_EQ(exitCode(chrome.finish()), 0);
    EXPECT_EQ(entries(home.bridge()), std::vector<std::string>{"bridge.lock"});
}

// A relative XDG_DATA_HOME is treated like an unset one, and the folder under HOME is used. The
// last two rows mark the edge of the path length: 1023 bytes is served, 1024 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Location,
    ::testing::Values(
        LocationRow{"DataHome", [](BridgeHome& home) { return home.bridge(); }, true},
        LocationRow{"HomeWithoutDataHome",
                    [](BridgeHome& home) {
                        home.unsetVariable("XDG_DATA_HOME");
                        return homeLocalShare(home);
                    },
                    true},
        LocationRow{"RelativeDataHomeIgnored",
                    [](BridgeHome& home) {
                        home.setVariable("XDG_DATA_HOME", "data");
                        return homeLocalShare(home);
                    },
                    true},
        LocationRow{"PathOf1023Bytes", [](BridgeHome& home) { return dataHomeForBridgePath(home, 1023); }, true},
        LocationRow{"PathOf1024Bytes", [](BridgeHome& home) { return dataHomeForBridgePath(home, 1024); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace chromehost::test
