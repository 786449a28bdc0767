#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// QCOMPARE cannot take JSON values (their conversions confuse its overloads): this compares
// them and prints both on a difference.
#define JSON_COMPARE(actual, expected)                                                                       \
    do {                                                                                                     \
        const nlohmann::json actual_value_ = (actual);                                                       \
        const nlohmann::json expected_value_ = (expected);                                                   \
        QVERIFY2(actual_value_ == expected_value_,                                                           \
                 qPrintable(QStringLiteral("got %1, expected %2")                                            \
                                .arg(QString::fromStdString(actual_value_.dump()),                           \
                                     QString::fromStdString(expected_value_.dump()))));                      \
    } while (false)

// Lets QCOMPARE print lists of waits when they differ (found by argument lookup).
namespace std {
inline char* toString(const vector<double>& values) {
    string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : "") + to_string(values[i]);
    }
    return qstrdup((text + "]").c_str());
}
} // namespace std
