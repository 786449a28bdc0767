#include "test_registry.h"

int main(int argc, char** argv) {
    return taldor::testing::run_registered_tests(argc, argv);
}
