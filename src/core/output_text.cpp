/*
 * Prepares text for readers outside the program. output_text converts a whole string from Latin-1
 * to UTF-8 when the system expects UTF-8 and is_utf8 finds that the string is not UTF-8 already.
 * terminal_text runs output_text first and then replaces control characters with visible escapes,
 * so it examines the bytes that would be printed.
 */
#include "output_text.h"

#include "text_encoding.h"

namespace fsf {

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // `more` counts the continuation bytes that must follow, and `code` collects the
        // character's value, starting with the payload bits of the lead byte.
        std::size_t more = 0;
        char32_t code = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            code = b & 0x07;
        } else {
            // A continuation byte cannot start a character, 0xC0 and 0xC1 could start only
            // overlong forms, and 0xF5 and above lie beyond Unicode.
            return false;
        }
        // i + more is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is invalid and the loop below stays in bounds.
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        // Reject overlong forms, surrogates and code points beyond Unicode.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

std::string output_text(std::string_view text) {
    // Nothing to do where the system reads the program's own 8-bit set.
    if (!platform::outside_texts_are_utf8() || is_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            // Latin-1 values equal their code points, so two bytes suffice: 0xB5 gives 0xC0 | 2 =
            // 0xC2, then 0x80 | 0x35 = 0xB5.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string terminal_text(std::string_view text) {
    const std::string converted = output_text(text);
    const bool utf8 = platform::outside_texts_are_utf8();
    std::string out;
    out.reserve(converted.size());
    // Writes the prefix and then `digits` hex digits, highest first: 0x1B with two digits gives
    // "1", then "b".
    auto hex = [&out](const char* prefix, unsigned value, int digits) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += prefix;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            out += kDigits[(value >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < converted.size(); ++i) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass the test
        // for values below 0x20.
        const auto b = static_cast<unsigned char>(converted[i]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            hex("\\x", b, 2);
        } else if (utf8 && b == 0xC2 && i + 1 < converted.size() &&
                   static_cast<unsigned char>(converted[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(converted[i + 1]) <= 0x9F) {
            // Escape the controls U+0080 to U+009F too, because some terminals
            // act on them as they do on the escape character.
            hex("\\u", static_cast<unsigned char>(converted[++i]), 4);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace fsf
