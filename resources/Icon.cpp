// The application icon: a certificate with a red seal, drawn in the
// 16-colour palette, at 32 x 32 and 16 x 16.
#include <array>
#include <cstdint>
#include <string_view>

#include "console_resources.h"
#include "resource.h"

namespace {

// One letter per palette entry; a blank is transparent.
struct PaletteEntry {
    char key;
    std::uint32_t argb;
};
// Colour scans this table in order and returns the first matching key, so keys must stay distinct;
// keys are case-sensitive, so 'r' and 'R' are different entries.
constexpr std::array<PaletteEntry, 16> kPalette{{
    {'k', 0xFF000000}, {'R', 0xFF800000}, {'G', 0xFF008000}, {'Y', 0xFF808000},
    {'B', 0xFF000080}, {'M', 0xFF800080}, {'C', 0xFF008080}, {'s', 0xFFC0C0C0},
    {'g', 0xFF808080}, {'r', 0xFFFF0000}, {'l', 0xFF00FF00}, {'y', 0xFFFFFF00},
    {'b', 0xFF0000FF}, {'m', 0xFFFF00FF}, {'c', 0xFF00FFFF}, {'w', 0xFFFFFFFF},
}};

// Each string is one pixel row, top row first, and each character is one pixel, left to right,
// looked up in kPalette; a character missing from the palette, such as the blank, becomes a fully
// transparent pixel.
constexpr std::string_view kIcon32[] = {
    "                                ",
    "                                ",
    "                                ",
    " BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB ",
    " BwwwwwwwwwwwwwwwwwwwwwwwwwwwwBg",
    " BwCCCCCCCCCCCCCCCCCCCCCCCCCCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwwwkkkkkkkkkkkkkkkkwwwwCwBg",
    " BwCwwwwwkwkwkwkwkwkwkwwwwwwCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwggggggggggggggggggggwwCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwggggggggggggggggggwwwwCwBg",
    " BwCwwwwwwwwwwwwwwwwwwwwwwwwCwBg",
    " BwCwwgggggggggggwwwRRRRRwwwCwBg",
    " BwCwwwwwwwwwwwwwwwRRrrrRRwwCwBg",
    " BwCwwgggggggggwwwRrrrrrrrRwCwBg",
    " BwCwwwwwwwwwwwwwRRrrrrrrrRRCwBg",
    " BwCwwwwwwwwwwwwwRrrryyyrrrRCwBg",
    " BwCwwwwwwwwwwwwwRrrryyyrrrRCwBg",
    " BwCwwwwwwwwwwwwwRrrryyyrrrRCwBg",
    " BwCCCCCCCCCCCCCCRRrrrrrrrRRCwBg",
    " BwwwwwwwwwwwwwwwwRrrrrrrrRwwwBg",
    " BBBBBBBBBBBBBBBBBBRRrrrRRBBBBBg",
    "  ggggggggggggggggrRRRRRRRrggggg",
    "                  rR     Rr     ",
    "                 rR       Rr    ",
    "                 rR       Rr    ",
    "                                ",
    "                                ",
};

// Same encoding as kIcon32, at 16 rows of 16 characters.
constexpr std::string_view kIcon16[] = {
    "                ",
    "BBBBBBBBBBBBBBB ",
    "BwwwwwwwwwwwwwBg",
    "BwwwkkkkkkkwwwBg",
    "BwwwwwwwwwwwwwBg",
    "BwgggggggggggwBg",
    "BwwwwwwwwwwwwwBg",
    "BwgggggggwwwwwBg",
    "BwwwwwwwwwRRRwBg",
    "BwwwwwwwwRrrrRBg",
    "BwwwwwwwwRryrRBg",
    "BwwwwwwwwRrrrRBg",
    "BBBBBBBBBrRRRrBg",
    "  gggggggrRggrgg",
    "         r   r  ",
    "         r   r  ",
};

// N is the number of rows, so this holds only when every row is exactly as long as there are rows;
// a row one character short or long fails here instead of shifting the pixels after it.
template <std::size_t N>
constexpr bool Square(const std::string_view (&rows)[N])
{
    for (std::string_view row : rows) {
        if (row.size() != N) {
            return false;
        }
    }
    return true;
}
// An edit that breaks the square shape of either map stops the build.
static_assert(Square(kIcon32) && Square(kIcon16));

// A linear search over the 16 entries; the 0 returned for an unknown key has an alpha of zero,
// which is what makes blanks transparent.
std::uint32_t Colour(char key)
{
    for (const PaletteEntry& entry : kPalette) {
        if (entry.key == key) {
            return entry.argb;
        }
    }
    return 0;  // transparent
}

// Width and height are both N, and pixels are appended row by row in map order, so the 32-pixel
// map gives 1024 values.
template <std::size_t N>
tk::IconImage Image(const std::string_view (&rows)[N])
{
    tk::IconImage image{static_cast<int>(N), static_cast<int>(N), {}};
    image.argb.reserve(N * N);
    for (std::string_view row : rows) {
        for (char key : row) {
            image.argb.push_back(Colour(key));
        }
    }
    return image;
}

}  // namespace

// Both sizes are filed under the one IDR_MAINFRAME identifier, the 32-pixel image first.
tk::IconResource BuildApplicationIcon()
{
    return {IDR_MAINFRAME, {Image(kIcon32), Image(kIcon16)}};
}
