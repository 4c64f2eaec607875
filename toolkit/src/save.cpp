#include "toolkit/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "cp950/cp950.h"

namespace tk {

namespace {

// Large enough that the system calls cost nothing next to the copying, small
// enough that a converted block stays in the cache and a cancel is prompt.
constexpr std::size_t kBlock = std::size_t(8) << 20;

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The end of the block that starts the rest: after a line feed where there is
// one, which never ends in the middle of a double-byte character.
std::size_t BlockEnd(std::string_view rest) {
    if (rest.size() <= kBlock) return rest.size();
    std::size_t lf = rest.rfind('\n', kBlock - 1);
    if (lf == std::string_view::npos) lf = rest.find('\n', kBlock);
    return lf == std::string_view::npos ? rest.size() : lf + 1;
}

int WriteReport(int fd, std::string_view report, const SaveConverter& convert, const SaveProgress& progress) {
    const std::size_t total = report.size();
    for (std::string_view rest = report; !rest.empty();) {
        if (progress && !progress(total - rest.size(), total)) return ECANCELED;
        const std::size_t end = BlockEnd(rest);
        const int error = convert ? WriteAll(fd, convert(rest.substr(0, end))) : WriteAll(fd, rest.substr(0, end));
        if (error) return error;
        rest.remove_prefix(end);
    }
    if (progress && !progress(total, total)) return ECANCELED;
    return 0;
}

}  // namespace

std::string Utf8WithLf(std::string_view block) {
    std::string lines;
    lines.reserve(block.size());
    for (std::size_t i = 0; i < block.size(); ++i)
        if (block[i] != '\r' || i + 1 == block.size() || block[i + 1] != '\n') lines.push_back(block[i]);
    return cp950::to_utf8(lines);
}

int SaveReport(const std::string& path, std::string_view report, const SaveConverter& convert,
               const SaveProgress& progress) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and named after the target, so that a save cut short by a
    // crash is recognisable for what it is.
    std::string temporary = folder + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno;
    temporary = pattern.data();

    // mkstemp makes the file private; the report gets what a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
    if (!error) error = WriteReport(fd, report, convert, progress);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) ::unlink(temporary.c_str());
    return error;
}

}  // namespace tk
