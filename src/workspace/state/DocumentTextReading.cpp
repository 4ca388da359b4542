#include "workspace/state/DocumentTextReading.h"

#include "platform/text/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvane::workspace {

namespace {

std::string latin1AsUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

DocumentTextRead readDocumentText(const std::filesystem::path& url)
{
    DocumentTextRead result;
    Descriptor descriptor;
    // A file replaced by a symbolic link after the scan is not followed out
    // of the library; a FIFO put in its place would block this worker.
    descriptor.fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (descriptor.fd < 0 || ::fstat(descriptor.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    // The snapshot's size may be stale: read one byte past the limit and
    // decide on what was read.
    constexpr std::int64_t kReadLimit = kMaxLoadedDocumentBytes + 1;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(kReadLimit, std::max<off_t>(info.st_size, 0) + 1)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (static_cast<std::int64_t>(filled) >= kReadLimit) break;
            bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, static_cast<std::size_t>(kReadLimit)));
        }
        const ssize_t count = ::read(descriptor.fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            return result;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    result.byteCount = std::max<std::int64_t>(static_cast<std::int64_t>(filled), info.st_size);
    if (static_cast<std::int64_t>(filled) > kMaxLoadedDocumentBytes) {
        result.tooLarge = true;
        return result;
    }
    result.text = platform::isValidUtf8(bytes) ? std::move(bytes) : latin1AsUtf8(bytes);
    return result;
}

}  // namespace sorvane::workspace
