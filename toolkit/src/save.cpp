#include "toolkit/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cp950/cp950.h"

namespace tk {

namespace {

// Large enough that the system calls and the hand-over between the threads
// cost nothing next to the copying, small enough that the two conversion
// buffers stay small and a cancel is prompt.
constexpr std::size_t kBlock = std::size_t(4) << 20;
// How much written data a save hands to the disk at a time.
constexpr std::size_t kWritebackStep = std::size_t(8) << 20;
// How often a save tells its progress (and may be cancelled).
constexpr std::size_t kProgressStep = std::size_t(8) << 20;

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

namespace {

// Converts the next block on a thread of its own while the writer writes
// the one before. The writer converts a block itself when the thread has not
// begun it, so that a thread kept waiting by a busy machine never holds the
// save up; without a thread to be had, every block is converted that way.
class ConversionAhead {
public:
    explicit ConversionAhead(const SaveConverter& convert) : convert_(convert) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~ConversionAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ConversionAhead(const ConversionAhead&) = delete;
    ConversionAhead& operator=(const ConversionAhead&) = delete;

    // The buffer stays the block's until Take has answered it.
    void Offer(std::string_view block, std::string& buffer) {
        {
            const std::lock_guard lock(mutex_);
            block_ = block;
            buffer_ = &buffer;
            state_ = State::Offered;
        }
        ready_.notify_all();
    }

    // The offered block converted; the converter's exception comes out here.
    std::string_view Take() {
        std::unique_lock lock(mutex_);
        if (state_ == State::Offered) {
            state_ = State::Idle;
            const std::string_view block = block_;
            std::string& buffer = *buffer_;
            lock.unlock();
            return convert_(block, buffer);
        }
        ready_.wait(lock, [this] { return state_ == State::Done; });
        state_ = State::Idle;
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return result_;
    }

private:
    enum class State { Idle, Offered, Converting, Done };

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stop_ || state_ == State::Offered; });
            if (stop_) return;
            state_ = State::Converting;
            const std::string_view block = block_;
            std::string& buffer = *buffer_;
            lock.unlock();
            std::string_view result;
            std::exception_ptr error;
            try {
                result = convert_(block, buffer);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            result_ = result;
            error_ = error;
            state_ = State::Done;
            ready_.notify_all();
        }
    }

    const SaveConverter& convert_;
    std::mutex mutex_;
    std::condition_variable ready_;
    State state_ = State::Idle;
    bool stop_ = false;
    std::string_view block_;
    std::string* buffer_ = nullptr;
    std::string_view result_;
    std::exception_ptr error_;
    std::thread thread_;
};

// Writes the report block by block, converting the next block while one is
// written; two buffers take turns. For a file that is to be put on the disk,
// the writeback of what is written starts while the rest is converted and
// written, so that the final sync has only the last blocks left to wait for.
int WriteBlocks(int fd, std::string_view report, const SaveConverter& convert, const SaveProgress& progress,
                bool startWriteback) {
    const std::size_t total = report.size();
    std::string buffers[2];   // outlive the converting thread
    std::optional<ConversionAhead> ahead;
    std::size_t turn = 0;
    std::string_view rest = report;
    std::size_t end = BlockEnd(rest);
    if (convert && !rest.empty()) ahead.emplace(convert).Offer(rest.substr(0, end), buffers[turn]);
    if (progress && !progress(0, total)) return ECANCELED;
    std::size_t reported = 0;
    std::size_t written = 0, flushed = 0;
    while (!rest.empty()) {
        std::string_view bytes = rest.substr(0, end);
        rest.remove_prefix(end);
        if (ahead) bytes = ahead->Take();
        if (!rest.empty()) {
            end = BlockEnd(rest);
            turn ^= 1;
            if (ahead) ahead->Offer(rest.substr(0, end), buffers[turn]);
        }
        if (const int error = WriteAll(fd, bytes)) return error;
        written += bytes.size();
        if (startWriteback && written >= flushed + 2 * kWritebackStep) {
            // A step behind the writing, on whole steps, so that no write has
            // to wait for a page that is being written back. Only a head
            // start: whatever it does not do, the final sync does.
            const std::size_t upTo = (written - kWritebackStep) / kWritebackStep * kWritebackStep;
            ::sync_file_range(fd, static_cast<off_t>(flushed), static_cast<off_t>(upTo - flushed),
                              SYNC_FILE_RANGE_WRITE);
            flushed = upTo;
        }
        const std::size_t done = total - rest.size();
        if (progress && done - reported >= kProgressStep && done < total) {
            reported = done;
            if (!progress(done, total)) return ECANCELED;
        }
    }
    if (progress && !progress(total, total)) return ECANCELED;
    return 0;
}

}  // namespace

int WriteReport(int fd, std::string_view report, const SaveConverter& convert, const SaveProgress& progress) {
    return WriteBlocks(fd, report, convert, progress, false);
}

namespace {

// The UTF-8 form of a character, its bytes from the lowest up and their
// count in the highest byte.
std::uint32_t PackedUtf8(char32_t c) {
    if (c < 0x800) return 2u << 24 | (0x80u | (c & 0x3F)) << 8 | (0xC0u | c >> 6);
    return 3u << 24 | (0x80u | (c & 0x3F)) << 16 | (0x80u | ((c >> 6) & 0x3F)) << 8 | (0xE0u | c >> 12);
}

// The packed UTF-8 form of every double-byte code (lead byte << 8 | trail
// byte), 0 where the pair is no character: a report has a few on every
// entry block, and one load is cheaper than the code page's decode.
const std::uint32_t* PairTable() {
    static const std::unique_ptr<std::uint32_t[]> table = [] {
        auto pairs = std::make_unique<std::uint32_t[]>(0x10000);
        for (unsigned code = 0x8100; code < 0x10000; ++code) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
            const cp950::Decoded d = cp950::decode(bytes, 2);
            if (d.length == 2) pairs[code] = PackedUtf8(d.character);
        }
        return pairs;
    }();
    return table.get();
}

// The UTF-8 form of the character at p[i] (a byte above 0x7F), past which
// `i` moves; `to` has room for four bytes.
char* Utf8Character(const std::uint8_t* p, std::size_t size, std::size_t& i, char* to, const std::uint32_t* pairs) {
    std::uint32_t packed = i + 1 < size ? pairs[p[i] << 8 | p[i + 1]] : 0;
    std::size_t length = 2;
    if (packed == 0) {
        const cp950::Decoded d = cp950::decode(p + i, size - i);
        packed = PackedUtf8(d.character);
        length = d.length;
    }
    std::memcpy(to, &packed, 4);
    i += length;
    return to + (packed >> 24);
}

// One byte of the slow way: a double-byte character through the code page's
// table, a CR dropped before an LF, any other byte as it is.
char* Utf8Byte(const std::uint8_t* p, std::size_t size, std::size_t& i, char* to, const std::uint32_t* pairs) {
    const std::uint8_t b = p[i];
    if (b >= 0x80) return Utf8Character(p, size, i, to, pairs);
    if (!(b == '\r' && i + 1 < size && p[i + 1] == '\n')) *to++ = static_cast<char>(b);
    ++i;
    return to;
}

// Converts whole lines into `to`, which has room for three bytes for each
// byte of the block and 32 more (a stray byte becomes the three of U+FFFD;
// steps store past what they keep), and answers the end of what was written.
char* Utf8WithLfInto(const std::uint8_t* p, std::size_t size, char* to) {
    const std::uint32_t* const pairs = PairTable();
    std::size_t i = 0;
#ifdef __SSE2__
    // Reports are mostly ASCII in lines of a few dozen bytes. A plain step
    // takes sixteen bytes whatever they hold, so that the next step's loads
    // need not wait for this one: it stores them, then stores again from the
    // byte after each CR of a CR LF over that CR (a store that drops nothing
    // lands past the kept bytes, where the next step writes). A step with a
    // byte above 0x7F keeps the bytes before it the same way and converts the
    // character; more than two line ends in a step go the slow way.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto load = [p](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    while (i + 34 <= size) {
        const __m128i chunk = load(i);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        const auto plain = static_cast<unsigned>(std::countr_zero(high | 0x10000u));
        const auto crlf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)) &
                                                _mm_movemask_epi8(_mm_cmpeq_epi8(load(i + 1), lf))) &
                          ((1u << plain) - 1);
        const unsigned rest = crlf & (crlf - 1);
        if ((rest & (rest - 1)) != 0) {
            for (const std::size_t stop = i + 16; i < stop;) to = Utf8Byte(p, size, i, to, pairs);
            continue;
        }
        const auto first = static_cast<std::size_t>(std::countr_zero(crlf | 0x10000u));
        const auto second = static_cast<std::size_t>(std::countr_zero(rest | 0x20000u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + first), load(i + first + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + second - 1), load(i + second + 1));
        const unsigned dropped = (crlf != 0 ? 1u : 0u) + (rest != 0 ? 1u : 0u);
        if (high == 0) {
            to += 16 - dropped;
            i += 16;
        } else {
            to += plain - dropped;
            i += plain;
            to = Utf8Character(p, size, i, to, pairs);
        }
    }
#endif
    while (i < size) to = Utf8Byte(p, size, i, to, pairs);
    return to;
}

}  // namespace

std::string_view Utf8WithLf(std::string_view block, std::string& buffer) {
    // The buffer only grows, so that a save fills it once and not for every
    // block.
    const std::size_t room = block.size() * 3 + 32;
    if (buffer.size() < room) buffer.resize(room);
    const char* end = Utf8WithLfInto(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), buffer.data());
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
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
    if (!error) error = WriteBlocks(fd, report, convert, progress, true);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) ::unlink(temporary.c_str());
    return error;
}

}  // namespace tk
