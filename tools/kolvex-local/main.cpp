// kolvex-local: a local stand-in for the KOLVEX service, bound to 127.0.0.1 only.
#include "demo_shop.h"
#include "options.h"
#include "service.h"
#include "shop.h"
#include "state_file.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    using namespace kolvex;
    std::string error;
    const std::optional<Options> options = parse_options(argc, argv, error);
    // A bad command line ends with status 2; failures to load the state or to bind end with 1.
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", error.c_str(), usage_text().c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", usage_text().c_str());
        return 0;
    }

    Json state;
    bool loaded = false;
    if (!options->state_file.empty()) {
        // No state and no error text means there is nothing to load, so a fresh state is made
        // below. An error text stops the start, which leaves the existing file as it is.
        if (std::optional<Json> from_file = load_state_file(options->state_file, error)) {
            state = std::move(*from_file);
            loaded = true;
        } else if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!loaded) {
        state = options->demo ? make_demo_state(unix_now()) : Shop::empty_state();
    }

    // Termination signals are taken by sigwait below, never by the server's threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);

    Service service(*options, std::move(state));
    // Binding comes before the first save, so a start that fails on a busy port does not write the
    // state file.
    if (!service.bind(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!loaded) {
        service.save();
    }
    std::printf("Listening on %s\n", service.address().c_str());
    // Output to a pipe is buffered, and a waiting reader would not see the address without the
    // flush.
    std::fflush(stdout);

    std::thread server([&service] { service.serve(); });
    int received = 0;
    sigwait(&stop_signals, &received);
    service.stop();
    // Once the server thread has ended, the last save covers its final changes.
    server.join();
    service.save();
    return 0;
}
