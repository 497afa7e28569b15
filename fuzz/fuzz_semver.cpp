// SemVer::parse on arbitrary text (two versions, one per line): a parsed
// version prints back to text that parses to an equal version, and ordering
// is antisymmetric.

#include "core/updater/semver.h"
#include "core/updater/updater_errors.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace vantorelle;

namespace {

// A parsed version must print to text that parses back to an equal version and prints the same
// text again. A VersionError only means the text is not a version and gives nullopt.
std::optional<SemVer> parse_or_none(const QString& text)
{
    try {
        SemVer version = SemVer::parse(text);
        const QString printed = version.to_string();
        const SemVer again = SemVer::parse(printed);
        if (!(again == version) || again.to_string() != printed)
            fuzzing::fail("version does not print back", text + QStringLiteral(" -> ") + printed);
        return version;
    } catch (const VersionError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzing::as_text(data, size);
    // Splits at the first newline only; without a newline only the left version is read, and
    // everything after the newline is parsed as one text.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const auto left = parse_or_none(cut < 0 ? text : text.left(cut));
    const auto right = cut < 0 ? std::nullopt : parse_or_none(text.mid(cut + 1));
    if (left && right) {
        const auto forward = *left <=> *right;
        const auto backward = *right <=> *left;
        // Antisymmetry: left < right exactly when right > left, and each compares equal to the
        // other exactly when the other does too.
        if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0))
            fuzzing::fail("ordering is not antisymmetric", text);
        if (forward == 0 && qHash(*left) != qHash(*right))
            fuzzing::fail("equal versions hash differently", text);
        // is_newer_version must be true exactly when left orders above right.
        if (updater::is_newer_version(*left, *right) != (forward > 0))
            fuzzing::fail("is_newer_version disagrees with ordering", text);
    }
    return 0;
}
