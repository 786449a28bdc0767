// A command-line client of an update repository in the form the TUF conformance suite drives:
//   taldor-tuf-conformance --metadata-dir D init ROOT
//   taldor-tuf-conformance --metadata-dir D --metadata-url U refresh
//   taldor-tuf-conformance --metadata-dir D --metadata-url U --target-name N --target-base-url T
//                          --target-dir X download
// Exit status 0 on success, 1 on any failure (the reason goes to stderr).
#include "update/tuf/curl_fetcher.h"
#include "update/tuf/errors.h"
#include "update/tuf/local_storage.h"
#include "update/tuf/updater.h"

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace taldor::tuf;

// Turns one command line into one trust-store or download operation. The arguments are split once
// into named options and positional words, and the first positional word selects the command. Each
// command then looks up the options it needs, so a missing one is reported only when that command
// asks for it. Failures travel as exceptions up to main, which turns them into a message and the
// exit status.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test.
        if (argument.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                throw std::invalid_argument(argument + " needs a value");
            }
            // Takes the next word as the value whatever it looks like, and steps past it. For
            // "--metadata-dir D refresh", i moves from 1 to 2 here, and the loop then reads
            // "refresh" as positional. A repeated option keeps its last value.
            arguments.options[argument.substr(2)] = argv[++i];
        } else {
            arguments.positional.push_back(argument);
        }
    }
    return arguments;
}

// The returned reference points into the map, so it is valid only while the arguments object
// lives.
const std::string& required(const Arguments& arguments, const std::string& name) {
    const auto it = arguments.options.find(name);
    if (it == arguments.options.end()) {
        throw std::invalid_argument("--" + name + " is required");
    }
    return it->second;
}

void init(const Arguments& arguments) {
    // The command word itself is the first positional, so "init ROOT" counts as two.
    if (arguments.positional.size() != 2) {
        throw std::invalid_argument("init needs the trusted root file");
    }
    const auto root = read_file(arguments.positional[1]);
    if (!root) {
        throw std::invalid_argument("cannot read " + arguments.positional[1]);
    }
    write_file_atomically(std::filesystem::path(required(arguments, "metadata-dir")) / "root.json", *root);
}

Updater make_updater(const Arguments& arguments) {
    UpdaterConfig config;
    config.metadata_dir = required(arguments, "metadata-dir");
    config.metadata_base_url = required(arguments, "metadata-url");
    // The target options stay optional here because refresh shares this function and is run
    // without them.
    if (const auto it = arguments.options.find("target-base-url"); it != arguments.options.end()) {
        config.target_base_url = it->second;
    }
    if (const auto it = arguments.options.find("target-dir"); it != arguments.options.end()) {
        config.target_dir = it->second;
    }
    return Updater(config, std::make_shared<CurlFetcher>());
}

void download(const Arguments& arguments) {
    Updater updater = make_updater(arguments);
    // The refresh comes first so that the lookup below works from the updated metadata.
    updater.refresh();
    const std::string& name = required(arguments, "target-name");
    const auto target = updater.get_targetinfo(name);
    if (!target) {
        throw RepositoryError("the repository does not list the target " + name);
    }
    // A target already found locally is not fetched again, and the command still succeeds.
    if (!updater.find_cached_target(*target)) {
        updater.download_target(*target);
    }
}

int run(const Arguments& arguments) {
    if (arguments.positional.empty()) {
        throw std::invalid_argument("no command (init, refresh or download)");
    }
    const std::string& command = arguments.positional.front();
    if (command == "init") {
        init(arguments);
    } else if (command == "refresh") {
        make_updater(arguments).refresh();
    } else if (command == "download") {
        download(arguments);
    } else {
        throw std::invalid_argument("unknown command " + command);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Parsing happens inside the try block so that a malformed command line also ends with
        // status 1.
        return run(parse_arguments(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "taldor-tuf-conformance: %s\n", error.what());
        return 1;
    }
}
