// The Qt backend's side of the one CP950 codec: QString in and out.
#include "cp950.h"

#include <QString>

#include "cp950/cp950.h"
#include "toolkit/qt.h"

namespace tk {

std::size_t cp950::DecodeUnit(const unsigned char* p, const unsigned char* end, char16_t* out) {
    const ::cp950::Decoded d = ::cp950::decode(p, static_cast<std::size_t>(end - p));
    *out = d.character;
    return d.length;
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
    result.reserve(static_cast<std::size_t>(text.size()) * 2);
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const auto size = static_cast<std::size_t>(text.size());
    for (std::size_t i = 0; i < size; ++i) {
        char32_t cp = units[i];
        // A pair of surrogates is one character; a lone one is none.
        if (QChar::isHighSurrogate(cp) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            cp = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        std::uint8_t code[2];
        const std::size_t n = ::cp950::encode(cp, code);
        // A character CP950 lacks: one '?' in its place.
        if (n == 0) result += '?';
        else result.append(reinterpret_cast<const char*>(code), n);
    }
    return result;
}

}  // namespace tk
