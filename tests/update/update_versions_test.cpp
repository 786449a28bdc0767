/*
 * Table-driven Qt Test checks for version parsing and ordering, flag reading and the choice and
 * layout of update URLs. Each test slot has a partner with the same name plus _data that fills a
 * table; Qt Test runs the test slot once per row, and QFETCH picks up the columns by name and
 * type. The rows share no state, so a new case is normally one more row. The strict and lenient
 * parsers are fed some of the same texts on purpose, to hold their differences in place.
 */
#include "support/test_registry.h"
#include "update/update_settings.h"
#include "update/versions.h"

#include <QTest>

using namespace taldor::update;

// Qt Test finds the functions through the meta-object, so they have to stay private slots, and a
// test and its table are joined only by the _data suffix. Renaming one without the other leaves
// QFETCH without data and the test fails.
class UpdateVersionsTest : public QObject {
    Q_OBJECT

private slots:
    void strictForm_data();
    void strictForm();
    void lenientForm_data();
    void lenientForm();
    void comparison_data();
    void comparison();
    void versionInTargetName_data();
    void versionInTargetName();
    void flags_data();
    void flags();
    void baseUrlChoice_data();
    void baseUrlChoice();
    void repositoryLayout_data();
    void repositoryLayout();
};

// Lets QVariant carry a VersionTuple, which addColumn and QFETCH rely on. It has to stand at
// global scope and before the first function that uses the type as a column.
Q_DECLARE_METATYPE(VersionTuple)

void UpdateVersionsTest::strictForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<VersionTuple>("form");
    QTest::newRow("three pieces") << "0.16.2" << VersionTuple{0, 16, 2};
    QTest::newRow("two pieces") << "0.17" << VersionTuple{0, 17};
    QTest::newRow("leading zeros read as numbers") << "1.02" << VersionTuple{1, 2};
    // One unreadable piece empties the whole result: the readable 0 and 17 are not kept. The
    // lenient table below has the same text with {0, 17}.
    QTest::newRow("release candidate") << "0.17.0rc1" << VersionTuple{};
    QTest::newRow("letters") << "1.2.x" << VersionTuple{};
    QTest::newRow("empty piece") << "1..2" << VersionTuple{};
    QTest::newRow("trailing dot") << "1.2." << VersionTuple{};
    // QString::toInt would accept the sign here and the blank in the next row, so the parser has
    // to check the characters of a piece and not just whether the conversion succeeds.
    QTest::newRow("sign") << "1.-2" << VersionTuple{};
    QTest::newRow("blank inside") << "1. 2" << VersionTuple{};
    QTest::newRow("empty text") << "" << VersionTuple{};
    // The escape is the Arabic-Indic digit two, a digit by Unicode's rules. The empty result
    // limits pieces to ASCII 0 to 9.
    QTest::newRow("non-ASCII digits") << "1.\u0662" << VersionTuple{};
}

void UpdateVersionsTest::strictForm() {
    QFETCH(QString, text);
    QFETCH(VersionTuple, form);
    QCOMPARE(version_strict_form(text), form);
}

void UpdateVersionsTest::lenientForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<VersionTuple>("form");
    QTest::newRow("whole") << "0.10.0" << VersionTuple{0, 10, 0};
    QTest::newRow("stops at letters") << "1.2.x" << VersionTuple{1, 2};
    // The piece "0rc1" is dropped as a whole, not cut down to its leading 0, so the result is {0,
    // 17} and not {0, 17, 0}.
    QTest::newRow("stops at rc piece") << "0.17.0rc1" << VersionTuple{0, 17};
    QTest::newRow("nothing readable") << "x.1" << VersionTuple{};
}

void UpdateVersionsTest::lenientForm() {
    QFETCH(QString, text);
    QFETCH(VersionTuple, form);
    QCOMPARE(version_to_tuple(text), form);
}

void UpdateVersionsTest::comparison_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("shorter prefix is lower") << "0.17.0"
                                             << "0.17" << true;
    QTest::newRow("longer is not lower") << "0.17"
                                         << "0.17.0" << false;
    // At the second piece 10 is greater than 9, while a text comparison would put "10" before "9"
    // and miss the update.
    QTest::newRow("numbers, not text") << "0.10.0"
                                       << "0.9.0" << true;
    QTest::newRow("equal") << "0.16.2"
                           << "0.16.2" << false;
    QTest::newRow("older") << "0.16.1"
                           << "0.16.2" << false;
    // The strict form decides here. A lenient reading would give {0, 17}, which is above {0, 16,
    // 2}, and the candidate would count as newer.
    QTest::newRow("release candidate is empty, lowest") << "0.17.0rc1"
                                                        << "0.16.2" << false;
    QTest::newRow("anything beats an empty current") << "0.0.1"
                                                     << "dev" << true;
    QTest::newRow("empty against empty") << "rc"
                                         << "dev" << false;
    QTest::newRow("major step") << "1.0"
                                << "0.99.99" << true;
}

void UpdateVersionsTest::comparison() {
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(is_newer_version(candidate, current), newer);
    // Beyond the table's answer, swapping the two sides must exactly negate the order. This
    // catches a comparison that treats a missing piece differently on the left and on the right;
    // equal versions give 0 both ways.
    const int order = compare_versions(version_strict_form(candidate), version_strict_form(current));
    QCOMPARE(compare_versions(version_strict_form(current), version_strict_form(candidate)), -order);
}

void UpdateVersionsTest::versionInTargetName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::newRow("archive") << "taldor-0.17.0.tar.gz"
                             << "0.17.0";
    QTest::newRow("patch") << "taldor-0.10.0.patch"
                           << "0.10.0";
    // The hyphen before "app" is passed over because no digit follows it, and the second hyphen
    // ends the version, so "-beta" is left out.
    QTest::newRow("first hyphen before a digit") << "taldor-app-1.2-beta"
                                                 << "1.2";
    // Reading stops at the letter but keeps the digits before it, unlike the strict form, which
    // gives nothing for 0.17.0rc1.
    QTest::newRow("version stops at a letter") << "taldor-0.17.0rc1.tar.gz"
                                               << "0.17.0";
    QTest::newRow("no version") << "taldor.tar.gz"
                                << "";
    QTest::newRow("hyphen without digits") << "taldor-latest.tar.gz"
                                           << "";
}

void UpdateVersionsTest::versionInTargetName() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    QCOMPARE(extract_version_from_target_name(name), version);
}

void UpdateVersionsTest::flags_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("yes") << "yes" << true;
    // Surrounding blanks and tabs are removed and case is ignored before the text is compared.
    QTest::newRow("TRUE with blanks") << "  TRUE \t" << true;
    // A flag is not read as a number: 1 counts as true, 2 does not.
    QTest::newRow("2") << "2" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("on") << "on" << false;
    QTest::newRow("y") << "y" << false;
    QTest::newRow("empty") << "" << false;
}

void UpdateVersionsTest::flags() {
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(flag_is_true(text), value);
}

void UpdateVersionsTest::baseUrlChoice_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("builtin");
    QTest::addColumn<QString>("chosen");
    // The order is environment, configuration, built-in. The winner is trimmed of blanks but keeps
    // its trailing slash, since slashes are dealt with by repository_layout.
    QTest::newRow("environment first") << " http://env/ "
                                       << "http://cfg"
                                       << "http://builtin"
                                       << "http://env/";
    // A value made of blanks counts as unset, so the choice falls through to the next source.
    QTest::newRow("blank environment ignored") << "   "
                                               << " http://cfg "
                                               << "http://builtin"
                                               << "http://cfg";
    QTest::newRow("blank configuration ignored") << ""
                                                 << " \t"
                                                 << "http://builtin"
                                                 << "http://builtin";
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << "";
}

void UpdateVersionsTest::baseUrlChoice() {
    QFETCH(QString, environment);
    QFETCH(QString, configured);
    QFETCH(QString, builtin);
    QFETCH(QString, chosen);
    QCOMPARE(updates_base_url(environment, configured, builtin), chosen);
}

void UpdateVersionsTest::repositoryLayout_data() {
    QTest::addColumn<QString>("base");
    QTest::newRow("no slash") << "http://127.0.0.1:5000/updates";
    QTest::newRow("one slash") << "http://127.0.0.1:5000/updates/";
    QTest::newRow("several slashes") << "http://127.0.0.1:5000/updates///";
}

// Any number of trailing slashes on the base must lead to the same three URLs, with a single slash
// at each joint. Note that targets.json lies under metadata/, not under targets/.
void UpdateVersionsTest::repositoryLayout() {
    QFETCH(QString, base);
    const RepositoryLayout layout = repository_layout(base);
    QCOMPARE(layout.metadata_url, QStringLiteral("http://127.0.0.1:5000/updates/metadata/"));
    QCOMPARE(layout.targets_url, QStringLiteral("http://127.0.0.1:5000/updates/targets/"));
    QCOMPARE(layout.targets_json_url, QStringLiteral("http://127.0.0.1:5000/updates/metadata/targets.json"));
}

// Hands the class to the test registry. The .moc include that follows is needed because a Q_OBJECT
// class is defined in a .cpp file.
TALDOR_REGISTER_TEST(UpdateVersionsTest);
#include "update_versions_test.moc"
