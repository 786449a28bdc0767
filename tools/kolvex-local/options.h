#pragma once

#include <optional>
#include <string>

namespace kolvex {

struct Options {
    int port = 0; // 0: any free port
    bool demo = false;
    std::string state_file;
    bool rate_limit = false;
    int rate_limit_requests = 50;
    double rate_limit_seconds = 25.0;
    std::string tls_cert;
    std::string tls_key;
    std::string updates_dir; // served read-only under /updates/
    bool quiet = false;
    bool help = false;
};

// Reads the command line; gives an error text for a bad one.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);
std::string usage_text();

} // namespace kolvex
