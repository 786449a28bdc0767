#include "test_registry.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

namespace taldor::testing {

std::vector<TestFactory>& registered_tests() {
    static std::vector<TestFactory> tests;
    return tests;
}

int run_registered_tests_in_application(const QStringList& arguments) {
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (const TestFactory& factory : registered_tests()) {
        std::unique_ptr<QObject> test = factory();
        if (QTest::qExec(test.get(), arguments) != 0) {
            ++failed;
        }
    }
    return failed;
}

} // namespace taldor::testing
