/*
 * Sends catalogue requests to a local service held by the fixture and checks item import, groups
 * built from paths, search, extended entries and batches. entry() makes one item and import_body()
 * wraps a list of them with the matching field and the separators. The tests read the value of
 * result_of() directly as the payload, and use post() where they look at the ok flag of a refusal;
 * batches go through the client. The service starts once and is reset before each test, so a test
 * that needs items imports them itself.
 */
#include "kolvex_client.h"
#include "support/test_registry.h"

#include <set>

using namespace taldor;
using taldor::testing::KolvexFixture;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Weights the first 12 digits 1, 3, 1, 3 and so on, and compares the check digit they call for
// with the last one. For 460000000001 the sum is 4 + 18 + 3 = 25, so the last digit must be 5. The
// barcode 4600000000011 of the import tests therefore fails here; the check is meant for generated
// codes.
bool valid_ean13(const std::string& code) {
    // This comes first because it keeps the reads of code[0] to code[12] in range and makes each
    // subtraction of '0' give 0 to 9.
    if (code.size() != 13 || code.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) {
        sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // The outer % 10 covers a sum that is a multiple of 10: for 30 the bracket gives 10, which has
    // to become 0.
    return (10 - sum % 10) % 10 == code[12] - '0';
}

// Takes the list of entries by value and moves it into the body, so a caller's own array stays
// usable. The field decides how the service looks for an existing item to update.
OrderedJson import_body(const std::string& field, OrderedJson entries,
                        const std::string& group_separator = "/") {
    OrderedJson body = OrderedJson::object();
    body["comparation_value"] = field;
    body["group_separator"] = group_separator;
    // Has to agree with the callers of entry(), which join several barcodes with a comma in one
    // string.
    body["barcode_separator"] = ",";
    body["group_id"] = 1;
    body["unit_id"] = 1;
    body["vat_value_id"] = 2;
    body["data"] = std::move(entries);
    return body;
}

OrderedJson entry(const std::string& index, const std::string& name, const std::string& barcodes,
                  const std::string& code = "", const std::string& articul = "",
                  const std::string& group = "") {
    OrderedJson e = OrderedJson::object();
    e["name"] = name;
    e["articul"] = articul;
    e["barcodes"] = barcodes;
    e["color_name"] = "Синий";
    e["size_name"] = "M";
    e["group_path"] = group;
    e["unit_name"] = "шт";
    // An empty code leaves the key out, while an empty articul or group path is still sent as an
    // empty string.
    if (!code.empty()) {
        e["code"] = code;
    }
    // Chosen by the caller and returned in the answer, which ties a result to its entry.
    e["index"] = index;
    return e;
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_kolvex.start(), qPrintable(m_kolvex.service->error())); }
    // Qt runs this before each test function and also before each data row, so items from one row
    // cannot match those of the next.
    void init() { m_kolvex.service->reset(); }

    void importMatchesByTheChosenField_data();
    void importMatchesByTheChosenField();
    void importCreatesGroupsFromPaths();
    void importRefusesBadEntriesOneByOne();
    void searchAndExtendedEntries();
    void batchGivesUniqueValidEan13Codes();
    void batchStepsFailAlone();

private:
    KolvexFixture m_kolvex;
};

// Each "same" entry shares the chosen field with the first item and differs in its name, except in
// the Name row. Each "other" entry repeats the first item's name, again except in the Name row,
// yet has another value in the chosen field, so a match by the wrong field shows up.
void CatalogueTest::importMatchesByTheChosenField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Json>("same");  // an entry that must match the first item
    QTest::addColumn<Json>("other"); // one that must not
    // The first item: name "Футболка", barcode 4600000000011, code 501, articul TS-1.
    QTest::newRow("Barcode") << "Barcode" << Json(entry("b", "Другое имя", "4600000000028,4600000000011"))
                             << Json(entry("c", "Футболка", "4600000000035", "777", "TS-1"));
    QTest::newRow("Code") << "Code" << Json(entry("b", "Другое имя", "4600000000042", "501"))
                          << Json(entry("c", "Футболка", "4600000000059", "777", "TS-1"));
    // The second name begins with the first one, so a match by prefix would fail this row.
    QTest::newRow("Name") << "Name" << Json(entry("b", "Футболка", "4600000000066"))
                          << Json(entry("c", "Футболка поло", "4600000000073"));
    QTest::newRow("Articul") << "Articul" << Json(entry("b", "Другое имя", "4600000000080", "", "TS-1"))
                             << Json(entry("c", "Футболка", "4600000000097", "", "TS-2"));
    // In both Default rows the "other" entry has the same name but a new barcode, so Default must
    // not match by name alone.
    QTest::newRow("Default by barcode") << "Default" << Json(entry("b", "Другое имя", "4600000000011"))
                                        << Json(entry("c", "Футболка", "4600000000103"));
    QTest::newRow("Default by code") << "Default" << Json(entry("b", "Другое имя", "4600000000110", "501"))
                                     << Json(entry("c", "Футболка", "4600000000127", "502"));
}

void CatalogueTest::importMatchesByTheChosenField() {
    QFETCH(QString, field);
    QFETCH(Json, same);
    QFETCH(Json, other);
    // The service has just been reset, so this import creates the item, whatever field the row
    // then tests.
    const Json first = m_kolvex.result_of(
        "/v1/Item/Import",
        import_body("Barcode", OrderedJson::array({entry("a", "Футболка", "4600000000011", "501", "TS-1")})));
    const long long first_id = first[0]["item_id"].get<long long>();

    // Both entries go in one request, and the answers are expected in the same order. The rows
    // hold Json, which sorts its keys, so these entries travel with alphabetical keys.
    const Json answer = m_kolvex.result_of(
        "/v1/Item/Import",
        import_body(field.toStdString(), OrderedJson::array({OrderedJson(same), OrderedJson(other)})));
    QCOMPARE(answer.size(), size_t(2));
    JSON_COMPARE(answer[0]["index"], Json("b"));
    QCOMPARE(answer[0]["item_id"].get<long long>(), first_id);
    JSON_COMPARE(answer[1]["index"], Json("c"));
    QVERIFY2(answer[1]["item_id"].is_number_integer(), answer.dump().c_str());
    QVERIFY(answer[1]["item_id"].get<long long>() != first_id);

    // The matched item now answers to every barcode the import gave it.
    const Json found = m_kolvex.result_of("/v1/Item/Search",
                                          {{"barcode", same["barcodes"].get<std::string>().substr(0, 13)}});
    // The 13 characters cut off above are the first barcode of the list. In the Barcode row that
    // is 4600000000028, which the item did not have before the second import. A result with
    // exactly one ID also shows that no second item holds it.
    JSON_COMPARE(found, Json::array({first_id}));
}

// Paths arrive with a backslash as separator and are stored with "/". The leading separator of the
// second path adds no empty level, so it becomes the top-level group "0312-1", distinct from the
// group of the same name under "Одежда/Куртки".
void CatalogueTest::importCreatesGroupsFromPaths() {
    const Json answer = m_kolvex.result_of(
        "/v1/Item/Import",
        import_body(
            "Barcode",
            OrderedJson::array({entry("a", "Куртка", "4600000000134", "", "", "Одежда\\Куртки\\0312-1"),
                                entry("b", "Шапка", "4600000000141", "", "", "\\0312-1")}),
            "\\"));
    const Json groups = m_kolvex.result_of("/v1/ItemGroup/Get");
    std::set<std::string> paths;
    for (const Json& group : groups) {
        paths.insert(group["path"].get<std::string>());
    }
    QVERIFY(paths.count("Одежда/Куртки/0312-1"));
    // No entry names this group as its own; it exists as a parent on the way to 0312-1.
    QVERIFY(paths.count("Одежда/Куртки"));
    QVERIFY(paths.count("0312-1"));
    const Json items =
        m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {answer[0]["item_id"], answer[1]["item_id"]}}});
    JSON_COMPARE(items[0]["item"]["group"]["path"], Json("Одежда/Куртки/0312-1"));
    JSON_COMPARE(items[0]["item"]["color"]["name"], Json("Синий"));
    JSON_COMPARE(items[0]["item"]["unit"]["name"], Json("шт"));
    JSON_COMPARE(items[1]["item"]["group"]["path"], Json("0312-1"));
    // A group with an item counts it as a child; the empty root group of the shop does not show up.
    for (const Json& group : groups) {
        // The path was already found above, so this comparison is sure to run.
        if (group["path"] == "Одежда/Куртки/0312-1") {
            JSON_COMPARE(group["child_count"], Json(1));
        }
    }
}

// A bad entry gets a null item_id in its own place and leaves its neighbours alone, whereas a
// request that is too long is refused as a whole.
void CatalogueTest::importRefusesBadEntriesOneByOne() {
    m_kolvex.result_of("/v1/Item/Import",
                       import_body("Barcode", OrderedJson::array({entry("a", "Футболка", "4600000000011")})));
    // Matching by name makes entry b a new item, as "Носки" is not "Футболка", and so its barcode
    // clashes with the first item. Matching by barcode would find that item instead.
    const Json answer = m_kolvex.result_of(
        "/v1/Item/Import", import_body("Name", OrderedJson::array({entry("b", "Носки", "4600000000011"),
                                                                   entry("c", "", "4600000000158"),
                                                                   entry("d", "Носки", "4600000000165")})));
    QVERIFY(answer[0]["item_id"].is_null()); // the barcode belongs to another item
    QVERIFY(answer[0]["error"].is_string());
    QVERIFY(answer[1]["item_id"].is_null()); // no name
    QVERIFY(answer[2]["item_id"].is_number_integer());

    OrderedJson too_many = OrderedJson::array();
    for (int i = 0; i < 250; ++i) {
        // Each entry gets its own index and barcode, 4700000000000 to 4700000000249, so repeated
        // barcodes play no part in the refusal.
        too_many.push_back(entry("x" + std::to_string(i), "Товар", std::to_string(4700000000000LL + i)));
    }
    const Json refused = m_kolvex.post("/v1/Item/Import", import_body("Barcode", too_many));
    JSON_COMPARE(refused["ok"], Json(false));
}

void CatalogueTest::searchAndExtendedEntries() {
    const Json created = m_kolvex.result_of(
        "/v1/Item/Import",
        import_body("Barcode", OrderedJson::array(
                                   {entry("a", "Футболка", "4600000000011,4600000000028", "501", "TS-1")})));
    const Json id = created[0]["item_id"];
    JSON_COMPARE(m_kolvex.result_of("/v1/Item/Search", {{"barcode", "4600000000028"}}), Json::array({id}));
    JSON_COMPARE(m_kolvex.result_of("/v1/Item/Search", {{"code", "501"}}), Json::array({id}));
    // A search without a hit gives an empty array, not an error.
    JSON_COMPARE(m_kolvex.result_of("/v1/Item/Search", {{"code", "999"}}), Json::array());

    // The text search is given the item's code here, not a part of its name.
    OrderedJson by_text = {{"price_type_id", 1}, {"stock_id", 1}, {"search", "501"}, {"limit", 1}};
    const Json entries = m_kolvex.result_of("/v1/Item/GetExt", by_text);
    QCOMPARE(entries.size(), size_t(1));
    JSON_COMPARE(entries[0]["item"]["id"], id);
    // The barcodes come back in the order of the import, once as an array and once joined with
    // commas.
    JSON_COMPARE(entries[0]["item"]["barcodes"], Json::array({"4600000000011", "4600000000028"}));
    JSON_COMPARE(entries[0]["item"]["barcode_list"], Json("4600000000011,4600000000028"));
    QVERIFY(!entries[0].contains("last_purchase_cost")); // never purchased
    QVERIFY(!entries[0].contains("price"));              // no price yet
    JSON_COMPARE(entries[0]["quantity"]["common"], Json(0.0));

    OrderedJson many_ids = {{"ids", OrderedJson::array()}};
    for (int i = 0; i < 201; ++i) {
        many_ids["ids"].push_back(i + 1);
    }
    JSON_COMPARE(m_kolvex.post("/v1/Item/GetExt", many_ids)["ok"], Json(false));
}

void CatalogueTest::batchGivesUniqueValidEan13Codes() {
    // Lives outside the rounds, so all 100 codes must differ, across the two batches as well as
    // within each.
    std::set<std::string> codes;
    for (int round = 0; round < 2; ++round) {
        OrderedJson steps = OrderedJson::array();
        for (int i = 0; i < 50; ++i) {
            // Paths inside a batch are written without the "/v1/" that direct requests and faults
            // use.
            steps.push_back({{"key", "r" + std::to_string(i)},
                             {"path", "Barcode/GenerateEan13"},
                             {"payload", OrderedJson::object()}});
        }
        const Json answer = m_kolvex.client->batch(steps);
        QCOMPARE(answer["result"].size(), size_t(50));
        for (size_t i = 0; i < 50; ++i) {
            const Json& step = answer["result"][i];
            JSON_COMPARE(step["key"], Json("r" + std::to_string(i)));
            // Each step carries its own HTTP status, and its response has an ok flag besides.
            JSON_COMPARE(step["status"], Json(200));
            JSON_COMPARE(step["response"]["ok"], Json(true));
            const std::string code = step["response"]["result"]["value"].get<std::string>();
            QVERIFY2(valid_ean13(code), code.c_str());
            // insert() reports false in second for a code already in the set, which fails the test
            // and prints the duplicate.
            QVERIFY2(codes.insert(code).second, code.c_str());
        }
    }
    OrderedJson too_many = OrderedJson::array();
    // 50 steps pass above; 51 are refused as a whole.
    for (int i = 0; i < 51; ++i) {
        too_many.push_back(
            {{"key", "r" + std::to_string(i)}, {"path", "Barcode/GenerateEan13"}, {"payload", {}}});
    }
    JSON_COMPARE(m_kolvex.client->batch(too_many)["ok"], Json(false));
}

void CatalogueTest::batchStepsFailAlone() {
    // One fault spoils one call: the first step gets 500 and the next two, on the same path, get
    // 200.
    m_kolvex.service->add_fault({{"path", "/v1/Barcode/GenerateEan13"}, {"status", 500}});
    OrderedJson steps = OrderedJson::array();
    for (int i = 0; i < 3; ++i) {
        steps.push_back({{"key", "r" + std::to_string(i)},
                         {"path", "Barcode/GenerateEan13"},
                         {"payload", OrderedJson::object()}});
    }
    steps.push_back({{"key", "r9"}, {"path", "No/Such"}, {"payload", OrderedJson::object()}});
    const Json answer = m_kolvex.client->batch(steps);
    QCOMPARE(answer["result"].size(), size_t(4));
    JSON_COMPARE(answer["result"][0]["status"], Json(500));
    JSON_COMPARE(answer["result"][0]["key"], Json("r0"));
    JSON_COMPARE(answer["result"][1]["status"], Json(200));
    JSON_COMPARE(answer["result"][2]["status"], Json(200));
    JSON_COMPARE(answer["result"][3]["status"], Json(404));

    // The first fault has been used up by the batch above, so it has to be added again.
    m_kolvex.service->add_fault({{"path", "/v1/Barcode/GenerateEan13"}, {"status", 500}});
    // With true the batch ends at the first failed step, and the answer holds just that step's
    // result out of four.
    const Json stopped = m_kolvex.client->batch(steps, true);
    QCOMPARE(stopped["result"].size(), size_t(1));
}

TALDOR_REGISTER_TEST(CatalogueTest);
#include "catalogue_test.moc"
