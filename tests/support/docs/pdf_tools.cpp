/*
 * Runs poppler's pdftotext and pdfinfo as child processes and parses what they print to standard
 * output. Each helper returns an empty text, zero or nullopt when a tool is missing, fails or
 * times out. The text helpers share extract, which asks for UTF-8 and turns ligature glyphs back
 * into letters. The page size and page count parse the pdfinfo report.
 */
#include "support/docs/pdf_tools.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vantorelle::testing {

namespace {

// Waits up to 60 seconds. A program that cannot start, crashes, exits non-zero or runs longer
// gives nullopt, and only standard output is kept.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> pdf_info(const QString& path)
{
    return run(QStringLiteral("pdfinfo"), {path});
}

} // namespace

bool poppler_available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

namespace {

// Page options go between the mode and the encoding option, and "-" as the output file sends the
// text to standard output. A failed run yields an empty text.
QString extract(const QString& path, const QString& mode, const QStringList& pages = {})
{
    QString text = run(QStringLiteral("pdftotext"), QStringList{mode} + pages + QStringList{QStringLiteral("-enc"),
                                                     QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                       .value_or(QString());
    // The PDF may set "fi", "fl" … as one ligature glyph; read them as letters.
    QString letters;
    letters.reserve(text.size());
    for (const QChar ch : text) {
        // U+FB00–U+FB06 are the Latin ligatures; compatibility normalization splits each one into
        // its letters, so one "fi" glyph becomes "f" and "i".
        if (ch.unicode() >= 0xFB00 && ch.unicode() <= 0xFB06) {
            letters += QString(ch).normalized(QString::NormalizationForm_KC);
        } else {
            letters += ch;
        }
    }
    return letters;
}

} // namespace

QString pdf_text(const QString& path)
{
    return extract(path, QStringLiteral("-layout"));
}

QString pdf_flow_text(const QString& path)
{
    return extract(path, QStringLiteral("-raw")).simplified();
}

QString pdf_page_flow_text(const QString& path, int page)
{
    const QString number = QString::number(page);
    return extract(path, QStringLiteral("-raw"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number}).simplified();
}

QList<PdfWord> pdf_page_words(const QString& path, int page)
{
    const QString number = QString::number(page);
    const QString boxes = extract(path, QStringLiteral("-bbox"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number});
    // Captures yMin, yMax and the word text, and the height is yMax − yMin. The x coordinates are
    // matched but not kept.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    auto matches = word.globalMatch(boxes);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString text = match.captured(3);
        // &amp; is replaced last so that an escaped "&amp;lt;" ends as "&lt;" and not "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append(PdfWord{text, match.captured(2).toDouble() - match.captured(1).toDouble()});
    }
    return words;
}

std::optional<QSizeF> pdf_page_size(const QString& path)
{
    const std::optional<QString> info = pdf_info(path);
    if (!info.has_value()) {
        return std::nullopt;
    }
    // Only the first "Page size" line of the report is read.
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(*info);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

int pdf_page_count(const QString& path)
{
    const std::optional<QString> info = pdf_info(path);
    if (!info.has_value()) {
        return 0;
    }
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch match = pages.match(*info);
    // A report without a Pages line also gives 0.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

std::optional<double> pdf_first_word_left(const QString& path)
{
    // Calls pdftotext directly instead of going through extract, because only the xMin of the
    // first word element is needed and ligatures play no part.
    const std::optional<QString> boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    if (!boxes.has_value()) {
        return std::nullopt;
    }
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\""));
    const QRegularExpressionMatch match = word.match(*boxes);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

bool is_pdf_file(const QString& path)
{
    QFile file(path);
    // Only the five-byte "%PDF-" signature is checked, not the rest of the file.
    return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}

} // namespace vantorelle::testing
