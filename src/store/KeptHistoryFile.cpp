/*
 * Reads byte ranges of the held descriptor at absolute offsets, then accepts them only if the
 * file's status still matches m_identity.
 */
#include "store/KeptHistoryFile.h"

#include <cerrno>
#include <unistd.h>

KeptHistoryFile::~KeptHistoryFile()
{
    ::close(m_descriptor);
}

bool KeptHistoryFile::unchanged() const
{
    struct stat now {};
    return ::fstat(m_descriptor, &now) == 0 && now.st_dev == m_identity.st_dev && now.st_ino == m_identity.st_ino
           && now.st_size == m_identity.st_size && now.st_mtim.tv_sec == m_identity.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == m_identity.st_mtim.tv_nsec;
}

bool KeptHistoryFile::read(qsizetype offset, qsizetype size, QByteArray& into) const
{
    // The end is checked against the size at load, so a range reaching past what was loaded fails
    // before into is touched.
    if (offset < 0 || size < 0 || offset + size > m_identity.st_size)
        return false;
    into.resize(size);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_descriptor, into.data() + got, size_t(size - got), off_t(offset + got));
        if (n > 0)
            got += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    // Checked after the bytes are in, so a change in place during the loop fails the read too;
    // into has then been overwritten already.
    return unchanged();
}
