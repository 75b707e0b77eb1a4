#pragma once

#include <string>

namespace chromehost::test {

// The host as built.
inline std::string hostProgram()
{
    return TAMSEL_CHROME_HOST;
}

#ifdef TAMSEL_CHROME_HOST_SHORT_WAIT
// The same host built with a short transfer wait, for the cases where a peer stays silent.
inline std::string shortWaitHostProgram()
{
    return TAMSEL_CHROME_HOST_SHORT_WAIT;
}
#endif

} // namespace chromehost::test
