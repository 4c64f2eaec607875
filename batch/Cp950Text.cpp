#include "Cp950Text.h"

#include <iconv.h>

#include <cerrno>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; each unconvertible sequence is replaced by
    // replacement (or the conversion fails when there is none).
    std::optional<std::string> Convert(std::string_view in, std::optional<std::string_view> replacement)
    {
        if (!Ok()) {
            return std::nullopt;
        }
        // One CP950 byte never needs more than three UTF-8 bytes.
        std::string out(in.size() * 3 + 4, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        while (srcLeft > 0) {
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) {
                break;
            }
            if ((errno != EILSEQ && errno != EINVAL) || !replacement ||
                dstLeft < replacement->size()) {
                return std::nullopt;
            }
            for (char c : *replacement) {
                *dst++ = c;
            }
            dstLeft -= replacement->size();
            ++src;
            --srcLeft;
        }
        out.resize(out.size() - dstLeft);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string Cp950ToTerminal(std::string_view cp950)
{
    Converter toUtf8("UTF-8", "CP950");
    std::string text = toUtf8.Convert(cp950, "\xEF\xBF\xBD").value_or(std::string(cp950));
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
    return text;
}

std::optional<std::string> Utf8ToCp950(std::string_view utf8)
{
    Converter toCp950("CP950", "UTF-8");
    return toCp950.Convert(utf8, std::nullopt);
}
