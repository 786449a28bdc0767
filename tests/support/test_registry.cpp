/*
 * Holds the list of test classes that registrars fill before main starts, and picks from it by the
 * first command line argument: print the names, run one class, or run all that are not kept for
 * running by name.
 */
#include "test_registry.h"

#include <QStandardPaths>
#include <QTest>
#include <cstdio>

namespace taldor::testing {

namespace {

bool is_class_listing(const QString& argument) {
    return argument == QLatin1String("-classes") || argument == QLatin1String("--list-classes");
}

QStringList listed_class_names() {
    QStringList names;
    for (const RegisteredTest& test : registered_tests()) {
        if (!test.only_by_name) {
            names.append(test.name);
        }
    }
    return names;
}

// The pointer leads into the registry's vector, so it holds only while nothing more is registered.
const RegisteredTest* find_test(const QString& name) {
    for (const RegisteredTest& test : registered_tests()) {
        if (test.name == name) {
            return &test;
        }
    }
    return nullptr;
}

int run_test(const RegisteredTest& test, const QStringList& arguments) {
    std::unique_ptr<QObject> object = test.factory();
    return QTest::qExec(object.get(), arguments);
}

} // namespace

// A local static is built on first use, so registrars in other files can call this during static
// initialisation in whatever order they run.
std::vector<RegisteredTest>& registered_tests() {
    static std::vector<RegisteredTest> tests;
    return tests;
}

int run_registered_tests_in_application(const QStringList& arguments) {
    QStandardPaths::setTestModeEnabled(true);
    // Index 0 is the program; value() gives an empty string when nothing follows it.
    const QString first = arguments.value(1);
    if (is_class_listing(first)) {
        for (const QString& name : listed_class_names()) {
            std::printf("%s\n", qPrintable(name));
        }
        return 0;
    }
    // A leading dash is an option for QtTest, so the whole set runs with it.
    if (!first.isEmpty() && !first.startsWith(QLatin1Char('-'))) {
        const RegisteredTest* test = find_test(first);
        if (test == nullptr) {
            std::fprintf(stderr, "Unknown test class \"%s\"; the classes of this executable are: %s\n",
                         qPrintable(first), qPrintable(listed_class_names().join(QStringLiteral(", "))));
            return 1;
        }
        QStringList rest = arguments;
        // QtTest would take the class name for a test function: "tst_app MainWindowTest
        // someFunction" becomes "tst_app someFunction".
        rest.removeAt(1);
        return run_test(*test, rest);
    }
    int failed = 0;
    for (const RegisteredTest& test : registered_tests()) {
        if (!test.only_by_name && run_test(test, arguments) != 0) {
            ++failed;
        }
    }
    return failed;
}

} // namespace taldor::testing
