/*
 * Makes pipes whose ends UniqueFd owns, and switches a descriptor to non-blocking while keeping
 * its other status flags.
 */
#include "UniqueFd.h"

#include <stdexcept>

#include <fcntl.h>

namespace chromehost::test {

Pipe Pipe::make()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

void Pipe::setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace chromehost::test
