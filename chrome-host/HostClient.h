#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chromehost {

// One connection to the host's socket: its request read without blocking until whole (or its
// deadline), then, while Chrome works on it, its id; then the reply written without blocking.
class HostClient {
public:
    enum class State {
        Reading, // the request is arriving
        Ready,   // the request is whole: request() holds it
        Waiting, // the request went to Chrome; its answer is routed here by id
        Writing, // the answer or a refusal is leaving
        Done,    // to be closed
    };

    HostClient(int fd, long long deadline) : m_fd(fd), m_deadline(deadline) {}
    ~HostClient();
    HostClient(const HostClient&) = delete;
    HostClient& operator=(const HostClient&) = delete;

    int fd() const { return m_fd; }
    State state() const { return m_state; }
    long long deadline() const { return m_deadline; }
    // The poll events this client waits for now.
    short events() const;

    // Reads what has arrived; Done on a bad length, the end of the stream or an error.
    void readSome();
    // The whole request frame (length field and body) once Ready.
    const std::vector<unsigned char>& request() const { return m_data; }
    std::uint32_t bodyLength() const;

    // The request went to Chrome under id; an answer is awaited until deadline.
    void wait(std::string id, long long deadline);
    const std::string& id() const { return m_id; }
    // The client hung up while its request is with Chrome: the answer, when it comes, is dropped.
    void leave();
    bool gone() const { return m_fd < 0; }

    // Writes frame (length field and body) to the client until deadline.
    void answer(const unsigned char* frame, std::size_t size, long long deadline);
    // Writes what the socket takes; Done once all is written or on an error.
    void writeSome();

    void finish() { m_state = State::Done; }

private:
    int m_fd;
    State m_state = State::Reading;
    long long m_deadline;
    std::vector<unsigned char> m_data; // the request as read, later the answer to write
    std::size_t m_done = 0;            // bytes of m_data read or written
    std::string m_id;
};

} // namespace chromehost
