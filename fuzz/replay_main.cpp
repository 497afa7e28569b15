// Replays inputs through a fuzz target without libFuzzer: every file named
// on the command line, or every file of every directory named, once each.
// Used by builds without fuzzing (g++, CI) so the targets keep compiling and
// their seed corpora keep passing.
//
// With --mutations N it then runs a short smoke fuzz: N inputs made from the
// seeds by a fixed-seed mutator (bit flips, odd bytes, cut, copied and
// spliced pieces), stopping early after --seconds S. The same seeds and
// options always give the same inputs, so a failure names its case number;
// --case K runs only that input and writes it to fuzz_case_K.bin in the
// working directory, ready for the libFuzzer binary of scripts/fuzz.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

// What is running now, for the crash message (written by a signal handler,
// so it is kept ready as plain text).
char g_current[512] = "";

void on_fatal_signal(int signal_number)
{
    const char prefix[] = "\nfuzz replay: fatal signal while running ";
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, g_current, std::strlen(g_current));
    [[maybe_unused]] auto c = ::write(STDERR_FILENO, "\n", 1);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_crash_report()
{
    for (int signal_number : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(signal_number, on_fatal_signal);
}

void set_current(const std::string& what)
{
    std::snprintf(g_current, sizeof g_current, "%s", what.c_str());
}

void run_input(const Bytes& input)
{
    // A copy on the heap of exactly the input's size, so an overread is
    // caught by AddressSanitizer when it is on.
    Bytes copy(input);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

bool read_file(const std::filesystem::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Bytes that parsers of text, JSON, XML, CSV and ZIP treat specially.
constexpr std::uint8_t kInterestingBytes[] = {
    0x00, 0x01, 0x7F, 0x80, 0xFF, 0xC3, 0xE2, '"', '\\', '\n', '\r', '\t', ';', ',', '.', '-',
    '+', '0', '9', '<', '>', '&', '{', '}', '[', ']', ':', '/', 'e', ' ',
};

constexpr std::string_view kInterestingTokens[] = {
    "-1", "0", "99999999999999999999", "1e308", "-1e308", "NaN", "inf", "0x7fffffff",
    "4294967296", "\"\"", "null", "true", "{}", "[]", "<!DOCTYPE", "]]>", "&#0;",
    "\xEF\xBB\xBF", "\xC3", "\xF0\x9F\x98\x80", "PK\x03\x04", "PK\x01\x02", "PK\x05\x06",
};

class Mutator {
public:
    Mutator(const std::vector<Bytes>& seeds, std::uint32_t seed)
        : m_seeds(seeds)
        , m_random(seed)
    {
    }

    Bytes next()
    {
        Bytes data = m_seeds[pick(m_seeds.size())];
        const std::size_t steps = 1 + pick(4);
        for (std::size_t i = 0; i < steps; ++i)
            mutate(data);
        return data;
    }

private:
    std::size_t pick(std::size_t bound) { return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random); }

    void mutate(Bytes& data)
    {
        switch (pick(data.empty() ? 2 : 8)) {
        case 0: { // insert an odd byte
            const std::size_t at = pick(data.size() + 1);
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), kInterestingBytes[pick(std::size(kInterestingBytes))]);
            break;
        }
        case 1: { // insert a token
            const std::string_view token = kInterestingTokens[pick(std::size(kInterestingTokens))];
            const std::size_t at = pick(data.size() + 1);
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
            break;
        }
        case 2: // flip a bit
            data[pick(data.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
        case 3: // overwrite a byte
            data[pick(data.size())] = kInterestingBytes[pick(std::size(kInterestingBytes))];
            break;
        case 4: { // cut a piece out
            const std::size_t from = pick(data.size());
            const std::size_t length = 1 + pick(std::min<std::size_t>(data.size() - from, 64));
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + length));
            break;
        }
        case 5: // truncate
            data.resize(pick(data.size()));
            break;
        case 6: { // repeat a piece
            const std::size_t from = pick(data.size());
            const std::size_t length = 1 + pick(std::min<std::size_t>(data.size() - from, 256));
            const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + length));
            const std::size_t at = pick(data.size() + 1);
            const std::size_t times = 1 + pick(8);
            for (std::size_t i = 0; i < times; ++i)
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
            break;
        }
        default: { // splice with another seed
            const Bytes& other = m_seeds[pick(m_seeds.size())];
            if (other.empty())
                break;
            data.resize(pick(data.size() + 1));
            data.insert(data.end(), other.begin() + static_cast<std::ptrdiff_t>(pick(other.size())), other.end());
            break;
        }
        }
    }

    const std::vector<Bytes>& m_seeds;
    std::mt19937 m_random;
};

bool parse_count(const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= 0;
}

int usage(const char* program)
{
    std::fprintf(stderr,
        "usage: %s [--mutations N] [--seconds S] [--seed N] [--case K] FILE_OR_DIRECTORY...\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    install_crash_report();

    long long mutations = 0;
    long long seconds = 0;
    long long random_seed = 1;
    long long only_case = -1;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        long long* target = nullptr;
        if (arg == "--mutations")
            target = &mutations;
        else if (arg == "--seconds")
            target = &seconds;
        else if (arg == "--seed")
            target = &random_seed;
        else if (arg == "--case")
            target = &only_case;
        if (target != nullptr) {
            if (i + 1 >= argc || !parse_count(argv[i + 1], *target))
                return usage(argv[0]);
            ++i;
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.empty())
        return usage(argv[0]);

    std::vector<std::filesystem::path> files;
    for (const auto& path : paths) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }

    std::vector<Bytes> seeds(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!read_file(files[i], seeds[i]))
            return 1;

    if (only_case < 0) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            set_current("seed " + files[i].string());
            run_input(seeds[i]);
        }
        std::printf("replayed %zu inputs\n", files.size());
    }

    const long long last_case = only_case >= 0 ? only_case : mutations - 1;
    if (last_case < 0)
        return 0;
    Mutator mutator(seeds, static_cast<std::uint32_t>(random_seed));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long long ran = 0;
    for (long long k = 0; k <= last_case; ++k) {
        const Bytes input = mutator.next();
        if (only_case >= 0 && k != only_case)
            continue;
        set_current("mutation case " + std::to_string(k) + " (seed " + std::to_string(random_seed)
            + "; reproduce with --seed " + std::to_string(random_seed) + " --case " + std::to_string(k) + ")");
        if (only_case >= 0) {
            const std::string name = "fuzz_case_" + std::to_string(k) + ".bin";
            std::ofstream out(name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            std::printf("case %lld written to %s\n", k, name.c_str());
        }
        run_input(input);
        ++ran;
        if (seconds > 0 && only_case < 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    std::printf("ran %lld mutated inputs\n", ran);
    return 0;
}
