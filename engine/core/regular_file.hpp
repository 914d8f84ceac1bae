#pragma once
// Reads a file whole when it is a regular file of at most a given size. What is not one is refused
// at once, without blocking: the file is opened without waiting (a FIFO with no writer would
// otherwise hold open() for ever) and looked at before a byte is read, so that a FIFO, a device
// (/dev/zero never ends), a socket or a folder is named as such, and a file larger than the bound
// is refused by its size. Links are followed: a link to a regular file is read as that file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace engine {

struct RegularFile {
    std::string text;
    // Why there is no text: "no such file", "a folder", "a FIFO", "a device", "a socket",
    // "permission denied", "a file larger than 16 MiB" ...; empty when the text was read.
    std::string problem;
};

namespace detail {

inline std::string fileErrorText(int error) {
    if (error == ENOENT || error == ENOTDIR) return "no such file";
    if (error == EACCES || error == EPERM) return "permission denied";
    return std::generic_category().message(error);
}

inline std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace detail

inline RegularFile readRegularFile(const std::filesystem::path& file, std::size_t limit) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all: say what it is rather than "no such device".
        struct stat info {};
        if (error == ENXIO && ::stat(file.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return {{}, "a socket, not a regular file"};
        return {{}, detail::fileErrorText(error)};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {{}, detail::fileErrorText(errno)};
    if (S_ISDIR(info.st_mode)) return {{}, "a folder"};
    if (S_ISFIFO(info.st_mode)) return {{}, "a FIFO (a named pipe), not a regular file"};
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return {{}, "a device, not a regular file"};
    if (S_ISSOCK(info.st_mode)) return {{}, "a socket, not a regular file"};
    if (!S_ISREG(info.st_mode)) return {{}, "not a regular file"};
    const std::string tooLarge = "a file larger than " + detail::sizeText(limit);
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit) return {{}, tooLarge};
    // Read at its size, and on to its end should it have grown meanwhile, never past the bound.
    RegularFile read;
    read.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == read.text.size()) {
            if (read.text.size() > limit) return {{}, tooLarge};
            read.text.resize(std::min(limit + 1, 2 * read.text.size()));
        }
        const ssize_t got = ::read(fd, read.text.data() + used, read.text.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {{}, "a file that cannot be read to its end (" + detail::fileErrorText(errno) + ")"};
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit) return {{}, tooLarge};
    read.text.resize(used);
    return read;
}

}  // namespace engine
