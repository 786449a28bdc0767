/*
 * Checks the one-line text that describes a purchase document: code or ID, local calendar date,
 * partner, amount and note, joined by bullets with absent parts left out. The tables hold raw JSON
 * entries, which are parsed and passed to the formatting functions with a fallback document ID.
 * Dates depend on the process's time zone, so the tests that show one hold a LocalZone while they
 * format. The note has its own table because its length limit counts characters, not UTF-16 units.
 */
#include "purchase/purchase_doc_text.h"
#include "support/test_registry.h"

#include <QTest>
#include <ctime>

using namespace taldor;
using Json = nlohmann::json;

namespace {

// Sets the process's local time zone for the life of the object.
class LocalZone {
public:
    // Both members read TZ in the initialiser list, before the body overwrites it. Since the
    // variable belongs to the whole process, no other thread should depend on local time while an
    // object lives.
    explicit LocalZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone rules; tzset() makes it read the changed
        // TZ.
        tzset();
    }
    // An unset TZ and an empty one are different states, so the variable is removed again if it
    // was not there before.
    ~LocalZone() {
        if (m_had) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace

class PurchaseDocTextTest : public QObject {
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void dateIsTheLocalCalendarDate_data();
    void dateIsTheLocalCalendarDate();
    void noteIsCutAtFortyCharacters_data();
    void noteIsCutAtFortyCharacters();
};

void PurchaseDocTextTest::displayText_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("text");
    // 1735700000 is 02:53:20 on 1 January 2025 in UTC, and the amount 1500000.4 is rounded to a
    // whole number.
    QTest::newRow("all parts")
        << QByteArray(
               R"({"code": "P-123", "date": 1735700000, "partner": {"name": "Alfa"}, "amount": 1500000.4})")
        << QStringLiteral("P-123 (2025-01-01) • Alfa • 1500000");
    // An empty code counts as absent. 812 is the document ID that displayText() passes with each
    // entry.
    QTest::newRow("no code: the ID") << QByteArray(R"({"code": ""})") << QStringLiteral("812");
    QTest::newRow("date as text is not shown")
        << QByteArray(R"({"code": "P", "date": "1735700000"})") << QStringLiteral("P");
    // The cut value 1735689599 is the last second of 2024 in UTC; rounding up would move the date
    // to 1 January 2025.
    QTest::newRow("fractional date is cut, not rounded")
        << QByteArray(R"({"code": "P", "date": 1735689599.9})") << QStringLiteral("P (2024-12-31)");
    // 1e300 does not fit a 64-bit integer, and converting such a double directly is undefined
    // behaviour in C++. The date part must be dropped while the code stays.
    QTest::newRow("date beyond the calendar")
        << QByteArray(R"({"code": "P", "date": 1e300})") << QStringLiteral("P");
    QTest::newRow("partner title when the name is empty")
        << QByteArray(R"({"code": "P", "partner": {"name": "", "title": "Beta"}})")
        << QStringLiteral("P • Beta");
    // A partner that is not an object gives no name, so the entry's own keys are tried: the empty
    // partner_name is passed over and partnerTitle is used.
    QTest::newRow("partner keys of the entry")
        << QByteArray(R"({"code": "P", "partner": 5, "partner_name": "", "partnerTitle": "Gamma"})")
        << QStringLiteral("P • Gamma");
    QTest::newRow("amount halves go to the even neighbour")
        << QByteArray(R"({"code": "P", "amount": 1234.5})") << QStringLiteral("P • 1234");
    QTest::newRow("amount 1235.5") << QByteArray(R"({"code": "P", "amount": 1235.5})")
                                   << QStringLiteral("P • 1236");
    QTest::newRow("amount not a number is passed over")
        << QByteArray(R"({"code": "P", "amount": "abc", "total": 98.5})") << QStringLiteral("P • 98");
    QTest::newRow("amount 99.5") << QByteArray(R"({"code": "P", "sum": 99.5})") << QStringLiteral("P • 100");
    // Null under each amount key means there is no amount, unlike the 0 in the next case, which is
    // a value and is shown.
    QTest::newRow("amount keys all null")
        << QByteArray(R"({"code": "P", "amount": null, "total": null, "total_sum": null, "sum": null,
                          "total_amount": null})")
        << QStringLiteral("P");
    QTest::newRow("amount 0 is shown")
        << QByteArray(R"({"code": "P", "total_amount": 0})") << QStringLiteral("P • 0");
    QTest::newRow("negative amount") << QByteArray(R"({"code": "P", "amount": -2.5})")
                                     << QStringLiteral("P • -2");
    // Rounding -0.4 gives negative zero in floating point, which must not appear as "-0".
    QTest::newRow("small negative amount is 0")
        << QByteArray(R"({"code": "P", "amount": -0.4})") << QStringLiteral("P • 0");
    // The blank inside "1 250" makes it unusable as a number, so the next key is tried and "7.6"
    // becomes 8.
    QTest::newRow("amount as numeric text")
        << QByteArray(R"({"code": "P", "amount": "1 250", "total": "7.6"})") << QStringLiteral("P • 8");
    QTest::newRow("note trimmed, the first non-empty")
        << QByteArray(R"({"code": "P", "description": "", "note": "  привоз  ", "comment": "x"})")
        << QStringLiteral("P • привоз");
    QTest::newRow("every part") << QByteArray(
                                       R"({"code": "P-9", "partner": {"name": "ООО «Альфа»"}, "total": 10,
                          "comment": "срочно"})")
                                << QStringLiteral("P-9 • ООО «Альфа» • 10 • срочно");
}

void PurchaseDocTextTest::displayText() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, text);
    // A failed QCOMPARE returns from the function, and the destructor still restores the zone
    // then.
    const LocalZone utc("UTC");
    QCOMPARE(purchase_doc_display_text(Json::parse(entry.constData()), 812), text);
}

void PurchaseDocTextTest::dateIsTheLocalCalendarDate_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral("P-123 (2025-01-01)");
    // POSIX zone strings count hours west of UTC, so "-5" here means five hours ahead. The instant
    // is 07:53 on 1 January in this zone and 21:53 on 31 December in the next one.
    QTest::newRow("UTC+5") << QByteArray("<+05>-5") << QStringLiteral("P-123 (2025-01-01)");
    QTest::newRow("UTC-5") << QByteArray("<-05>5") << QStringLiteral("P-123 (2024-12-31)");
}

void PurchaseDocTextTest::dateIsTheLocalCalendarDate() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    const LocalZone local(zone.constData());
    QCOMPARE(purchase_doc_base_text(Json::parse(R"({"code": "P-123", "date": 1735700000})"), 1), text);
}

void PurchaseDocTextTest::noteIsCutAtFortyCharacters_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("shown");
    const QString forty = QStringLiteral("Поставка обуви к осеннему сезону, частью"); // 40 characters
    QTest::newRow("40 shown in full") << forty << forty;
    // The three dots count towards the limit: 37 characters plus 3 make 40.
    QTest::newRow("41 cut to 37 and dots")
        << forty + QStringLiteral("!") << forty.left(37) + QStringLiteral("...");
    QTest::newRow("blanks around do not count")
        << QStringLiteral("   ") + forty + QStringLiteral("\t") << forty;
    // Characters outside the BMP count once each.
    const QString faces = QString(40, QChar(u'x')).replace(0, 1, QStringLiteral("\U0001F600"));
    // The face takes two UTF-16 units, so size() is 41 while the character count is 40. A limit
    // based on size() would cut this note.
    QTest::newRow("40 characters, 41 UTF-16 units") << faces << faces;
    QTest::newRow("blank note") << QStringLiteral("   ") << QString();
}

void PurchaseDocTextTest::noteIsCutAtFortyCharacters() {
    QFETCH(QString, note);
    QFETCH(QString, shown);
    QCOMPARE(purchase_doc_note_text(Json{{"description", note.toStdString()}}), shown);
}

TALDOR_REGISTER_TEST(PurchaseDocTextTest);
#include "purchase_doc_text_test.moc"
