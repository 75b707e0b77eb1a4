#include "HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chromehost::test {
namespace {

using BridgeHostTest = HostTest;

std::string field(std::uint32_t length)
{
    return lengthField(length);
}

struct SizeRow {
    const char* name;
    std::size_t request; // body sizes; 0: a small one
    std::size_t reply;
};

void PrintTo(const SizeRow& row, std::ostream* out)
{
    *out << row.name;
}

class RelaySizes : public HostTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(RelaySizes, FramesPassUnchangedBothWays)
{
    auto chrome = startHost();
    const std::string request = requestBody("A1", GetParam().request);
    const std::size_t bare = replyBody("A1", "").size();
    const std::string reply = replyBody("A1", std::string(GetParam().reply ? GetParam().reply - bare : 2, 'r'));
    ASSERT_TRUE(GetParam().request == 0 || request.size() == GetParam().request);
    ASSERT_TRUE(GetParam().reply == 0 || reply.size() == GetParam().reply);
    auto client = startClient(frame(request));
    EXPECT_EQ(chrome->readFrame(), request);
    ASSERT_TRUE(chrome->answer(reply));
    const ClientRun run = client.get();
    EXPECT_EQ(exitCode(run.status), 0);
    EXPECT_EQ(onlyFrameBody(run.output), reply);
    EXPECT_EQ(run.errors, "");
    chrome->closePort();
    expectEnded(*chrome, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RelaySizes,
                         ::testing::Values(SizeRow{"Small", 0, 0}, SizeRow{"LargestRequest", kMaxToChrome, 0},
                                           SizeRow{"LargestReply", 0, kMaxBody}),
                         [](const auto& info) { return std::string(info.param.name); });

// A client's bad frame costs only its own connection.
enum class Sender { Program, Socket, SilentSocket, DrippingSocket };

struct BadRequestRow {
    const char* name;
    Sender sender;
    std::string bytes;
};

void PrintTo(const BadRequestRow& row, std::ostream* out)
{
    *out << row.name;
}

class BadRequest : public HostTest, public ::testing::WithParamInterface<BadRequestRow> {};

TEST_P(BadRequest, IsDroppedAndTheNextClientServed)
{
    const auto& row = GetParam();
    auto chrome = startHost();

    std::atomic<bool> dripping = true;
    std::thread dripper;
    UniqueFd socket;
    if (row.sender == Sender::Program) {
        const ClientRun run = ClientRun::run(home, row.bytes);
        EXPECT_EQ(exitCode(run.status), 4);
        EXPECT_EQ(run.output, "");
    } else {
        socket = connectToHost(home);
        ASSERT_TRUE(socket.valid());
        ASSERT_TRUE(writeExactly(socket.get(), row.bytes, kPatienceMs));
        if (row.sender == Sender::DrippingSocket) {
            // Never silent for long, but never a whole frame: only a deadline for the whole request ends it.
            dripper = std::thread([&dripping, fd = socket.get()] {
                while (dripping && writeExactly(fd, "x", kPatienceMs))
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            });
        }
    }

    // Chrome sees nothing of the bad frame: the next request is the first thing it reads.
    expectServed(*chrome, "NEXT");
    if (row.sender == Sender::SilentSocket || row.sender == Sender::DrippingSocket) {
        // The host gave up on the client and closed it.
        char byte;
        EXPECT_FALSE(readExactly(socket.get(), &byte, 1, kPatienceMs));
    }
    dripping = false;
    if (dripper.joinable())
        dripper.join();
    chrome->closePort();
    expectEnded(*chrome, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BadRequest,
    ::testing::Values(BadRequestRow{"EmptyInput", Sender::Program, ""},
                      BadRequestRow{"ShortLengthField", Sender::Program, std::string("\x05\x00", 2)},
                      BadRequestRow{"ZeroLength", Sender::Program, field(0) + "{}"},
                      BadRequestRow{"OversizeLength", Sender::Program, field(kMaxBody + 1) + "{}"},
                      BadRequestRow{"TruncatedBody", Sender::Program, field(100) + "{\"op\":\"detach\""},
                      BadRequestRow{"SocketClosedAtOnce", Sender::Socket, ""},
                      BadRequestRow{"SocketZeroLength", Sender::Socket, field(0)},
                      BadRequestRow{"SocketOversizeLength", Sender::Socket, field(kMaxBody + 1)},
                      BadRequestRow{"SocketClosedMidFrame", Sender::Socket, field(100) + "{\"op\":"},
                      BadRequestRow{"SocketSilent", Sender::SilentSocket, ""},
                      BadRequestRow{"SocketSilentMidFrame", Sender::SilentSocket, field(100) + "{\"op\":"},
                      BadRequestRow{"SocketDripping", Sender::DrippingSocket, field(100000) + "{\"op\":"}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that cannot be taken whole ends the host; the waiting client sees no reply. A message
// of Chrome's that is no whole frame is a relay failure, and the host says why on standard error,
// which Chrome keeps in its log; Chrome closing the port, or not answering, is the host's ordinary end.
enum class Answer { ZeroLength, OversizeLength, TruncatedThenClosed, CutInTheLengthField, SilentMidFrame, PortClosed, Silent };

struct BadAnswerRow {
    const char* name;
    Answer answer;
    int status;
};

void PrintTo(const BadAnswerRow& row, std::ostream* out)
{
    *out << row.name;
}

class BadAnswer : public HostTest, public ::testing::WithParamInterface<BadAnswerRow> {};

TEST_P(BadAnswer, EndsTheHostAndTheClientFails)
{
    const Answer answer = GetParam().answer;
    FakeChrome::Options options;
    if (answer == Answer::Silent || answer == Answer::SilentMidFrame)
        options.program = shortWaitHostProgram();
    auto chrome = startHost(options);
    auto client = startClient(frame(requestBody("B1")));
    ASSERT_EQ(chrome->readFrame(), requestBody("B1"));

    switch (answer) {
    case Answer::ZeroLength:
        chrome->write(field(0));
        break;
    case Answer::OversizeLength:
        chrome->write(field(kMaxBody + 1));
        break;
    case Answer::TruncatedThenClosed:
        chrome->write(field(40) + "{\"id\":\"B1\"");
        chrome->closePort();
        break;
    case Answer::CutInTheLengthField:
        chrome->write(field(40).substr(0, 2));
        chrome->closePort();
        break;
    case Answer::SilentMidFrame:
        chrome->write(field(40) + "{\"id\":");
        break;
    case Answer::PortClosed:
        chrome->closePort();
        break;
    case Answer::Silent:
        break;
    }

    const ClientRun run = client.get();
    EXPECT_EQ(exitCode(run.status), 4);
    EXPECT_EQ(run.output, "");
    if (GetParam().status == 0) {
        expectEnded(*chrome, 0);
        return;
    }
    expectFailed(*chrome);
}

INSTANTIATE_TEST_SUITE_P(Answers, BadAnswer,
                         ::testing::Values(BadAnswerRow{"ZeroLength", Answer::ZeroLength, 4},
                                           BadAnswerRow{"OversizeLength", Answer::OversizeLength, 4},
                                           BadAnswerRow{"TruncatedThenClosed", Answer::TruncatedThenClosed, 4},
                                           BadAnswerRow{"CutInTheLengthField", Answer::CutInTheLengthField, 4},
                                           BadAnswerRow{"SilentMidFrame", Answer::SilentMidFrame, 4},
                                           BadAnswerRow{"PortClosed", Answer::PortClosed, 0},
                                           BadAnswerRow{"Silent", Answer::Silent, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that cannot be written to Chrome whole leaves Chrome's stream out of step:
// the host must end rather than wait for the next client.
struct ChromeWriteRow {
    const char* name;
    bool stopsReadingMidFrame; // else Chrome has closed its end before the request
};

void PrintTo(const ChromeWriteRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeWriteFailure : public HostTest, public ::testing::WithParamInterface<ChromeWriteRow> {};

TEST_P(ChromeWriteFailure, EndsTheHost)
{
    FakeChrome::Options options;
    options.program = shortWaitHostProgram();
    auto chrome = startHost(options);
    std::string request;
    if (GetParam().stopsReadingMidFrame) {
        request = requestBody("W1", kMaxToChrome); // far more than a pipe holds; Chrome never reads it
    } else {
        request = requestBody("W1");
        chrome->stopReading();
    }
    const ClientRun run = startClient(frame(request)).get();
    EXPECT_EQ(exitCode(run.status), 4);
    expectEnded(*chrome, 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, ChromeWriteFailure,
                         ::testing::Values(ChromeWriteRow{"ReadingEndClosed", false},
                                           ChromeWriteRow{"StopsReadingMidFrame", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeHostTest, AnswerForAClientThatLeftIsDroppedAndTheNextServed)
{
    auto chrome = startHost();
    {
        UniqueFd socket = connectToHost(home);
        ASSERT_TRUE(socket.valid());
        ASSERT_TRUE(writeExactly(socket.get(), frame(requestBody("GONE")), kPatienceMs));
        ASSERT_EQ(chrome->readFrame(), requestBody("GONE"));
    }
    ASSERT_TRUE(chrome->answer(replyBody("GONE", "ok")));
    expectServed(*chrome, "NEXT");
    chrome->closePort();
    expectEnded(*chrome, 0);
}

// Requests do not wait for each other: each goes to Chrome as it arrives, and each answer reaches
// the client whose id it echoes, in whatever order Chrome answers.
TEST_F(BridgeHostTest, RequestsInterleaveAndAnswersFindTheirClients)
{
    auto chrome = startHost();
    auto slow = startClient(frame(requestBody("SLOW")));
    ASSERT_EQ(chrome->readFrame(), requestBody("SLOW"));
    auto quick = startClient(frame(requestBody("QUICK")));
    ASSERT_EQ(chrome->readFrame(), requestBody("QUICK"));
    ASSERT_TRUE(chrome->answer(replyBody("QUICK", "first")));
    const ClientRun quickRun = quick.get();
    EXPECT_EQ(exitCode(quickRun.status), 0);
    EXPECT_EQ(onlyFrameBody(quickRun.output), replyBody("QUICK", "first"));

    // A second request with an id already waiting is refused, and the waiting one still answered.
    const ClientRun twin = ClientRun::run(home, frame(requestBody("SLOW")));
    EXPECT_EQ(onlyFrameBody(twin.output),
              "{\"id\":\"SLOW\",\"error\":\"已有相同编号的请求在等待 Chrome，连接程序没有转给 Chrome。\"}");
    ASSERT_TRUE(chrome->answer(replyBody("SLOW", "second")));
    const ClientRun slowRun = slow.get();
    EXPECT_EQ(exitCode(slowRun.status), 0);
    EXPECT_EQ(onlyFrameBody(slowRun.output), replyBody("SLOW", "second"));
    chrome->closePort();
    expectEnded(*chrome, 0);
}

// An answer whose id no waiting client sent, while two wait, reaches neither: each still gets its own.
TEST_F(BridgeHostTest, AnswerWithAnUnknownIdReachesNoneOfSeveralWaitingClients)
{
    auto chrome = startHost();
    auto first = startClient(frame(requestBody("FIRST")));
    ASSERT_EQ(chrome->readFrame(), requestBody("FIRST"));
    auto last = startClient(frame(requestBody("LAST")));
    ASSERT_EQ(chrome->readFrame(), requestBody("LAST"));
    ASSERT_TRUE(chrome->answer(replyBody("STRANGER", "not yours")));
    ASSERT_TRUE(chrome->answer(replyBody("LAST", "last")));
    ASSERT_TRUE(chrome->answer(replyBody("FIRST", "first")));
    const ClientRun lastRun = last.get();
    EXPECT_EQ(exitCode(lastRun.status), 0);
    EXPECT_EQ(onlyFrameBody(lastRun.output), replyBody("LAST", "last"));
    const ClientRun firstRun = first.get();
    EXPECT_EQ(exitCode(firstRun.status), 0);
    EXPECT_EQ(onlyFrameBody(firstRun.output), replyBody("FIRST", "first"));
    chrome->closePort();
    expectEnded(*chrome, 0);
}

// Whether the host closed fd: its end of file comes before timeoutMs.
bool closedByPeer(int fd, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0)
        return false;
    char byte;
    return ::read(fd, &byte, 1) == 0;
}

// A client that connects and says nothing is closed long before a request that waits on Chrome
// runs out of time: Chrome answers the waiting request only once the silent one is gone.
TEST_F(BridgeHostTest, SilentClientIsClosedWellWithinTheWaitOfARequestInFlight)
{
    auto chrome = startHost();
    auto waiting = startClient(frame(requestBody("WAITING")));
    ASSERT_EQ(chrome->readFrame(), requestBody("WAITING"));
    UniqueFd silent = connectToHost(home);
    ASSERT_TRUE(silent.valid());
    EXPECT_TRUE(closedByPeer(silent.get(), kPatienceMs + 10000));
    ASSERT_TRUE(chrome->answer(replyBody("WAITING", "ok")));
    const ClientRun run = waiting.get();
    EXPECT_EQ(exitCode(run.status), 0);
    EXPECT_EQ(onlyFrameBody(run.output), replyBody("WAITING", "ok"));
    chrome->closePort();
    expectEnded(*chrome, 0);
}

// Chrome's message while no request is in flight ends the host too: a whole one, or the port
// closed, as an ordinary end; one that is no whole frame as a relay failure that says why.
enum class Idle { PortClosed, UnaskedMessage, ZeroLength, OversizeLength, CutThenClosed };

struct IdleEndRow {
    const char* name;
    Idle idle;
    int status;
};

void PrintTo(const IdleEndRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeWhileIdle : public HostTest, public ::testing::WithParamInterface<IdleEndRow> {};

TEST_P(ChromeWhileIdle, EndsTheHost)
{
    auto chrome = startHost();
    expectServed(*chrome, "I1");
    switch (GetParam().idle) {
    case Idle::PortClosed:
        chrome->closePort();
        break;
    case Idle::UnaskedMessage:
        ASSERT_TRUE(chrome->answer("{\"ping\":true}"));
        break;
    case Idle::ZeroLength:
        ASSERT_TRUE(chrome->write(field(0)));
        break;
    case Idle::OversizeLength:
        ASSERT_TRUE(chrome->write(field(kMaxBody + 1) + "{}"));
        break;
    case Idle::CutThenClosed:
        ASSERT_TRUE(chrome->write(field(30) + "{\"ping\""));
        chrome->closePort();
        break;
    }
    if (GetParam().status == 0)
        expectEnded(*chrome, 0);
    else
        expectFailed(*chrome);
}

INSTANTIATE_TEST_SUITE_P(Idle, ChromeWhileIdle,
                         ::testing::Values(IdleEndRow{"PortClosed", Idle::PortClosed, 0},
                                           IdleEndRow{"UnaskedMessage", Idle::UnaskedMessage, 0},
                                           IdleEndRow{"ZeroLength", Idle::ZeroLength, 4},
                                           IdleEndRow{"OversizeLength", Idle::OversizeLength, 4},
                                           IdleEndRow{"CutThenClosed", Idle::CutThenClosed, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class TerminationSignal : public HostTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignal, RemovesTheSocket)
{
    auto chrome = startHost();
    chrome->signal(GetParam());
    const auto status = chrome->finish();
    EXPECT_EQ(endingSignal(status), GetParam());
    EXPECT_FALSE(home.socketExists());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(BridgeHostTest, ReadyMessageThatCannotBeWrittenEndsWithRelayFailure)
{
    FakeChrome::Options options;
    options.closedBeforeStart = true;
    FakeChrome chrome(home, options);
    expectEnded(chrome, 4);
}

TEST_F(BridgeHostTest, SecondHostEndsWithLockFailureAndLeavesTheFirstServing)
{
    auto first = startHost();
    struct stat before {};
    ASSERT_EQ(::lstat(home.socketPath().c_str(), &before), 0);

    FakeChrome second(home);
    EXPECT_EQ(second.readFrame(), std::nullopt);
    EXPECT_EQ(exitCode(second.finish()), 3);
    EXPECT_EQ(second.errorOutput(), "");

    struct stat after {};
    ASSERT_EQ(::lstat(home.socketPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    expectServed(*first, "FIRST");
    first->closePort();
    expectEnded(*first, 0);
}

TEST_F(BridgeHostTest, SocketOfAKilledHostRefusesClientsUntilTheNextHostReplacesIt)
{
    {
        auto killed = startHost();
        killed->signal(SIGKILL);
        EXPECT_EQ(endingSignal(killed->finish()), SIGKILL);
    }
    ASSERT_TRUE(home.socketExists());
    const ClientRun refused = ClientRun::run(home, frame(requestBody("R1")));
    EXPECT_EQ(exitCode(refused.status), 3);

    auto next = startHost();
    expectServed(*next, "R2");
    next->closePort();
    expectEnded(*next, 0);
}

TEST_F(BridgeHostTest, ClientWithoutHostEndsWithSocketFailure)
{
    const ClientRun run = ClientRun::run(home, frame(requestBody("N1")));
    EXPECT_EQ(exitCode(run.status), 3);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

} // namespace
} // namespace chromehost::test
