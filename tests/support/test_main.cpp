#include "test_registry.h"

#include <QApplication>

// The main of a room's test executable: runs the test classes its files register.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return taldor::testing::run_registered_tests_in_application(QApplication::arguments());
}
