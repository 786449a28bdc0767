/*
 * Checks the text of label lines and the rules for copies and codes, all in memory. The slots come
 * in pairs: a _data slot fills a table, and Qt Test runs the slot of the same name once per row,
 * which fetches the columns by name and type. JSON inputs are kept as text in the tables and
 * parsed in the test, so a row shows the input as it would arrive. The two enums can be columns
 * because label_metatypes.h declares them to Qt's meta-type system.
 */
#include "label_metatypes.h"
#include "labels/label_file.h"
#include "support/test_registry.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace taldor;

// The data lines of the label files, the label-count settings and the codes fetched for them.
class LabelLinesTest : public QObject {
    Q_OBJECT

private slots:
    void kindsAndHeaders_data();
    void kindsAndHeaders();
    void fetchedLine_data();
    void fetchedLine();
    void unusableFetchedEntryGivesNoLine_data();
    void unusableFetchedEntryGivesNoLine();
    void singleItemCopies_data();
    void singleItemCopies();
    void uploadLine_data();
    void uploadLine();
    void labelCountFromSettings_data();
    void labelCountFromSettings();
    void copiesByQuantity_data();
    void copiesByQuantity();
    void itemCodes_data();
    void itemCodes();
};

// Both headers hold the same eight columns and differ only in where the price stands: second for
// items, last for prices. A data line must use the order of its header, since nothing else in the
// line tells the fields apart.
void LabelLinesTest::kindsAndHeaders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<QString>("header");
    const QString item_header = "name,price,articul,code,barcode,size,color,old_price";
    const QString price_header = "name,articul,code,barcode,size,color,old_price,price";
    QTest::newRow("price") << "price" << LabelKind::Price << price_header;
    QTest::newRow("PRICE") << "PRICE" << LabelKind::Price << price_header;
    QTest::newRow("blanks around") << " Price " << LabelKind::Price << price_header;
    QTest::newRow("item") << "item" << LabelKind::Item << item_header;
    QTest::newRow("empty") << "" << LabelKind::Item << item_header;
    // The whole trimmed word has to match, so "prices" is not taken as the price kind. Unknown
    // text falls back to the item kind without an error.
    QTest::newRow("anything else") << "prices" << LabelKind::Item << item_header;
}

void LabelLinesTest::kindsAndHeaders() {
    QFETCH(QString, text);
    QFETCH(LabelKind, kind);
    QFETCH(QString, header);
    QCOMPARE(label_kind_from_text(text), kind);
    QCOMPARE(label_header(kind), header);
}

void LabelLinesTest::fetchedLine_data() {
    QTest::addColumn<QString>("fetched");
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<double>("old_price");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("line");

    // Holds both barcode members to show that base_barcode wins over barcode_list, and a size
    // record of which only the name is printed.
    const QString full = R"({"price": 1250.5, "item": {"name": "Кеды", "articul": "A-1", "code": "C1",
        "base_barcode": "4600001", "barcode_list": "999", "size": {"id": 3, "name": "42"}, "color": "красный"}})";
    QTest::newRow("item kind") << full << LabelKind::Item << 1300.0 << 2
                               << "Кеды,1250.50,A-1,C1,4600001,42,красный,1300.00";
    QTest::newRow("price kind") << full << LabelKind::Price << 1300.0 << 2
                                << "Кеды,A-1,C1,4600001,42,красный,1300.00,1250.50";
    // 1250.5 lies exactly between two whole prices and goes to the even one, 1250.
    QTest::newRow("whole prices") << full << LabelKind::Item << 1300.0 << 0
                                  << "Кеды,1250,A-1,C1,4600001,42,красный,1300";
    // An empty base_barcode counts as missing, so the first entry of barcode_list is used.
    QTest::newRow("first of barcode_list")
        << R"({"price": 10, "item": {"name": "N", "base_barcode": "", "barcode_list": "111,222"}})"
        << LabelKind::Item << 0.0 << 0 << "N,10,,,111,,,0";
    // Each break character becomes its own space, so "\r\n" leaves two spaces inside the name.
    // Breaks at either end vanish: "\nA7" gives "A7". Without this one label would spread over
    // several lines of the file.
    QTest::newRow("line breaks become spaces")
        << R"({"price": 1, "item": {"name": "Куртка\r\nзимняя\n", "articul": "\nA7", "color": {"name": "синий\rтёмный"}}})"
        << LabelKind::Item << 0.0 << 0 << "Куртка  зимняя,1,A7,,,,синий тёмный,0";
    QTest::newRow("comma kept unchanged") << R"({"price": 5, "item": {"name": "Шарф, синий", "code": "7"}})"
                                          << LabelKind::Price << 0.0 << 0 << "Шарф, синий,,7,,,,0,5";
    // The two prices follow different rules: the current price -5 is raised to 0, while the old
    // price -7.6 is rounded to -8 and keeps its sign.
    QTest::newRow("price clamped, old price keeps its sign")
        << R"({"price": -5, "item": {"name": "N"}})" << LabelKind::Item << -7.6 << 0 << "N,0,,,,,,-8";
    // A record that is not empty is enough for a line, even without an item: the texts stay empty
    // and both prices are printed as zero with the asked decimals.
    QTest::newRow("no item member, no price")
        << R"({"id": 5})" << LabelKind::Item << 0.0 << 1 << ",0.0,,,,,,0.0";
    // Size and color may be a plain value or a record. The number 42 is printed as text, a record
    // without a name gives an empty field, and so does a null code. A price given as text is
    // converted, so "12.5" becomes 12.50.
    QTest::newRow("plain size, color record without name")
        << R"({"price": "12.5", "item": {"size": 42, "color": {"id": 1}, "code": null}})" << LabelKind::Item
        << 0.0 << 2 << ",12.50,,,,42,,0.00";
}

void LabelLinesTest::fetchedLine() {
    QFETCH(QString, fetched);
    QFETCH(LabelKind, kind);
    QFETCH(double, old_price);
    QFETCH(int, decimals);
    QFETCH(QString, line);
    const std::optional<QString> built =
        fetched_label_line(nlohmann::json::parse(fetched.toStdString()), kind, old_price, decimals);
    // Has to come before the dereference below; on an empty optional the test then stops here with
    // a clear message.
    QVERIFY(built.has_value());
    QCOMPARE(*built, line);
}

// Only a record with members gives a line. The sequence is refused although its one element would
// be usable by itself, so callers have to unwrap it first.
void LabelLinesTest::unusableFetchedEntryGivesNoLine_data() {
    QTest::addColumn<QString>("fetched");
    QTest::newRow("null") << "null";
    QTest::newRow("empty record") << "{}";
    QTest::newRow("sequence") << R"([{"item": {"name": "N"}}])";
    QTest::newRow("text") << R"("N")";
}

void LabelLinesTest::unusableFetchedEntryGivesNoLine() {
    QFETCH(QString, fetched);
    QVERIFY(!fetched_label_line(nlohmann::json::parse(fetched.toStdString()), LabelKind::Item, 0.0, 0));
}

// At least one line is always produced: -2 and 0 both give 1, and from 1 upwards the count is
// taken as it is.
void LabelLinesTest::singleItemCopies_data() {
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("lines");
    QTest::newRow("negative") << -2 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("3") << 3 << 3;
}

void LabelLinesTest::singleItemCopies() {
    QFETCH(int, copies);
    QFETCH(int, lines);
    const QStringList built = single_label_lines("a,b", copies);
    QCOMPARE(built.size(), lines);
    // Together with the size check this proves that each entry is the unchanged line.
    QCOMPARE(built.count("a,b"), lines);
}

void LabelLinesTest::uploadLine_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("line");
    // The row's quantity and id do not appear in the line. Its own code "OWN" is used only when no
    // fetched code is passed in.
    const QString row = R"({"articul": "A-1", "name": "Кеды", "color": "белый", "size": "42", "quantity": 3.0,
        "price": 1250.5, "barcode": "111, 222", "code": "OWN", "id": "12"})";
    // Upload lines use the item column order and leave the old price empty, hence the comma at the
    // end. Of "111, 222" only the part before the comma is kept.
    QTest::newRow("fetched code, first barcode")
        << row << "K-12" << 2 << "Кеды,1250.50,A-1,K-12,111,42,белый,";
    QTest::newRow("own code without a fetched one") << row << "" << 0 << "Кеды,1250,A-1,OWN,111,42,белый,";
    QTest::newRow("no price, line break in name")
        << R"({"name": "Носки\nхлопок", "barcode": " 333 ", "code": ""})"
        << "" << 2 << "Носки хлопок,0.00,,,333,,,";
    QTest::newRow("negative price clamped") << R"({"name": "N", "price": -3.0})"
                                            << "" << 0 << "N,0,,,,,,";
    // The barcode is what stands before the first comma, even when that is empty; 444 is not
    // searched for.
    QTest::newRow("zero price") << R"({"name": "N", "price": 0.0, "barcode": ",444"})"
                                << "" << 0 << "N,0,,,,,,";
}

void LabelLinesTest::uploadLine() {
    QFETCH(QString, row);
    QFETCH(QString, code);
    QFETCH(int, decimals);
    QFETCH(QString, line);
    QCOMPARE(upload_label_line(nlohmann::ordered_json::parse(row.toStdString()), code, decimals), line);
}

// The number matters only in the fixed mode. The other modes report 1 whatever the text says, as
// the rows with "5" show.
void LabelLinesTest::labelCountFromSettings_data() {
    QTest::addColumn<QString>("mode_text");
    QTest::addColumn<QString>("n_text");
    QTest::addColumn<LabelCountMode>("mode");
    QTest::addColumn<int>("n");
    QTest::newRow("empty asks") << ""
                                << "5" << LabelCountMode::Ask << 1;
    QTest::newRow("unknown asks") << "always"
                                  << "5" << LabelCountMode::Ask << 1;
    QTest::newRow("by_qty") << "by_qty"
                            << "5" << LabelCountMode::ByQuantity << 1;
    QTest::newRow("BY_QTY with blanks") << " BY_QTY "
                                        << "" << LabelCountMode::ByQuantity << 1;
    QTest::newRow("fixed 3") << "fixed"
                             << "3" << LabelCountMode::Fixed << 3;
    QTest::newRow("Fixed with blanks") << " Fixed"
                                       << " 7 " << LabelCountMode::Fixed << 7;
    QTest::newRow("fixed 0 is 1") << "fixed"
                                  << "0" << LabelCountMode::Fixed << 1;
    // The setting is held between 1 and 1000, which is lower than the 10000 copies a quantity can
    // reach in copiesByQuantity.
    QTest::newRow("fixed too many") << "fixed"
                                    << "20000" << LabelCountMode::Fixed << 1000;
    QTest::newRow("fixed unreadable") << "fixed"
                                      << "two" << LabelCountMode::Fixed << 1;
    // The text must be a whole number: "2.5" is treated as unreadable and gives 1, not 2.
    QTest::newRow("fixed fraction") << "fixed"
                                    << "2.5" << LabelCountMode::Fixed << 1;
}

void LabelLinesTest::labelCountFromSettings() {
    QFETCH(QString, mode_text);
    QFETCH(QString, n_text);
    QFETCH(LabelCountMode, mode);
    QFETCH(int, n);
    PrintingSettings settings;
    settings.label_count_mode = mode_text;
    settings.label_count_n = n_text;
    const LabelCount count = label_count_from_settings(settings);
    QCOMPARE(count.mode, mode);
    QCOMPARE(count.n, n);
}

void LabelLinesTest::copiesByQuantity_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("by_quantity");
    QTest::addColumn<bool>("capped");
    QTest::newRow("3") << 3.0 << 3 << false;
    QTest::newRow("0.5") << 0.5 << 0 << false;
    QTest::newRow("2.7") << 2.7 << 2 << false;
    QTest::newRow("0") << 0.0 << 0 << false;
    QTest::newRow("negative") << -2.0 << 0 << false;
    // Converting a NaN, or a double too large for int, to int is undefined in C++, so such
    // quantities must be sorted out before the conversion. NaN means no copies, while infinity
    // counts as too many.
    QTest::newRow("not a number") << std::nan("") << 0 << false;
    // The fraction is cut before the comparison with the cap: 10000.9 becomes 10000 and no copy is
    // lost, so it does not count as capped. 10001 is the first whole quantity that does.
    QTest::newRow("10000.9: the cap itself") << 10000.9 << 10000 << false;
    QTest::newRow("10001: capped") << 10001.0 << 10000 << true;
    QTest::newRow("3,000,000,000: capped") << 3e9 << 10000 << true;
    QTest::newRow("infinite: capped") << std::numeric_limits<double>::infinity() << 10000 << true;
}

void LabelLinesTest::copiesByQuantity() {
    QFETCH(double, quantity);
    QFETCH(int, by_quantity);
    QFETCH(bool, capped);
    QCOMPARE(label_copies_by_quantity(quantity), by_quantity);
    // The count of 1 given with ByQuantity must have no effect on the result.
    QCOMPARE(label_copies_for_row({LabelCountMode::ByQuantity, 1}, quantity), by_quantity);
    QCOMPARE(label_copies_capped({LabelCountMode::ByQuantity, 1}, quantity), capped);
    // A fixed count ignores the quantity, and is capped the same way.
    QCOMPARE(label_copies_for_row({LabelCountMode::Fixed, 2}, quantity), 2);
    QVERIFY(!label_copies_capped({LabelCountMode::Fixed, 2}, quantity));
    // A LabelCount built by hand skips the limit of 1000 applied to the settings, so the copy
    // functions need a cap of their own.
    QCOMPARE(label_copies_for_row({LabelCountMode::Fixed, 20000}, quantity), MAX_LABEL_COPIES);
    QVERIFY(label_copies_capped({LabelCountMode::Fixed, 20000}, quantity));
}

void LabelLinesTest::itemCodes_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("codes");
    QTest::newRow("record id wins over item id") << R"([{"id": 5, "item": {"id": 9, "code": "C5"}}])"
                                                 << "5=C5";
    // A null id counts as missing, so the item's id 6 is used. The records come as 7, 6 but are
    // expected as 6, 7, because the result is a map sorted by id. The code " C6 " loses its
    // blanks.
    QTest::newRow("item id when the record has none")
        << R"([{"item": {"id": 7, "code": "C7"}}, {"id": null, "item": {"id": 6, "code": " C6 "}}])"
        << "6=C6;7=C7";
    QTest::newRow("record's own code without item") << R"([{"id": "8", "code": "C8"}])"
                                                    << "8=C8";
    // A double is accepted as an id when it has no fraction, so 4.0 is 4, while 2.5 in a later row
    // is skipped.
    QTest::newRow("whole-valued double id") << R"([{"id": 4.0, "item": {"code": "C4"}}])"
                                            << "4=C4";
    QTest::newRow("unusable ids skipped")
        << R"([{"id": "x", "item": {"code": "A"}}, {"id": 2.5, "item": {"code": "B"}}, {"item": {"code": "C"}}])"
        << "";
    // An unusable element is passed over without stopping the rest: only the last record remains,
    // and its numeric code 77 is turned into text.
    QTest::newRow("empty codes and non-records left out")
        << R"([{"id": 3, "item": {"code": ""}}, {"id": 2, "item": {}}, 17, "x", {"id": 1, "item": {"code": 77}}])"
        << "1=77";
}

void LabelLinesTest::itemCodes() {
    QFETCH(QString, records);
    QFETCH(QString, codes);
    const nlohmann::json parsed = nlohmann::json::parse(records.toStdString());
    // The elements are copied from the parsed array into the vector that item_codes takes.
    const std::map<qint64, QString> found =
        item_codes(std::vector<nlohmann::json>(parsed.begin(), parsed.end()));
    QStringList pairs;
    for (const auto& [id, code] : found) {
        pairs << QString::number(id) + "=" + code;
    }
    // An empty map gives an empty join, which is what the row of unusable ids expects.
    QCOMPARE(pairs.join(";"), codes);
}

TALDOR_REGISTER_TEST(LabelLinesTest);
#include "label_lines_test.moc"
