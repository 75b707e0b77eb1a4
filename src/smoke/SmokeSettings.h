#pragma once

#include <memory>

class UserDefaults;

namespace LiveStudioSmoke {

// The run's settings: while installed, the standard defaults answer the daily
// layout and the done frame migration over the stored settings, which keep
// every other read and write. restore() puts the earlier defaults back; it is
// idempotent and also runs when the value goes.
class SmokeSettings {
public:
    SmokeSettings() = default;
    ~SmokeSettings() { restore(); }
    SmokeSettings(const SmokeSettings&) = delete;
    SmokeSettings& operator=(const SmokeSettings&) = delete;

    void install();
    void restore();
    bool installed() const { return m_saved != nullptr; }

private:
    std::shared_ptr<UserDefaults> m_saved;
};

}  // namespace LiveStudioSmoke
