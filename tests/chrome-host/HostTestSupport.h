#pragma once

#include "BridgeHome.h"
#include "ClientRun.h"
#include "FakeChrome.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace chromehost::test {

// A fresh home, a host that Chrome started, and clients that run beside the test.
class HostTest : public ::testing::Test {
protected:
    BridgeHome home;

    // Starts a host and takes its ready frame, after which its socket listens.
    std::unique_ptr<FakeChrome> startHost(FakeChrome::Options options = {})
    {
        auto chrome = std::make_unique<FakeChrome>(home, std::move(options));
        EXPECT_EQ(chrome->readFrame(), std::optional<std::string>(kReadyBody));
        EXPECT_TRUE(home.socketExists());
        return chrome;
    }

    std::future<ClientRun> startClient(std::string input)
    {
        return std::async(std::launch::async, [this, input = std::move(input)] { return ClientRun::run(home, input); });
    }

    // Answers the next request with its own id; returns the request's body.
    std::optional<std::string> answerNext(FakeChrome& chrome)
    {
        auto request = chrome.readFrame();
        if (request) {
            EXPECT_TRUE(chrome.answer(replyBody(idOf(*request).value_or("?"), "ok")));
        }
        return request;
    }

    // One request through the program and back, as the app sends it.
    void expectServed(FakeChrome& chrome, const std::string& id)
    {
        auto client = startClient(frame(requestBody(id)));
        EXPECT_EQ(answerNext(chrome), requestBody(id));
        const ClientRun run = client.get();
        EXPECT_EQ(exitCode(run.status), 0);
        EXPECT_EQ(onlyFrameBody(run.output), replyBody(id, "ok"));
    }

    // The host ended on its own with `code`, removed its socket and wrote nothing to standard error.
    void expectEnded(FakeChrome& chrome, int code)
    {
        const auto status = chrome.finish();
        EXPECT_EQ(exitCode(status), code);
        EXPECT_FALSE(home.socketExists());
        if (status) {
            EXPECT_EQ(chrome.errorOutput(), "");
        }
    }

    // The host ended on a message of Chrome's that is no whole frame: with the relay failure, its
    // socket removed, and one line on standard error that says so.
    void expectFailed(FakeChrome& chrome)
    {
        const auto status = chrome.finish();
        EXPECT_EQ(exitCode(status), 4);
        EXPECT_FALSE(home.socketExists());
        if (status) {
            const std::string said = chrome.errorOutput();
            EXPECT_EQ(said.rfind("TamselChromeHost：Chrome 发来的消息", 0), 0u) << said;
            EXPECT_NE(said.find("消息格式错误，连接程序已退出。\n"), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        }
    }
};

} // namespace chromehost::test
