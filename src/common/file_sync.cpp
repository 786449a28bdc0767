/*
 * Forces written data and folder entries out of the system's cache, with one implementation for
 * Windows and one for POSIX systems. sync_file_data reports failures as text, while sync_folder
 * stays silent.
 */
#include "common/file_sync.h"

#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace taldor {

namespace {

std::string reason_of(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

} // namespace

#if defined(_WIN32)

std::string sync_file_data(int descriptor) {
    // _commit flushes the file's buffers to the disk (FlushFileBuffers).
    if (_commit(descriptor) != 0) {
        return reason_of(errno);
    }
    return {};
}

void sync_folder(const std::filesystem::path&) {}

#else

std::string sync_file_data(int descriptor) {
    int result = 0;
    // A signal can interrupt the call before it is done; EINTR means try again, not failure.
    do {
#if defined(__linux__)
        result = ::fdatasync(descriptor);
#else
        result = ::fsync(descriptor);
#endif
    } while (result != 0 && errno == EINTR);
    // EINVAL and ENOTSUP are how a descriptor that does not support syncing answers.
    if (result != 0 && errno != EINVAL && errno != ENOTSUP) {
        return reason_of(errno);
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

#endif

} // namespace taldor
