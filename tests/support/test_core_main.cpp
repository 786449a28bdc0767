#include "test_registry.h"

#include <QCoreApplication>

// The main of a test executable without widgets (NO_WIDGETS in taldor_add_room_test).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return taldor::testing::run_registered_tests_in_application(QCoreApplication::arguments());
}
