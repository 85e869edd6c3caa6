/*
 * Carries one write through a fixed chain of write, flush, close and rename, where a single
 * success flag lets a later step count only if the earlier ones held.
 */
#include "Runtime/core/Utilities/AtomicFileWrite.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

bool WriteFileAtomically(const char* path, const void* data, size_t size, unsigned mode)
{
    const std::string temporary = std::string(path) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size)
    {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        // A signal that interrupts the call before any byte moves is no failure; the same range is
        // tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    // The flush comes before the rename, otherwise the new name could reach the disk ahead of its
    // bytes.
    ok = ok && ::fsync(fd) == 0;
    // The first failure's code is what the caller reports; close and remove
    // below may overwrite errno.
    int failure = ok ? 0 : errno;
    // The descriptor is closed after a failure too, but only the first failure's code is kept.
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    if (ok && std::rename(temporary.c_str(), path) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        std::remove(temporary.c_str());
        errno = failure;
    }
    return ok;
}
