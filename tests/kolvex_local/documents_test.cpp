/*
 * Checks how purchase and set-price documents move through a local service filled with demo data.
 * A document is added first, then gets its operations, and takes effect on stock or prices when it
 * is performed; the tests compare what lists, searches and the price history show before and
 * after. Helpers build the filter for open documents, fill a set-price document and read back
 * prices. The fixture is shared and reset before each test, and the tests use fixed IDs of the
 * demo shop.
 */
#include "kolvex_client.h"
#include "support/test_registry.h"

#include <algorithm>
#include <set>

using namespace taldor;
using taldor::testing::KolvexFixture;
using taldor::testing::KolvexLocalOptions;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Selects documents that are neither performed, blocked nor deleted, newest first. The limit of 50
// matters to tests that look for their own document in the list: it must be among the first 50 by
// date.
OrderedJson open_documents_of(int stock_id) {
    OrderedJson filter = OrderedJson::object();
    filter["performed"] = false;
    filter["blocked"] = false;
    // The braces make an array of one ID, not a plain number.
    filter["stock_ids"] = {stock_id};
    filter["deleted"] = false;
    // This is an array holding one object. With one level of braces fewer, the two pairs would
    // become the object itself.
    filter["sort_orders"] = {{{"column", "date"}, {"direction", "desc"}}};
    filter["limit"] = 50;
    return filter;
}

} // namespace

class DocumentsTest : public QObject {
    Q_OBJECT

private slots:
    // The demo option supplies the items, partners, stocks and price types that the tests refer to
    // by number, such as item 7 and stock 2.
    void initTestCase() {
        KolvexLocalOptions options;
        options.demo = true;
        QVERIFY2(m_kolvex.start(options), qPrintable(m_kolvex.service->error()));
    }
    // Runs after the start and before each test, so the demo data must still be there after a
    // reset, while documents and prices of an earlier test must not be.
    void init() { m_kolvex.service->reset(); }

    void demoShopHasItsReferenceData();
    void openDocumentsOfAStockNewestFirst();
    void purchaseDocumentCollectsOperations();
    void badOperationAddsNothing();
    void performedPurchaseLeavesTheOpenListAndFillsTheStock();
    void setPriceDocumentChangesThePriceAndItsHistory();
    void setPricesShowInTheSearchOnlyAfterThePerform_data();
    void setPricesShowInTheSearchOnlyAfterThePerform();
    void laterSetPriceComesFirstInTheLog();

private:
    // A set-price document of price type 1 with one operation per (item, new price).
    long long set_price_document(const std::vector<std::pair<long long, double>>& prices);
    // The price of the item that a lookup finds: 0 by barcode and 1 by code ("/v1/Item/Search"
    // and then "/v1/Item/GetExt" by ID, as the dialogs search), 2 by the text search of
    // "/v1/Item/GetExt".
    Json searched_price(long long item_id, int lookup);
    // Values of the price history for price type 1, in the order the service gives them, which the
    // tests expect to be newest first.
    Json price_log_values(long long item_id);

    KolvexFixture m_kolvex;
};

// Returns the ID of a document that is filled but still open. Prices change when the caller
// performs it.
long long DocumentsTest::set_price_document(const std::vector<std::pair<long long, double>>& prices) {
    const long long document =
        m_kolvex.result_of("/v1/DocSetPrice/Add", {{"price_type_id", 1}})["new_id"].get<long long>();
    OrderedJson operations = OrderedJson::array();
    for (const auto& [item_id, value] : prices) {
        // The base value is sent as 0.0 even for an item that already has a price; the tests using
        // this helper expect new_value alone to become the price.
        operations.push_back(
            {{"document_id", document}, {"item_id", item_id}, {"base_value", 0.0}, {"new_value", value}});
    }
    m_kolvex.result_of("/v1/SetPriceOperation/Add", operations);
    return document;
}

// Gives null when the lookup does not find exactly this item, so a missing or wrong hit is never
// mistaken for a price. A caller must check for a number before it compares two results, since
// null equals null.
Json DocumentsTest::searched_price(long long item_id, int lookup) {
    // Reads the item by ID first to learn its barcode and code, so that callers need to know only
    // the ID.
    const Json item =
        m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {item_id}}, {"price_type_id", 1}})[0]["item"];
    const std::string barcode = item["barcodes"][0].get<std::string>();
    if (lookup == 2) {
        const Json found =
            m_kolvex.result_of("/v1/Item/GetExt", {{"price_type_id", 1}, {"search", barcode}, {"limit", 1}});
        return found.size() == 1 && found[0]["item"]["id"] == item_id ? found[0]["price"] : Json();
    }
    const Json ids = m_kolvex.result_of("/v1/Item/Search", lookup == 0 ? OrderedJson{{"barcode", barcode}}
                                                                       : OrderedJson{{"code", item["code"]}});
    // The array must hold this ID and nothing else; an extra hit counts as a failed lookup too.
    if (ids != Json::array({item_id})) {
        return Json();
    }
    return m_kolvex.result_of("/v1/Item/GetExt", {{"ids", ids}, {"price_type_id", 1}})[0]["price"];
}

Json DocumentsTest::price_log_values(long long item_id) {
    Json values = Json::array();
    for (const Json& entry :
         m_kolvex.result_of("/v1/ItemPriceLog/Get", {{"item_ids", {item_id}}, {"price_type_ids", {1}}})) {
        values.push_back(entry["value"]);
    }
    return values;
}

void DocumentsTest::demoShopHasItsReferenceData() {
    QVERIFY(m_kolvex.result_of("/v1/Unit/Get").size() >= 3);
    QCOMPARE(m_kolvex.result_of("/v1/Stock/Get").size(), size_t(2));
    QVERIFY(m_kolvex.result_of("/v1/Partner/Get").size() >= 3);
    int nested = 0;
    for (const Json& group : m_kolvex.result_of("/v1/ItemGroup/Get")) {
        // A slash in the path means the group lies below another one.
        nested += group["path"].get<std::string>().find('/') != std::string::npos ? 1 : 0;
        // Groups without children are not expected in the list, so each one shown must count at
        // least one.
        QVERIFY(group["child_count"].get<int>() > 0);
    }
    QVERIFY(nested >= 3);
    // Reads the service's stored data directly, free of the filters and limits of a request.
    const Json state = m_kolvex.service->state();
    QVERIFY(state["items"].size() >= 200);
    std::set<std::string> barcodes;
    for (const Json& item : state["items"]) {
        for (const Json& barcode : item["barcodes"]) {
            // No barcode may occur twice, within an item or across items. searched_price() depends
            // on this, as it expects a barcode to lead to one item.
            QVERIFY2(barcodes.insert(barcode.get<std::string>()).second, barcode.dump().c_str());
        }
    }
}

void DocumentsTest::openDocumentsOfAStockNewestFirst() {
    const Json documents = m_kolvex.result_of("/v1/DocPurchase/Get", open_documents_of(1));
    QVERIFY(documents.size() >= 2);
    for (size_t i = 0; i < documents.size(); ++i) {
        JSON_COMPARE(documents[i]["performed"], Json(false));
        JSON_COMPARE(documents[i]["stock_id"], Json(1));
        QVERIFY(documents[i]["partner"]["name"].is_string());
        if (i > 0) {
            // Equal dates are allowed, so the order among them is left open.
            QVERIFY(documents[i - 1]["date"].get<long long>() >= documents[i]["date"].get<long long>());
        }
    }
    OrderedJson limited = open_documents_of(1);
    // At least two documents match, as checked above, so a single result shows that the limit is
    // applied.
    limited["limit"] = 1;
    QCOMPARE(m_kolvex.result_of("/v1/DocPurchase/Get", limited).size(), size_t(1));
}

// Adds two operations as a bare array and a third in the wrapped form, then reads the totals from
// the list of open documents.
void DocumentsTest::purchaseDocumentCollectsOperations() {
    OrderedJson header = {{"date", 1735700000},   {"partner_id", 2},    {"stock_id", 2},
                          {"currency_id", 1},     {"price_type_id", 1}, {"vat_calculation_type", 1},
                          {"attached_user_id", 1}};
    const Json created = m_kolvex.result_of("/v1/DocPurchase/Add", header);
    const long long document = created["new_id"].get<long long>();

    OrderedJson operations = OrderedJson::array();
    operations.push_back(
        {{"document_id", document}, {"item_id", 1}, {"quantity", 2.0}, {"cost", 100.5}, {"price", 250.0}});
    operations.push_back(
        {{"document_id", document}, {"item_id", 2}, {"quantity", 1.0}, {"cost", 50.0}, {"price", 90.0}});
    JSON_COMPARE(m_kolvex.result_of("/v1/PurchaseOperation/Add", operations)["row_affected"], Json(2));
    // The fallback form, {"data": [...]}, is taken as well.
    OrderedJson wrapped = {{"data", OrderedJson::array({operations[0]})}};
    // This repeats the first operation. It is added as a row of its own rather than merged, which
    // is why three operations are expected below.
    JSON_COMPARE(m_kolvex.result_of("/v1/PurchaseOperation/Add", wrapped)["row_affected"], Json(1));

    const Json listed = m_kolvex.result_of("/v1/DocPurchase/Get", open_documents_of(2));
    // Stock 2 may have other open documents, so the new one is looked up by ID and not by
    // position.
    const auto found =
        std::find_if(listed.begin(), listed.end(), [&](const Json& d) { return d["id"] == document; });
    QVERIFY(found != listed.end());
    // The amount is the sum of quantity times cost: 201 + 50 + 201 = 452. The selling prices 250
    // and 90 do not enter into it.
    JSON_COMPARE((*found)["amount"], Json(2 * 100.5 + 50.0 + 2 * 100.5));
    JSON_COMPARE((*found)["operations_count"], Json(3));
    JSON_COMPARE((*found)["partner"]["id"], Json(2));
    JSON_COMPARE((*found)["date"], Json(1735700000));
}

// Operations sent together are added all or none: the first one here is valid, yet the unknown
// item of the second keeps it out as well.
void DocumentsTest::badOperationAddsNothing() {
    const long long document =
        m_kolvex.result_of("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 1}})["new_id"]
            .get<long long>();
    OrderedJson operations = OrderedJson::array();
    operations.push_back(
        {{"document_id", document}, {"item_id", 1}, {"quantity", 1.0}, {"cost", 1.0}, {"price", 2.0}});
    operations.push_back(
        {{"document_id", document}, {"item_id", 999999}, {"quantity", 1.0}, {"cost", 1.0}, {"price", 2.0}});
    const Json answer = m_kolvex.post("/v1/PurchaseOperation/Add", operations);
    JSON_COMPARE(answer["ok"], Json(false));
    QVERIFY(answer["error"].is_string());
    const Json documents = m_kolvex.service->state()["purchase_docs"];
    for (const Json& stored : documents) {
        if (stored["id"] == document) {
            QCOMPARE(stored["operations"].size(), size_t(0));
        }
    }
    // A header that names an unknown stock is refused as soon as the document is added.
    JSON_COMPARE(m_kolvex.post("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 99}})["ok"],
                 Json(false));
}

void DocumentsTest::performedPurchaseLeavesTheOpenListAndFillsTheStock() {
    const long long document =
        m_kolvex.result_of("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 2}})["new_id"]
            .get<long long>();
    // Has to be read before the perform, because the demo item may already have stock and the test
    // checks the increase.
    const Json before = m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {5}}, {"stock_id", 2}})[0];
    m_kolvex.result_of("/v1/PurchaseOperation/Add", OrderedJson::array({{{"document_id", document},
                                                                         {"item_id", 5},
                                                                         {"quantity", 4.0},
                                                                         {"cost", 321.0},
                                                                         {"price", 999.0}}}));
    m_kolvex.result_of("/v1/DocPurchase/Perform", {{"id", document}});
    for (const Json& open : m_kolvex.result_of("/v1/DocPurchase/Get", open_documents_of(2))) {
        QVERIFY(open["id"] != document);
    }
    const Json after = m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {5}}, {"stock_id", 2}})[0];
    // The quantity grows by the 4 pieces of the operation, whatever it was before.
    JSON_COMPARE(after["quantity"]["common"], Json(before["quantity"]["common"].get<double>() + 4.0));
    // Taken from the operation's cost, 321, and not from its price of 999.
    JSON_COMPARE(after["last_purchase_cost"], Json(321.0));
    // A document can be performed once; a second success would add the 4 pieces again.
    JSON_COMPARE(m_kolvex.post("/v1/DocPurchase/Perform", {{"id", document}})["ok"], Json(false));
}

// Follows one price through a whole change: the log and the price agree beforehand, and the new
// value then leads both.
void DocumentsTest::setPriceDocumentChangesThePriceAndItsHistory() {
    const Json log_before =
        m_kolvex.result_of("/v1/ItemPriceLog/Get", {{"item_ids", {7}}, {"price_type_ids", {1}}});
    QVERIFY(!log_before.empty());
    const Json entry =
        m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {7}}, {"price_type_id", 1}, {"stock_id", 1}})[0];
    JSON_COMPARE(entry["price"], log_before[0]["value"]); // the first log entry is the current price
    const double old_price = entry["price"].get<double>();

    const long long document =
        m_kolvex.result_of("/v1/DocSetPrice/Add", {{"price_type_id", 1}})["new_id"].get<long long>();
    const Json added = m_kolvex.post(
        "/v1/SetPriceOperation/Add",
        OrderedJson::array(
            {{{"document_id", document}, {"item_id", 7}, {"base_value", old_price}, {"new_value", 1750.0}}}));
    JSON_COMPARE(added["ok"], Json(true));
    JSON_COMPARE(m_kolvex.post("/v1/DocSetPrice/Perform", {{"id", document}})["ok"], Json(true));

    const Json changed = m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {7}}, {"price_type_id", 1}})[0];
    JSON_COMPARE(changed["price"], Json(1750.0));
    const Json log_after =
        m_kolvex.result_of("/v1/ItemPriceLog/Get", {{"item_ids", {7}}, {"price_type_ids", {1}}});
    QCOMPARE(log_after.size(), log_before.size() + 1);
    JSON_COMPARE(log_after[0]["value"], Json(1750.0));
    // The old price moves to second place instead of being overwritten.
    JSON_COMPARE(log_after[1]["value"], Json(old_price));
    // The other price type is untouched.
    const Json wholesale = m_kolvex.result_of("/v1/Item/GetExt", {{"ids", {7}}, {"price_type_id", 2}})[0];
    QVERIFY(wholesale["price"] != Json(1750.0));
}

// The numbers are those that searched_price() takes as its lookup.
void DocumentsTest::setPricesShowInTheSearchOnlyAfterThePerform_data() {
    QTest::addColumn<int>("lookup");
    QTest::newRow("search by barcode") << 0;
    QTest::newRow("search by code") << 1;
    QTest::newRow("text search") << 2;
}

void DocumentsTest::setPricesShowInTheSearchOnlyAfterThePerform() {
    QFETCH(int, lookup);
    const Json price_7 = searched_price(7, lookup);
    const Json price_8 = searched_price(8, lookup);
    // Without this check a lookup that finds nothing would give null both before and after the
    // document is added, and the comparison of the open document would pass.
    QVERIFY(price_7.is_number() && price_8.is_number());
    const Json log_7 = price_log_values(7);
    const Json log_8 = price_log_values(8);

    // Two items share one document, so a single perform has to change both prices.
    const long long document = set_price_document({{7, 1990.0}, {8, 2490.5}});
    // An open document changes nothing yet.
    JSON_COMPARE(searched_price(7, lookup), price_7);
    JSON_COMPARE(price_log_values(7), log_7);

    m_kolvex.result_of("/v1/DocSetPrice/Perform", {{"id", document}});

    JSON_COMPARE(searched_price(7, lookup), Json(1990.0));
    JSON_COMPARE(searched_price(8, lookup), Json(2490.5));
    // The expected history is the old one with the new value put in front: [a, b] becomes [1990.0,
    // a, b]. Comparing whole arrays also shows that no old entry was changed or lost.
    Json expected_7 = log_7;
    expected_7.insert(expected_7.begin(), Json(1990.0));
    JSON_COMPARE(price_log_values(7), expected_7);
    Json expected_8 = log_8;
    expected_8.insert(expected_8.begin(), Json(2490.5));
    JSON_COMPARE(price_log_values(8), expected_8);
    // Each history entry names the document that set it.
    const Json newest =
        m_kolvex.result_of("/v1/ItemPriceLog/Get", {{"item_ids", {8}}, {"price_type_ids", {1}}})[0];
    JSON_COMPARE(newest["document_id"], Json(document));
}

// Two price changes within the same second: the history still gives the later one first.
void DocumentsTest::laterSetPriceComesFirstInTheLog() {
    const Json log_before = price_log_values(7);
    // The helper runs while the argument is being built, so the document already has its operation
    // when it is performed.
    m_kolvex.result_of("/v1/DocSetPrice/Perform", {{"id", set_price_document({{7, 1100.0}})}});
    m_kolvex.result_of("/v1/DocSetPrice/Perform", {{"id", set_price_document({{7, 1200.0}})}});

    const Json log_after = price_log_values(7);
    // Both changes are kept, even though the first price was replaced at once.
    QCOMPARE(log_after.size(), log_before.size() + 2);
    JSON_COMPARE(log_after[0], Json(1200.0));
    JSON_COMPARE(log_after[1], Json(1100.0));
    // The current price follows the newest entry, 1200, and not the 1100 set just before.
    JSON_COMPARE(searched_price(7, 0), Json(1200.0));
}

TALDOR_REGISTER_TEST(DocumentsTest);
#include "documents_test.moc"
