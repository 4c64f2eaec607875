#include "toolkit/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

}  // namespace

int WriteReport(int fd, std::string_view report, const SaveConverter& convert, const SaveProgress& progress) {
    const std::size_t total = report.size();
    std::string converted;   // one buffer for every block
    for (std::string_view rest = report; !rest.empty();) {
        if (progress && !progress(total - rest.size(), total)) return ECANCELED;
        const std::size_t end = BlockEnd(rest);
        int error;
        if (convert) {
            convert(rest.substr(0, end), converted);
            error = WriteAll(fd, converted);
        } else {
            error = WriteAll(fd, rest.substr(0, end));
        }
        if (error) return error;
        rest.remove_prefix(end);
    }
    if (progress && !progress(total, total)) return ECANCELED;
    return 0;
}

void Utf8WithLf(std::string_view block, std::string& out) {
    // Reports are mostly ASCII: runs without a CR or a byte above 0x7F are
    // copied sixteen bytes at a time, and only a double-byte character goes
    // through the code page's table. A two-byte character takes at most three
    // bytes in UTF-8; only a stray byte (three for its U+FFFD) can outgrow the
    // first guess.
    out.resize(block.size() * 3 / 2 + 16);
    char* to = out.data();
    const auto* p = reinterpret_cast<const std::uint8_t*>(block.data());
    const std::size_t size = block.size();
    std::size_t i = 0;
    auto room = [&](std::size_t bytes) {
        if (out.size() - static_cast<std::size_t>(to - out.data()) >= bytes) return;
        const auto used = static_cast<std::size_t>(to - out.data());
        out.resize(out.size() * 2 + bytes);
        to = out.data() + used;
    };
    while (i < size) {
#ifdef __SSE2__
        while (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const int special = _mm_movemask_epi8(chunk) |
                                _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')));
            room(16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
            if (special) {
                // Every line ends in CR LF: the plain bytes before the CR are
                // already stored, so the line costs one step here, not one
                // step for each of its last sixteen bytes.
                const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(special)));
                to += plain;
                i += plain;
                break;
            }
            to += 16;
            i += 16;
        }
        if (i >= size) break;
#endif
        room(3);
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            if (!(b == '\r' && i + 1 < size && p[i + 1] == '\n')) *to++ = static_cast<char>(b);
            ++i;
            continue;
        }
        const cp950::Decoded d = cp950::decode(p + i, size - i);
        const char32_t c = d.character;
        if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        i += d.length;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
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
