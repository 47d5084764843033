/*
 * Builds a printable copy of a name one byte at a time. Backslash, newline, tab and carriage
 * return get two-character escapes, other bytes below 0x20 and 0x7f become \xHH, and every other
 * byte is copied unchanged.
 */
#include "converter/shown_name.h"

namespace pelomar::converter {

std::string shownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\\':
                shown += "\\\\";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\r':
                shown += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    shown += "\\x";
                    // High nibble, then low: byte 0x07 gives kHex[0] and kHex[7], so the text
                    // \x07.
                    shown += kHex[byte >> 4];
                    shown += kHex[byte & 0xf];
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

}  // namespace pelomar::converter
