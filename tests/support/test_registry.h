#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace taldor::testing {

// Lets one test executable per room hold several QtTest classes, one per file: each file
// registers its class with TALDOR_REGISTER_TEST and the room's main runs them all.
using TestFactory = std::function<std::unique_ptr<QObject>()>;

std::vector<TestFactory>& registered_tests();

struct TestRegistrar {
    explicit TestRegistrar(TestFactory factory) { registered_tests().push_back(std::move(factory)); }
};

// Runs every registered test class inside the application object the caller made; returns the
// number of failed classes.
int run_registered_tests_in_application(const QStringList& arguments);

} // namespace taldor::testing

#define TALDOR_REGISTER_TEST(Class)                                                                          \
    static const ::taldor::testing::TestRegistrar taldor_registrar_##Class(                                  \
        [] { return std::unique_ptr<QObject>(new Class); })
