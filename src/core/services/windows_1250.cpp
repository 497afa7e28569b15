/*
 * Decodes single bytes through a fixed table and decides whether a whole buffer reads as
 * Windows-1250 text. decode_plausible works in three steps: it rejects a leading Unicode
 * byte-order mark, maps each byte while refusing control bytes and undefined ones, and then scans
 * every non-ASCII character against its neighbours. Letters need a letter beside them. Symbols
 * must not sit between two letters. Anything else must be listed punctuation.
 */
#include "core/services/windows_1250.h"

#include <array>

namespace vantorelle::windows_1250 {

namespace {

// Bytes 0x80..0xFF; 0 marks the bytes the code page leaves undefined.
constexpr std::array<char16_t, 128> HIGH_HALF = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Punctuation of ordinary text: may stand anywhere, also between letters
// ("O’Brien", "Kraków–Gdańsk", a soft hyphen, a no-break space).
bool is_text_punctuation(char16_t c)
{
    switch (c) {
    case 0x201A: case 0x201E: case 0x2026: case 0x2018: case 0x2019: case 0x201C: case 0x201D:
    case 0x2022: case 0x2013: case 0x2014: case 0x00A0: case 0x00AD: case 0x00B7: case 0x2039:
    case 0x203A: case 0x00AB: case 0x00BB:
        return true;
    default:
        return false;
    }
}

// Symbols of ordinary text that never stand between two letters ("5 °C",
// "§ 3", "2 × 100 g", "10 €").
bool is_text_symbol(char16_t c)
{
    switch (c) {
    case 0x20AC: case 0x2020: case 0x2021: case 0x2030: case 0x2122: case 0x00A4: case 0x00A6:
    case 0x00A7: case 0x00A9: case 0x00AC: case 0x00AE: case 0x00B0: case 0x00B1: case 0x00B6:
    case 0x00D7: case 0x00F7:
        return true;
    default:
        return false;
    }
}

bool is_letter(const QString& text, qsizetype i)
{
    // Indexes outside the text count as non-letters, so a character at either end of the text is
    // judged by its one real neighbour only.
    return i >= 0 && i < text.size() && text.at(i).isLetter();
}

} // namespace

char16_t to_unicode(unsigned char byte)
{
    // ASCII bytes map to themselves; a byte from 0x80 up indexes the table at byte minus 0x80, so
    // byte 0x85 reads HIGH_HALF[5].
    return byte < 0x80 ? char16_t(byte) : HIGH_HALF[byte - 0x80];
}

std::optional<QString> decode_plausible(const QByteArray& bytes)
{
    // A byte-order mark declares a Unicode encoding: such a file is not
    // read as anything else.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return std::nullopt;
    }
    QString text;
    // Each byte yields exactly one UTF-16 unit, so the decoded text is as long as the byte array.
    text.reserve(bytes.size());
    for (const char raw : bytes) {
        const auto byte = static_cast<unsigned char>(raw);
        // Tab, line feed and carriage return are the only control bytes let through; DEL (0x7F) is
        // refused as well.
        const bool control = (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
        const char16_t c = to_unicode(byte);
        // c == 0 can only come from an undefined table entry here, since a literal zero byte was
        // already refused as a control byte.
        if (control || c == 0) {
            return std::nullopt;
        }
        text.append(QChar(c));
    }
    // A second pass is needed because each character's verdict depends on the decoded characters
    // on both sides of it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // ASCII characters always pass; only characters from the table's half are judged.
        if (c < 0x80) {
            continue;
        }
        const bool after_letter = is_letter(text, i - 1);
        const bool before_letter = is_letter(text, i + 1);
        if (text.at(i).isLetter()) {
            // A non-ASCII letter with no letter on either side, for example between two spaces,
            // makes the whole buffer implausible.
            if (!after_letter && !before_letter) {
                return std::nullopt;
            }
        } else if (is_text_symbol(c)) {
            // A symbol with letters on both sides rejects the buffer; with a letter on one side
            // only, it passes.
            if (after_letter && before_letter) {
                return std::nullopt;
            }
        } else if (!is_text_punctuation(c)) {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace vantorelle::windows_1250
