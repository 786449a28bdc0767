/*
 * Checks that a "mutate" fault changes the answer of the local service and nothing else: the
 * handler runs, the items are stored, and only then is the JSON altered. One service process of
 * the fixture serves the whole class and is reset before each run, so item ids and the journal
 * start afresh. Tests plant a fault with add_fault, post a request, then compare the answer with
 * the service's state and journal. The last test uses a plain socket instead, to send requests
 * that have no body at all.
 */
#include "kolvex_client.h"
#include "support/test_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace taldor;
using taldor::testing::KolvexFixture;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Each entry's index comes back in the answer beside the item_id it was given: "a" with 1, "b"
// with 2. This is how the expectations below tell the entries apart when their order is reversed.
const OrderedJson TWO_ENTRIES = {{"data",
                                  {{{"name", "Футболка"}, {"barcodes", "4600001"}, {"index", "a"}},
                                   {{"name", "Носки"}, {"barcodes", "4600002"}, {"index", "b"}}}}};

// The status and the body of one HTTP/1.1 request sent as is over a plain socket.
std::pair<int, std::string> raw_request(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons and htonl.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect is tried only if socket gave a descriptor, and the descriptor is closed on this path
    // too.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        // No HTTP answer has the status 0, so it marks a failed exchange, and the callers'
        // comparison with 200 or 400 fails.
        return {0, std::string()};
    }
    (void)send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    // Reads until the other side closes the connection (0) or an error occurs (negative). The
    // request must therefore ask for "Connection: close"; on a connection kept open the loop would
    // go on waiting.
    for (ssize_t got = 0; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    // In "HTTP/1.1 200 OK" the first blank stands before the status, and the three characters
    // after it are the number.
    const size_t space = answer.find(' ');
    // An empty line separates headers from body; the four bytes of this mark are skipped when the
    // body is taken.
    const size_t body = answer.find("\r\n\r\n");
    if (space == std::string::npos || body == std::string::npos) {
        // What did arrive is returned with the 0, so that it can be looked at.
        return {0, answer};
    }
    return {std::stoi(answer.substr(space + 1, 3)), answer.substr(body + 4)};
}

// A POST without any body and without Content-Length.
std::pair<int, std::string> bodiless_post(int port, const std::string& path) {
    // Host is obligatory in HTTP/1.1. The final empty line ends the headers, and nothing follows
    // it.
    return raw_request(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

} // namespace

class AnswerMutationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void handlerWorksThenAnswerChanges_data();
    void handlerWorksThenAnswerChanges();
    void numbersKeepTheirNewType();
    void appliesToCountRequestsOnly();
    void malformedMutationsRefused_data();
    void malformedMutationsRefused();
    void controlRequestsWithoutBody();

private:
    // Lives as long as the test object, so the service started in initTestCase stays up for all
    // the slots.
    KolvexFixture m_kolvex;
};

void AnswerMutationTest::initTestCase() {
    // If this fails, Qt Test runs none of the test functions, so they need not check that the
    // service is there.
    QVERIFY2(m_kolvex.start(), qPrintable(m_kolvex.service->error()));
}

void AnswerMutationTest::init() {
    // Qt Test calls init before each row of a table too. The rows depend on it: each expects the
    // ids 1 and 2 and a journal with a single entry.
    m_kolvex.service->reset();
}

void AnswerMutationTest::handlerWorksThenAnswerChanges_data() {
    QTest::addColumn<Json>("fault");
    QTest::addColumn<Json>("answer");
    // The unchanged answer, from which the other expectations are derived. Ids follow the order of
    // the entries in the request.
    const Json first = {{"index", "a"}, {"item_id", 1}, {"created", true}};
    const Json second = {{"index", "b"}, {"item_id", 2}, {"created", true}};
    // The entry is taken by value, so erasing a key leaves first and second whole for the rows
    // that follow. with_id does the same.
    auto without = [](Json entry, const char* key) {
        entry.erase(key);
        return entry;
    };
    // The id is a Json and not an int because the rows put a text or null in its place.
    auto with_id = [](Json entry, const Json& id) {
        entry["item_id"] = id;
        return entry;
    };
    // An empty object stands for "no fault" and gives the plain answer as a base line.
    QTest::newRow("none") << Json::object() << Json({{"ok", true}, {"result", {first, second}}});
    QTest::newRow("reverse_result") << Json({{"mutate", "reverse_result"}})
                                    << Json({{"ok", true}, {"result", {second, first}}});
    QTest::newRow("drop_index") << Json({{"mutate", "drop_index"}})
                                << Json({{"ok", true},
                                         {"result", {without(first, "index"), without(second, "index")}}});
    QTest::newRow("drop_ok") << Json({{"mutate", "drop_ok"}}) << Json({{"result", {first, second}}});
    QTest::newRow("item_id_text") << Json({{"mutate", "item_id_text"}})
                                  << Json({{"ok", true},
                                           {"result", {with_id(first, "1"), with_id(second, "2")}}});
    QTest::newRow("item_id_null") << Json({{"mutate", "item_id_null"}})
                                  << Json({{"ok", true},
                                           {"result", {with_id(first, nullptr), with_id(second, nullptr)}}});
    // The given value replaces the id in both entries, not only in the first.
    QTest::newRow("item_id_custom") << Json({{"mutate", "item_id_custom"}, {"value", "A-12"}})
                                    << Json({{"ok", true},
                                             {"result", {with_id(first, "A-12"), with_id(second, "A-12")}}});
    // The list itself is unchanged and only sits under another key; "result" is gone.
    QTest::newRow("result_under_responses") << Json({{"mutate", "result_under_responses"}})
                                            << Json({{"ok", true}, {"responses", {first, second}}});
    QTest::newRow("several, in order")
        << Json({{"mutate", {"reverse_result", "drop_index", "drop_ok"}}})
        << Json({{"result", {without(second, "index"), without(first, "index")}}});
}

void AnswerMutationTest::handlerWorksThenAnswerChanges() {
    QFETCH(Json, fault);
    QFETCH(Json, answer);
    // The table names just the mutation and the path is added here. The empty row must plant
    // nothing, since a fault that has only a path would be a different case.
    if (!fault.empty()) {
        fault["path"] = "/v1/Item/Import";
        m_kolvex.service->add_fault(fault);
    }
    JSON_COMPARE(m_kolvex.post("/v1/Item/Import", TWO_ENTRIES), answer);
    // The work was done whatever the answer says.
    QCOMPARE(m_kolvex.service->state()["items"].size(), size_t(2));
    const Json journal = m_kolvex.service->journal();
    // A single entry: planting the fault and reading the state are control requests, which the
    // journal does not list.
    QCOMPARE(journal.size(), size_t(1));
    // The status stays 200, so a client can notice a changed answer by its content alone.
    JSON_COMPARE(journal[0]["status"], Json(200));
    // The journal marks an entry with "fault" just when one was applied, which tells a changed
    // answer from an ordinary one.
    QCOMPARE(journal[0].contains("fault"), !fault.empty());
}

// Kept out of the table above because nlohmann::json holds 1 and 1.0 to be equal. Comparing whole
// answers would pass even if the type had not changed, so the stored type is asked for directly.
void AnswerMutationTest::numbersKeepTheirNewType() {
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"mutate", "item_id_float"}});
    const Json floats = m_kolvex.post("/v1/Item/Import", TWO_ENTRIES);
    QVERIFY2(floats["result"][0]["item_id"].is_number_float(), floats.dump().c_str());
    QCOMPARE(floats["result"][1]["item_id"].get<double>(), 2.0);

    // 812.0 has no fraction, yet it must travel to the service and back as a float and not shrink
    // to the integer 812.
    m_kolvex.service->add_fault(
        {{"path", "/v1/Item/Import"}, {"mutate", "item_id_custom"}, {"value", 812.0}});
    const Json custom = m_kolvex.post("/v1/Item/Import", TWO_ENTRIES);
    QVERIFY2(custom["result"][0]["item_id"].is_number_float(), custom.dump().c_str());
    QCOMPARE(custom["result"][0]["item_id"].get<double>(), 812.0);
    // The request line notes the changed answer.
    QVERIFY(m_kolvex.service->output().contains(QStringLiteral("(fault: answer changed)")));
}

void AnswerMutationTest::appliesToCountRequestsOnly() {
    // With count 2 the first two imports get null and the third gets the true id again. That id is
    // still 1: importing the same entries once more finds the stored items and adds no new ones.
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"mutate", "item_id_null"}, {"count", 2}});
    for (int i = 0; i < 2; ++i) {
        JSON_COMPARE(m_kolvex.post("/v1/Item/Import", TWO_ENTRIES)["result"][0]["item_id"], Json(nullptr));
    }
    JSON_COMPARE(m_kolvex.post("/v1/Item/Import", TWO_ENTRIES)["result"][0]["item_id"], Json(1));
    // Other paths are untouched meanwhile.
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"mutate", "drop_ok"}});
    // This request goes to another path, so it keeps its "ok" and does not use up the fault.
    JSON_COMPARE(m_kolvex.post("/v1/Unit/Get")["ok"], Json(true));
    // One fault is left, the drop_ok still waiting for an import. The one with count 2 left the
    // list once it was used up.
    JSON_COMPARE(m_kolvex.service->control("GET", QStringLiteral("/__control/faults")).size(), Json(1));
}

void AnswerMutationTest::malformedMutationsRefused_data() {
    QTest::addColumn<Json>("fault");
    QTest::newRow("unknown name") << Json({{"mutate", "shuffle"}});
    QTest::newRow("not a name") << Json({{"mutate", 3}});
    QTest::newRow("empty list") << Json({{"mutate", Json::array()}});
    // One unknown name refuses the whole list; the valid drop_ok beside it is not applied on its
    // own.
    QTest::newRow("one unknown in a list") << Json({{"mutate", {"drop_ok", "nope"}}});
    QTest::newRow("custom without value") << Json({{"mutate", "item_id_custom"}});
    // This row and the three below pair a mutation with a key that settles the answer in another
    // way. A mutation needs the handler's own answer to work on, so such pairs are refused.
    QTest::newRow("with status") << Json({{"mutate", "drop_ok"}, {"status", 500}});
    QTest::newRow("with body") << Json({{"mutate", "drop_ok"}, {"body", Json::object()}});
    QTest::newRow("with invalid_json") << Json({{"mutate", "drop_ok"}, {"invalid_json", true}});
    QTest::newRow("with step_answer") << Json({{"mutate", "drop_ok"}, {"step_answer", Json::object()}});
}

void AnswerMutationTest::malformedMutationsRefused() {
    QFETCH(Json, fault);
    // The path is filled in so that its absence cannot be the reason for the refusal;
    // controlRequestsWithoutBody shows that a fault without a path is refused as well.
    fault["path"] = "/v1/Item/Import";
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_kolvex.service->add_fault(fault));
    // A refused fault must leave no trace in the list, or it would change the answers of later
    // requests.
    JSON_COMPARE(m_kolvex.service->control("GET", QStringLiteral("/__control/faults")), Json::array());
}

void AnswerMutationTest::controlRequestsWithoutBody() {
    const int port = m_kolvex.service->port();
    // Gives the journal an entry, so that the clearing below has something to remove.
    m_kolvex.post("/v1/Unit/Get");
    QCOMPARE(m_kolvex.service->journal().size(), size_t(1));

    // No body and no Content-Length: taken as an empty object.
    const auto [status, body] = bodiless_post(port, "/__control/journal/clear");
    QCOMPARE(status, 200);
    // The raw body shows the envelope with "ok" and "result". The control helper used at the end
    // returns only the inner value, which is why it is compared with plain true.
    JSON_COMPARE(Json::parse(body), Json({{"ok", true}, {"result", true}}));
    QCOMPARE(m_kolvex.service->journal().size(), size_t(0));

    // Creates a document first; otherwise the empty list after the reset would prove nothing.
    m_kolvex.post("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 1}});
    QCOMPARE(bodiless_post(port, "/__control/reset").first, 200);
    QCOMPARE(m_kolvex.service->state()["purchase_docs"].size(), size_t(0));

    // A fault needs a path: an empty body is an empty object, not a malformed one.
    const auto [fault_status, fault_body] = bodiless_post(port, "/__control/faults");
    // The request is understood and then refused for its content, and the error text below names
    // the missing path.
    QCOMPARE(fault_status, 400);
    JSON_COMPARE(Json::parse(fault_body)["error"], Json("A fault needs a path such as /v1/Unit/Get"));

    // Content-Length: 0, as curl sends an empty body.
    JSON_COMPARE(m_kolvex.service->control("POST", QStringLiteral("/__control/faults/clear")), Json(true));
    JSON_COMPARE(m_kolvex.service->control("POST", QStringLiteral("/__control/journal/clear")), Json(true));
}

TALDOR_REGISTER_TEST(AnswerMutationTest);
#include "answer_mutation_test.moc"
