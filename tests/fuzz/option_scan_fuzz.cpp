// Fuzz target: the option scan over any command line. The input is split at
// NUL bytes into arguments; the scheme chosen must be the one that a plain
// reading of the rule gives (slash arguments from the first on, an M or m
// anywhere after the slash), whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "toolkit/draw.h"

namespace {

int expected_scheme(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.empty() || a[0] != '/') return 0;
        if (a.find_first_of("Mm", 1) != std::string::npos) return 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = {"POINTSMITH.EXE"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0) arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    colour_scheme = 0;
    scan_options(static_cast<int>(arguments.size()), argv.data());
    if (colour_scheme != expected_scheme(arguments)) std::abort();
    return 0;
}
