// CP950 <-> Unicode through glibc iconv. Decoding goes through a table filled
// once from iconv, so that a view can map each character back to its bytes;
// encoding calls iconv directly.
#include "cp950.h"

#include <iconv.h>

#include <QString>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/qt.h"

namespace tk {

namespace {

constexpr char16_t kInvalid = 0;
constexpr char16_t kReplacement = 0xFFFD;

// Converts exactly `length` bytes of CP950 into one UTF-16 unit, or kInvalid.
char16_t ConvertOne(iconv_t cd, const unsigned char* bytes, std::size_t length) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(bytes[0]), length > 1 ? static_cast<char>(bytes[1]) : '\0'};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = length, outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return kInvalid;
    // Exactly one unit of the Basic Multilingual Plane, or the character is of no use here.
    if (sizeof out - outLeft != 2) return kInvalid;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                 (static_cast<unsigned char>(out[1]) << 8));
}

struct DecodeTable {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pairs;   // (lead - 0x81) * 256 + trail

    DecodeTable() : pairs(126 * 256, kInvalid) {
        iconv_t cd = iconv_open("UTF-16LE", "CP950");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            // No converter: ASCII still reads, everything else is replaced.
            for (unsigned b = 0; b < 0x80; ++b) single[b] = static_cast<char16_t>(b);
            return;
        }
        for (unsigned b = 0; b < 256; ++b) {
            unsigned char byte = static_cast<unsigned char>(b);
            single[b] = ConvertOne(cd, &byte, 1);
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail)};
                pairs[(lead - 0x81) * 256 + trail] = ConvertOne(cd, pair, 2);
            }
        iconv_close(cd);
        // U+0000 is a real character of its own byte, not a failure.
        single[0] = 0;
    }
};

const DecodeTable& Table() {
    static const DecodeTable table;
    return table;
}

}  // namespace

std::size_t cp950::DecodeUnit(const unsigned char* p, const unsigned char* end, char16_t* out) {
    const DecodeTable& t = Table();
    unsigned char lead = *p;
    if (lead >= 0x81 && lead <= 0xFE && end - p >= 2) {
        char16_t c = t.pairs[(lead - 0x81u) * 256u + p[1]];
        if (c != kInvalid) {
            *out = c;
            return 2;
        }
    }
    char16_t c = t.single[lead];
    *out = (c == kInvalid && lead != 0) ? kReplacement : c;
    return 1;
}

QString Cp950ToUnicode(std::string_view bytes) {
    QString text;
    text.resize(static_cast<qsizetype>(bytes.size()));  // at most one unit per byte
    QChar* out = text.data();
    qsizetype n = 0;
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        char16_t c;
        p += cp950::DecodeUnit(p, end, &c);
        out[n++] = QChar(c);
    }
    text.truncate(n);
    return text;
}

std::string UnicodeToCp950(const QString& text) {
    std::string result;
    if (text.isEmpty()) return result;
    iconv_t cd = iconv_open("CP950", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (QChar c : text) result.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
        return result;
    }
    const char* in = reinterpret_cast<const char*>(text.utf16());
    std::size_t inLeft = static_cast<std::size_t>(text.size()) * 2;
    std::vector<char> buffer(inLeft + 16);  // two bytes at most per UTF-16 unit
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        std::size_t rc = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        result.append(buffer.data(), outPtr);
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A character CP950 lacks (or a broken surrogate): one '?' in its place.
        std::size_t skip = 2;
        char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                              (static_cast<unsigned char>(in[1]) << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) skip = 4;
        in += skip;
        inLeft -= skip;
        result.push_back('?');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return result;
}

}  // namespace tk
