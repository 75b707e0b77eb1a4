/*
 * Creates a throwaway folder tree under /tmp for a test, with an environment list that points into
 * it, and deletes the tree on destruction. The constructor makes parents before children and
 * throws if a step fails.
 */
#include "BridgeHome.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <ftw.h>
#include <sys/stat.h>

namespace chromehost::test {

namespace {

void makeFolder(const std::string& path, mode_t mode)
{
    // The umask can clear bits from the mode given to mkdir, so chmod sets the exact one.
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot make " + path);
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    std::remove(path);
    // Zero tells nftw to go on with the walk.
    return 0;
}

} // namespace

BridgeHome::BridgeHome()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tamsel-chrome-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    m_home = m_root + "/home";
    m_dataHome = m_root + "/data";
    m_bridge = m_dataHome + "/Tamsel/ChromeBridge";
    makeFolder(m_home, 0700);
    makeFolder(m_dataHome, 0700);
    makeFolder(m_dataHome + "/Tamsel", 0755);
    makeFolder(m_bridge, 0700);
    m_environment = {"PATH=/usr/bin:/bin", "HOME=" + m_home, "XDG_DATA_HOME=" + m_dataHome};
}

BridgeHome::~BridgeHome()
{
    ::nftw(m_root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void BridgeHome::setVariable(const std::string& name, const std::string& value)
{
    // Dropping the old entry first keeps one entry per name.
    unsetVariable(name);
    m_environment.push_back(name + "=" + value);
}

void BridgeHome::unsetVariable(const std::string& name)
{
    // The "=" keeps HOME from matching a longer name such as HOMEPATH.
    std::erase_if(m_environment, [&](const std::string& entry) { return entry.starts_with(name + "="); });
}

bool BridgeHome::socketExists() const
{
    return isSocket(socketPath());
}

bool isSocket(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace chromehost::test
