#pragma once

#include <string>
#include <vector>

namespace chromehost::test {

// A fresh temporary home for one test: HOME and XDG_DATA_HOME point into it and the private
// bridge folder exists with mode 0700. Removed with everything in it.
class BridgeHome {
public:
    BridgeHome();
    ~BridgeHome();
    BridgeHome(const BridgeHome&) = delete;
    BridgeHome& operator=(const BridgeHome&) = delete;

    const std::string& root() const { return m_root; }
    const std::string& home() const { return m_home; }
    const std::string& dataHome() const { return m_dataHome; }
    const std::string& bridge() const { return m_bridge; }
    std::string socketPath() const { return m_bridge + "/bridge.sock"; }
    std::string lockPath() const { return m_bridge + "/bridge.lock"; }

    // The whole environment the programs under test get.
    const std::vector<std::string>& environment() const { return m_environment; }
    void setVariable(const std::string& name, const std::string& value);
    void unsetVariable(const std::string& name);

    bool socketExists() const;

private:
    std::string m_root;
    std::string m_home;
    std::string m_dataHome;
    std::string m_bridge;
    std::vector<std::string> m_environment;
};

// True when `path` names a socket file (a symbolic link is not followed).
bool isSocket(const std::string& path);
bool exists(const std::string& path);

} // namespace chromehost::test
