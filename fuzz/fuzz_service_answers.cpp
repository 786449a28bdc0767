// The readers of the service's answers on arbitrary bytes: the item lookups and extended items,
// the price history, a new document's ID, the item import, the purchase operations, the batch
// steps of the barcode generation and the set-price document. The first input byte picks the
// exchange; the rest, cut at each 0x1e byte, are the bodies the service answers in turn. A
// local service on a loopback port serves them (status 200), then answers 400 to whatever
// follows, so every exchange ends.
#include "labels/found_item.h"
#include "labels/price_format.h"
#include "purchase/barcode_generation.h"
#include "purchase/item_import.h"
#include "purchase/items_ext.h"
#include "purchase/price_log.h"
#include "purchase/purchase_document.h"
#include "purchase/purchase_operations.h"
#include "purchase/service_json.h"
#include "purchase/set_price_document.h"
#include "service/api_client.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

using taldor::ApiClient;

// The local service: answers every POST with the next queued body.
class AnswerQueue {
public:
    // The handler is registered before the listening thread starts, and the constructor returns
    // only once the server runs, so the first exchange finds it listening.
    AnswerQueue() {
        m_server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            // The handler runs on the server's threads while set() runs on the fuzzing thread;
            // both touch the queue only under this lock.
            const std::lock_guard lock(m_mutex);
            if (m_answers.empty()) {
                response.status = 400;
                response.set_content("{}", "application/json");
                return;
            }
            response.status = 200;
            response.set_content(m_answers.front(), "application/json");
            m_answers.pop_front();
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            std::abort();
        }
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }

    ~AnswerQueue() {
        // stop() must come before join(): the thread sits in listen_after_bind(), which returns
        // only once the server is stopped.
        m_server.stop();
        m_thread.join();
    }

    // Replaces the whole queue, so bodies an earlier input left unread cannot reach this one.
    // Empty pieces are kept: "a", 0x1e, 0x1e, "b" gives "a", "" and "b", and empty input gives one
    // empty body, so the first request is answered with status 200.
    void set(std::string_view bodies) {
        const std::lock_guard lock(m_mutex);
        m_answers.clear();
        for (;;) {
            const std::size_t cut = bodies.find('\x1e');
            m_answers.emplace_back(bodies.substr(0, cut));
            if (cut == std::string_view::npos) {
                break;
            }
            bodies.remove_prefix(cut + 1);
        }
    }

    // The system picks the port when the server is bound, so clients have to take the address from
    // here.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::deque<std::string> m_answers;
    int m_port = 0;
    std::thread m_thread;
};

// One server serves all inputs of the process; it starts on the first call, and later inputs
// change only its queue.
AnswerQueue& service() {
    static AnswerQueue queue;
    return queue;
}

// A clock that a wait moves on, instead of waiting.
taldor::ApiTiming instant_timing() {
    // Both functions hold the same shared number, which therefore outlives this call. A sleep of
    // 0.5 moves the clock from 1000.0 to 1000.5 at once; a negative one adds nothing, so time
    // never runs backwards.
    auto now = std::make_shared<double>(1000.0);
    taldor::ApiTiming timing;
    timing.now = [now] { return *now; };
    timing.sleep = [now](double seconds) { *now += seconds > 0.0 ? seconds : 0.0; };
    return timing;
}

void show_found_items(const std::vector<nlohmann::json>& entries) {
    for (const nlohmann::json& entry : entries) {
        // Each entry is described afresh under both roundings, as the price values below are
        // written into the description.
        for (const auto rounding :
             {taldor::StockRounding::DropFraction, taldor::StockRounding::NearestEven}) {
            taldor::FoundItem found = taldor::describe_found_item(entry, 2, rounding);
            (void)taldor::found_item_id(entry);
            taldor::apply_price_log_values(found, {12.0, 10.0}, 2);
            (void)taldor::found_item_lines(found, 2);
        }
    }
}

void lookup(ApiClient& api) {
    const nlohmann::json answer = api.post_json("/v1/Item/GetExt", nlohmann::ordered_json::object());
    // A null pointer means the answer holds no result to read, and the lookup ends there.
    if (const nlohmann::json* result = taldor::usable_result(answer)) {
        for (const nlohmann::json& entry : *result) {
            (void)taldor::json_repr(entry);
            (void)taldor::json_to_variant(entry);
            (void)taldor::member_text(entry, "name");
            (void)taldor::round_price_value(entry, 2);
            (void)taldor::format_price_value(entry, 2);
            if (const nlohmann::json* item = taldor::present_member(entry, "item")) {
                (void)taldor::json_integer(*item);
                (void)taldor::json_number(*item);
                (void)taldor::json_text(*item);
                (void)taldor::variant_integer(taldor::json_to_variant(*item));
            }
        }
    }
}

std::vector<taldor::ImportRow> import_rows() {
    std::vector<taldor::ImportRow> rows;
    // Names and barcodes differ by row but are the same in every run, so a saved answer that
    // mentions them keeps its meaning.
    for (int row = 0; row < 3; ++row) {
        taldor::ImportRow entry;
        entry.row = row;
        entry.name = QStringLiteral("Кеды %1").arg(row);
        entry.barcode = QStringLiteral("46000000000%1").arg(row);
        entry.group = QStringLiteral("Обувь/Кеды");
        entry.unit_label = QStringLiteral("шт");
        rows.push_back(entry);
    }
    return rows;
}

std::vector<taldor::OperationRow> operation_rows() {
    // The first values skip 2, so the last entry's 3 differs from its position in the list, which
    // is 2.
    return {{0, QStringLiteral("17"), 2.0, 10.5, 20.0},
            {1, QStringLiteral("18"), 1.0, 3.0, 4.0},
            {3, QStringLiteral("19"), 5.0, 1.25, 2.5}};
}

// The remainder maps every byte to an exchange: 10 picks case 2, and 7 or 15 the plain lookup. The
// arguments of the calls are fixed, so only the service's answers vary between inputs.
void exchange(ApiClient& api, std::uint8_t choice) {
    switch (choice % 8) {
    case 0:
        show_found_items(taldor::fetch_items_ext(api, {17, 18, 19}));
        break;
    case 1: {
        const std::vector<nlohmann::json> entries = taldor::fetch_item_price_log(api, 17, 1);
        taldor::FoundItem found;
        taldor::apply_price_log_values(found, taldor::resolve_price_log_values(entries), 2);
        break;
    }
    case 2:
        (void)taldor::read_new_document_id(
            api.post_json("/v1/DocPurchase/Add", taldor::purchase_document_body({})));
        break;
    case 3:
        taldor::import_and_match_until_ids(api, import_rows(), taldor::ImportSettings(),
                                           [](const taldor::AssignedIds&) {});
        break;
    case 4:
        (void)taldor::add_purchase_operations(api, operation_rows(), 5);
        break;
    case 5:
        (void)taldor::generate_barcodes(api, {0, 2, 5});
        break;
    case 6: {
        // The ID taken from the first answer feeds both later calls; if creating the document
        // throws, neither is reached.
        const qint64 document = taldor::create_set_price_document(api, 1);
        taldor::add_set_price_operation(api, document, 17, 10.0, 12.0);
        (void)taldor::perform_set_price_document(api, document);
        break;
    }
    default:
        lookup(api);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is nothing to pick an exchange by, and size - 1 below would wrap
    // round.
    if (size == 0) {
        return 0;
    }
    // The queue must be filled before the exchange starts. The bytes 0x02, "{}", 0x1e, "x" pick
    // case 2 and queue "{}" and "x".
    service().set(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    // A new client and clock for each input keep request times of earlier inputs out of this run.
    ApiClient api(service().base(), QVariant(5.0), instant_timing());
    // An exception derived from std::exception is an accepted outcome of a bad answer; any other
    // type escapes and ends the process. Results are not compared, so a finding here is a crash, a
    // hang or a sanitizer report.
    try {
        exchange(api, data[0]);
    } catch (const std::exception&) {
        // what the worker running the exchange shows the user
    }
    return 0;
}
