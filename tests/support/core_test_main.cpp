#include "test_registry.h"

#include <QCoreApplication>

// The main of a widget-free test executable: runs its test classes without any GUI.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return taldor::testing::run_registered_tests_in_application(QCoreApplication::arguments());
}
