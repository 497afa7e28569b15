#pragma once

// Reading of CSV files exported by other programs (spreadsheets, warehouse
// systems): UTF-8 with or without a byte-order mark (or, when the bytes are
// not UTF-8, Windows-1250 as Polish Excel saves it), separated by semicolons,
// commas or tabs, with quoted fields that may hold separators, doubled quotes
// and line breaks. Pure parsing: no database, no knowledge of products.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vantorelle {

// A CSV file that cannot be read: missing, unreadable, too large or not UTF-8.
class CsvReadError : public std::runtime_error {
public:
    explicit CsvReadError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace csv_reader {

// Characters of the decoded text that the delimiter sniffer looks at.
inline constexpr int SNIFF_SAMPLE_CHARS = 2048;
// The delimiters a file may use, in the order preferred when the sample
// does not tell them apart.
inline constexpr char16_t CANDIDATE_DELIMITERS[] = {u',', u'\t', u';'};
// The delimiter used when the sniffer cannot decide.
inline constexpr char16_t DEFAULT_DELIMITER = u';';
// Larger files are refused rather than read into memory.
inline constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;

// The delimiter whose count per record is the most consistent across the
// sample (quoted text does not count); nullopt when no candidate delimiter
// splits the records consistently. The last record of a sample that was cut
// off may be incomplete and is not counted when `truncated` is true.
std::optional<QChar> sniff_delimiter(const QString& sample, bool truncated = false);

// Splits text into records of fields. Quoted fields may hold the delimiter,
// line breaks and doubled quotes; a quote inside an unquoted field is kept
// as text; text after a closing quote is appended to the field; a quoted
// field left open at the end keeps what was read. Records end at "\n",
// "\r\n" or "\r"; empty lines give no record. A line break inside a quoted
// field is kept as "\n".
QList<QStringList> parse(const QString& text, QChar delimiter);

// Strict UTF-8 decoding; a leading byte-order mark is dropped. Throws
// CsvReadError for anything that is not UTF-8.
QString decode_utf8(const QByteArray& bytes);

// The encodings a file may be read in.
enum class TextEncoding { Utf8, Windows1250 };

// Said to the user after a file was read as Windows-1250.
inline const QString WINDOWS_1250_NOTICE = QStringLiteral("Plik odczytano w kodowaniu Windows-1250.");

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The text of a file's bytes: UTF-8 (decode_utf8) whenever they are UTF-8;
// otherwise Windows-1250 when they read plausibly so
// (windows_1250::decode_plausible); otherwise the CsvReadError of
// decode_utf8.
DecodedText decode_text(const QByteArray& bytes);

// Sniffs the delimiter on the first SNIFF_SAMPLE_CHARS characters (falling
// back to the semicolon) and parses the whole text with it.
QList<QStringList> read_text(const QString& text);

// Reads a file: decode_text, then read_text; `encoding`, when given, gets
// the encoding the file was read in. Throws CsvReadError.
QList<QStringList> read_file(const QString& path, TextEncoding* encoding = nullptr);

} // namespace csv_reader
} // namespace vantorelle
