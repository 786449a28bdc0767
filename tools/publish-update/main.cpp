// The maker's tool for the update repository:
//   publish-update init    --repo DIR --key FILE [--days N]
//   publish-update add     --repo DIR --key FILE [--days N] ARCHIVE...
//   publish-update refresh --repo DIR --key FILE [--days N]
// The key file holds the private key of the repository; keep it outside the repository (the tool
// refuses a key file inside it) and out of version control. Exit status 0 on success, 1 on failure.
#include "update_repository.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using taldor::publish::PublishOptions;

struct Command {
    std::string name;
    PublishOptions options;
    std::vector<std::string> files;
};

Command parse_command(int argc, char** argv) {
    if (argc < 2) {
        throw std::invalid_argument(
            "usage: publish-update init|add|refresh --repo DIR --key FILE [--days N] [ARCHIVE...]");
    }
    Command command;
    command.name = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--repo" && has_value) {
            command.options.repository = argv[++i];
        } else if (argument == "--key" && has_value) {
            command.options.key_file = argv[++i];
        } else if (argument == "--days" && has_value) {
            command.options.valid_for = std::chrono::days(std::stoi(argv[++i]));
        } else if (argument.rfind("--", 0) == 0) {
            throw std::invalid_argument("unknown option or missing value: " + argument);
        } else {
            command.files.push_back(argument);
        }
    }
    if (command.options.repository.empty() || command.options.key_file.empty()) {
        throw std::invalid_argument("--repo and --key are required");
    }
    return command;
}

void run(const Command& command) {
    if (command.name == "init") {
        taldor::publish::init_repository(command.options);
    } else if (command.name == "add") {
        if (command.files.empty()) {
            throw std::invalid_argument("add needs at least one file");
        }
        for (const std::string& file : command.files) {
            taldor::publish::add_target(command.options, file);
        }
    } else if (command.name == "refresh") {
        taldor::publish::refresh_repository(command.options);
    } else {
        throw std::invalid_argument("unknown command: " + command.name);
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        run(parse_command(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "publish-update: %s\n", error.what());
        return 1;
    }
}
