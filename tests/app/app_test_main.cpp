#include "app/taldor_application.h"
#include "support/test_registry.h"

// The shell's tests run inside the program's own application object.
int main(int argc, char** argv) {
    taldor::TaldorApplication app(argc, argv);
    return taldor::testing::run_registered_tests_in_application(taldor::TaldorApplication::arguments());
}
