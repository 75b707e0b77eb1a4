#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chromehost::test {

inline constexpr std::uint32_t kMaxBody = 2097152;
// The largest message Chromium takes from a host.
inline constexpr std::uint32_t kMaxToChrome = 1048576;
inline constexpr char kOrigin[] = TAMSEL_CHROME_EXTENSION_ORIGIN;
inline constexpr char kReadyBody[] = "{\"ready\":true}";
// How long a test waits for a peer before it calls the host stuck.
inline constexpr int kPatienceMs = 20000;

std::string lengthField(std::uint32_t length);
std::string frame(std::string_view body);

// A request as the app builds it; `size` pads the body to exactly that many bytes.
std::string requestBody(std::string_view id, std::size_t size = 0);
std::string replyBody(std::string_view id, std::string_view result);
// The value of the body's "id" member, as the bodies above write it.
std::optional<std::string> idOf(std::string_view body);
// The body when `bytes` is exactly one valid frame.
std::optional<std::string> onlyFrameBody(std::string_view bytes);

// Transfers on a non-blocking descriptor; false on end of file, error or a silence of `timeoutMs`.
bool readExactly(int fd, char* data, std::size_t size, int timeoutMs);
bool writeExactly(int fd, std::string_view bytes, int timeoutMs);
// One frame's body; nullopt when the frame is invalid or does not arrive whole.
std::optional<std::string> readFrame(int fd, int timeoutMs);

} // namespace chromehost::test
