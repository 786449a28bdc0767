#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace taldor::testing {

// Lets one test executable per room hold several QtTest classes, one per file: each file
// registers its class with TALDOR_REGISTER_TEST. The room's main runs them all, or only the
// class named by its first argument:
//   tst_app                                    every class, each with the same arguments
//   tst_app MainWindowTest someFunction -o out.xml,xml
//                                              one class; the other arguments go to QtTest
//   tst_app --list-classes  (or -classes)      the names of the classes, one a line
// CTest runs every class as an entry of its own (tests/CMakeLists.txt finds them by reading
// the TALDOR_REGISTER_TEST lines of the room's sources).
using TestFactory = std::function<std::unique_ptr<QObject>()>;

struct RegisteredTest {
    QString name;
    TestFactory factory;
    // Run only when named: classes that other tests start in a process of their own.
    bool only_by_name = false;
};

std::vector<RegisteredTest>& registered_tests();

struct TestRegistrar {
    TestRegistrar(const char* name, TestFactory factory, bool only_by_name = false) {
        registered_tests().push_back({QString::fromLatin1(name), std::move(factory), only_by_name});
    }
};

// Runs the registered test classes as the arguments say (see above), inside the application
// object the caller made (test_main.cpp, test_core_main.cpp or a room's own main); returns the
// number of failed classes, or QtTest's result for one named class. An unknown class name
// prints the known ones and fails.
int run_registered_tests_in_application(const QStringList& arguments);

} // namespace taldor::testing

#define TALDOR_REGISTER_TEST(Class)                                                                          \
    static const ::taldor::testing::TestRegistrar taldor_registrar_##Class(                                  \
        #Class, [] { return std::unique_ptr<QObject>(new Class); })

// A class that runs only when named on the command line, never with the others nor as a
// CTest entry of its own.
#define TALDOR_REGISTER_TEST_RUN_BY_NAME_ONLY(Class)                                                         \
    static const ::taldor::testing::TestRegistrar taldor_registrar_##Class(                                  \
        #Class, [] { return std::unique_ptr<QObject>(new Class); }, true)
