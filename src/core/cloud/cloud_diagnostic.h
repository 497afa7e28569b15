#pragma once

// The command-line cloud diagnostic: where firebase_config.json is looked
// for, what was loaded, whether the cloud is ready, and one cheap read.
// Touches neither the database nor any window.

namespace vantorelle::cloud_diagnostic {

// Exit codes of run().
inline constexpr int EXIT_CLOUD_OK = 0;
inline constexpr int EXIT_LOCAL_MODE = 1;
inline constexpr int EXIT_NO_CLIENT = 2;
inline constexpr int EXIT_CONNECTION_FAILED = 3;

// Prints the report to standard output and returns the exit code.
int run(bool check_connection = true);

} // namespace vantorelle::cloud_diagnostic
