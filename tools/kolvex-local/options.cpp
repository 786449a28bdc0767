/*
 * Turns the command line into an Options value and supplies the help text. parse_options walks the
 * arguments once from left to right, lets small helpers take and check the values, and stops at
 * the first bad argument with an error text. Rules that span several options are checked after the
 * walk, when the order of the arguments no longer matters.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>

namespace kolvex {

namespace {

// Accepts a text that is a whole number from start to end. On failure the value may already have
// been overwritten, as "12ab" stores 12 before it is refused, so callers must not use it then.
bool read_int(const std::string& text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "50/25" -> 50 requests per 25 seconds.
bool read_rate(const std::string& text, Options& options) {
    // Splits at the first slash. "10/2/3" is refused because the rest, "2/3", is not one number.
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    // Read as a whole number first, since the option field is a double; both numbers must be at
    // least 1.
    int seconds = 0;
    if (!read_int(text.substr(0, slash), options.rate_limit_requests) ||
        !read_int(text.substr(slash + 1), seconds) || options.rate_limit_requests < 1 || seconds < 1) {
        return false;
    }
    options.rate_limit_seconds = seconds;
    return true;
}

} // namespace

std::string usage_text() {
    return "Usage: kolvex-local [options]\n"
           "A local KOLVEX service on 127.0.0.1 for training, trying out and tests.\n\n"
           "  --port N              port to listen on; 0 (default) picks a free one\n"
           "  --demo                start with the demo shop (when no state file exists yet)\n"
           "  --state FILE          load the data from FILE (JSON) and save every change there\n"
           "  --rate-limit[=N/S]    answer 429 with Retry-After beyond N requests in S seconds\n"
           "                        (default 50/25)\n"
           "  --tls-cert FILE       serve HTTPS with this certificate (PEM) ...\n"
           "  --tls-key FILE        ... and this private key (PEM)\n"
           "  --updates DIR         serve DIR read-only under /updates/ (a static update\n"
           "                        repository: /updates/metadata/..., /updates/targets/...)\n"
           "  --quiet               do not log requests\n"
           "  --help                show this text\n\n"
           "The first line printed is the address, \"Listening on http://127.0.0.1:PORT\".\n"
           "Tests steer the service through /__control/ (journal, faults, reset, state).\n";
}

// Gives the options, or nothing with the reason in error. The caller should pass an empty error,
// because the port branch keeps a text that is already there. When an option is repeated, the
// later value wins.
std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the value of the current option and moves i past it, so
        // the loop does not read it again as an option.
        auto next = [&](std::string& target) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--port") {
            if (!next(value) || !read_int(value, options.port) || options.port < 0 || options.port > 65535) {
                // Keeps the "needs a value" text from next and fills in the range message when a
                // value was given but is not usable.
                error = error.empty() ? "--port needs a number from 0 to 65535" : error;
                return std::nullopt;
            }
        } else if (arg == "--state") {
            if (!next(options.state_file)) {
                return std::nullopt;
            }
        } else if (arg == "--rate-limit") {
            // The bare form switches the limit on and leaves the numbers as they are, 50 in 25
            // seconds unless an earlier argument set them.
            options.rate_limit = true;
        } else if (arg.rfind("--rate-limit=", 0) == 0) {
            options.rate_limit = true;
            // The prefix "--rate-limit=" is 13 characters long, so "50/25" is what remains.
            if (!read_rate(arg.substr(13), options)) {
                error = "--rate-limit=N/S needs two whole numbers, such as 50/25";
                return std::nullopt;
            }
        } else if (arg == "--updates") {
            if (!next(options.updates_dir)) {
                return std::nullopt;
            }
        } else if (arg == "--tls-cert") {
            if (!next(options.tls_cert)) {
                return std::nullopt;
            }
        } else if (arg == "--tls-key") {
            if (!next(options.tls_key)) {
                return std::nullopt;
            }
        } else {
            error = "Unknown option: " + arg;
            return std::nullopt;
        }
    }
    // True when exactly one of the two was given. Service looks at the certificate alone to choose
    // HTTPS, so it depends on this check for the key.
    if (options.tls_cert.empty() != options.tls_key.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    return options;
}

} // namespace kolvex
