/*
 * Runs many clients against one host while an extra thread plays the extension and answers each
 * request with a result made from its id. A sender finishes one request before starting its next,
 * which fixes the order within a client while the clients interleave freely. The extension thread
 * alone fills seenByChrome, and the senders share failures under a lock.
 */
#include "LoadRun.h"

#include "ChildProcess.h"
#include "ClientRun.h"

#include <mutex>
#include <thread>

namespace chromehost::test {

std::string LoadRun::idFor(int client, int request)
{
    return "C" + std::to_string(client) + "-" + std::to_string(request);
}

LoadRun::Outcome LoadRun::run(const BridgeHome& home, FakeChrome& chrome, int clients, int requestsPerClient)
{
    Outcome outcome;
    std::mutex failuresLock;
    const int total = clients * requestsPerClient;

    std::thread extension([&] {
        for (int i = 0; i < total; ++i) {
            const auto request = chrome.readFrame();
            const auto id = request ? idOf(*request) : std::nullopt;
            if (!id || !chrome.answer(replyBody(*id, "done " + *id)))
                return;
            outcome.seenByChrome.push_back(*id);
        }
    });

    std::vector<std::thread> senders;
    for (int c = 0; c < clients; ++c) {
        senders.emplace_back([&, c] {
            for (int r = 0; r < requestsPerClient; ++r) {
                const std::string id = idFor(c, r);
                const ClientRun result = ClientRun::run(home, frame(requestBody(id)));
                // The expected reply contains this request's own id, so an answer delivered to the
                // wrong client counts as a failure.
                if (exitCode(result.status) != 0 || onlyFrameBody(result.output) != replyBody(id, "done " + id)) {
                    std::lock_guard guard(failuresLock);
                    outcome.failures.push_back(id + " ended with " + std::to_string(exitCode(result.status)));
                }
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    // The senders have been joined, so the list can be read without the lock.
    if (!outcome.failures.empty())
        chrome.closePort(); // frees the extension thread if requests went missing
    extension.join();
    return outcome;
}

} // namespace chromehost::test
