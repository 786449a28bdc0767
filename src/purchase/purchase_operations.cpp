/*
 * Sends grid rows to a purchase document as operations, batch by batch, and sorts the rows into
 * accepted, unsettled and failed. Rows without a usable ID or quantity are dropped first; each
 * batch then goes through send_batch, and judge_answer decides whether the reply means acceptance.
 * If the reply was lost, DocumentAmountTrail compares the document's amount before and after to
 * find out whether the batch arrived. That comparison needs batches to go strictly one after
 * another, with each accepted one reported to the trail before the next is sent.
 */
#include "purchase/purchase_operations.h"

#include "common/logging.h"
#include "common/numbers.h"
#include "product_table/row_arithmetic.h"
#include "purchase/document_amount.h"
#include "purchase/service_json.h"
#include "service/api_client.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor {

namespace {

constexpr qsizetype OPERATIONS_PER_BATCH = 249;
constexpr const char* OPERATIONS_PATH = "/v1/PurchaseOperation/Add";

// A count as the service may send it: a number cut to its whole part, or text of a whole number.
std::optional<qint64> count_value(const nlohmann::json& value) {
    // 2.9 is cut to 2 and -2.9 to -2; a non-finite number gives none.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? json_integer(std::trunc(number)) : std::nullopt;
    }
    return json_integer(value);
}

// The number of added operations the answer's `result` gives, if any.
std::optional<qint64> added_count(const nlohmann::json* result) {
    if (result == nullptr) {
        return std::nullopt;
    }
    if (result->is_object()) {
        // `row_affected` is preferred to `affected`, and `count` is the last resort. Only the
        // chosen member is converted: if it is not a number, the others are not tried.
        const nlohmann::json* chosen = filled_member(*result, "row_affected");
        if (chosen == nullptr) {
            chosen = filled_member(*result, "affected");
        }
        if (chosen == nullptr) {
            chosen = present_member(*result, "count");
        }
        return chosen != nullptr ? count_value(*chosen) : std::nullopt;
    }
    if (result->is_number()) {
        return count_value(*result);
    }
    // An array is taken to hold one element per added operation.
    if (result->is_array()) {
        return static_cast<qint64>(result->size());
    }
    return std::nullopt;
}

// `accepted` alone decides what happens to the rows. `count` only feeds the total, and may be
// missing for an accepted batch; the batch size then stands in for it.
struct BatchVerdict {
    bool accepted = false;
    std::optional<qint64> count;
};

// A bare array means acceptance, as does an object without `ok`: {"result": 5} is accepted with a
// count of 5. An `ok` that is present must be the boolean true, so 1 or null counts as refusal.
// Any other kind of JSON value is refused too.
BatchVerdict judge_answer(const nlohmann::json& answer) {
    if (answer.is_array()) {
        return {true, static_cast<qint64>(answer.size())};
    }
    if (!answer.is_object()) {
        return {};
    }
    const auto ok = answer.find("ok");
    if (ok != answer.end() && !(ok->is_boolean() && ok->get<bool>())) {
        return {};
    }
    return {true, added_count(present_member(answer, "result"))};
}

// The service's own word on a refused batch: `error`, `message`, or the same inside `result`.
QString server_word(const nlohmann::json& answer) {
    // The answer itself is searched before its `result`, and the first non-empty text wins.
    for (const nlohmann::json* holder : {&answer, present_member(answer, "result")}) {
        if (holder == nullptr) {
            continue;
        }
        for (const char* key : {"error", "message"}) {
            const QString word = member_text(*holder, key);
            if (!word.isEmpty()) {
                return word;
            }
        }
    }
    return {};
}

QString error_message(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// One batch as sent: the answer, or the error entry and whether the service may have done it.
struct SentBatch {
    // Set exactly when a call returned; the error entry is then empty and both flags are false.
    std::optional<nlohmann::json> answer;
    QString error_entry;
    // Makes add_purchase_operations consult the document's amount instead of recording a plain
    // failure.
    bool answer_lost = false;
    bool timed_out = false; // the service may still be at work on it
};

SentBatch answered_batch(nlohmann::json answer) {
    SentBatch sent;
    sent.answer = std::move(answer);
    return sent;
}

// `failure` must refer to the exception as caught, not to a copy sliced to std::exception, or the
// cast below would never see a timeout.
SentBatch failed_batch(QString entry, const std::exception& failure) {
    SentBatch sent;
    sent.error_entry = std::move(entry);
    sent.answer_lost = answer_may_be_lost(failure);
    sent.timed_out = dynamic_cast<const ApiTimeoutError*>(&failure) != nullptr;
    return sent;
}

// Sends one batch: the array itself, and once more as {"data": [...]} only when the service
// refused the array with a 4xx status. Any other failure leaves the batch unsent again: the
// service may have added it before the answer was lost.
SentBatch send_batch(ApiClient& api, const nlohmann::ordered_json& operations, const QString& chunk) {
    try {
        return answered_batch(api.post_json(OPERATIONS_PATH, operations));
    } catch (const ApiHttpError& primary) {
        // Only 400 to 499 lets the second form be tried; a 500, for instance, may follow work
        // already done, and sending again could add the rows twice.
        if (primary.status() < 400 || primary.status() >= 500) {
            return failed_batch(QStringLiteral("Chunk %1 failed: %2").arg(chunk, error_message(primary)),
                                primary);
        }
        // Needs its own try: the handlers next to this one do not catch what is thrown inside it.
        try {
            nlohmann::ordered_json fallback = nlohmann::ordered_json::object();
            fallback["data"] = operations;
            return answered_batch(api.post_json(OPERATIONS_PATH, fallback));
        } catch (const std::exception& second) {
            // The text names both failures, but the flags come from the second: the first was a
            // definite refusal, so only the fallback can have reached the document.
            return failed_batch(QStringLiteral("Chunk %1 failed: Primary: %2; Fallback: %3")
                                    .arg(chunk, error_message(primary), error_message(second)),
                                second);
        }
    } catch (const std::exception& failure) {
        return failed_batch(QStringLiteral("Chunk %1 failed: %2").arg(chunk, error_message(failure)),
                            failure);
    }
}

// The batch's quantity times cost, as the document's amount counts it.
double batch_sum(const nlohmann::ordered_json& operations) {
    // Uses the rounded cost that is sent, not the price: 2 at 10.5 and 3 at 4 give 33. Both
    // members must exist, as they do in each operation built by add_purchase_operations.
    double sum = 0.0;
    for (const nlohmann::ordered_json& operation : operations) {
        sum += operation["quantity"].get<double>() * operation["cost"].get<double>();
    }
    return sum;
}

// The document's amount as far as it is known between batches: read after a lost answer, and
// grown by the batches the service accepted since (their operations counted for rounding).
class DocumentAmountTrail {
public:
    DocumentAmountTrail(ApiClient& api, qint64 document_id)
        : m_api(api), m_document_id(document_id), m_amount(read_document_amount(api, document_id)) {}

    // Call once for each batch accepted by its answer; one left out would make the next judgement
    // start from too low an amount.
    void accepted(double sum, qsizetype operations) {
        m_accepted_sum += sum;
        m_operations += operations;
    }

    // Reads the amount again and tells where a batch whose answer was lost went.
    BatchFate judge(double sum, qsizetype operations) {
        // Example: 1000 was read and batches of 200 and 50 were accepted since, so 1250 is
        // expected before the lost batch. If that batch is worth 80, a new reading near 1330
        // speaks for its arrival and one near 1250 against. Without an earlier reading there is
        // nothing to compare with.
        const std::optional<double> before =
            m_amount ? std::optional<double>(*m_amount + m_accepted_sum) : std::nullopt;
        m_amount = read_document_amount(m_api, m_document_id);
        // The operations accepted since the last reading count too, as their rounding is also part
        // of the difference.
        const BatchFate fate = judge_lost_batch(before, m_amount, sum, m_operations + operations);
        // The new reading already covers these batches; keeping their sum would count them twice
        // next time.
        m_accepted_sum = 0.0;
        m_operations = 0;
        return fate;
    }

private:
    ApiClient& m_api;
    qint64 m_document_id;
    std::optional<double> m_amount;
    double m_accepted_sum = 0.0;
    qsizetype m_operations = 0;
};

QString batch_progress(qsizetype batch, qsizetype batches, qsizetype processed, qsizetype total) {
    return QStringLiteral("Добавление операций: пакет %1/%2 \u2014 %3/%4")
        .arg(batch)
        .arg(batches)
        .arg(processed)
        .arg(total);
}

} // namespace

std::optional<qint64> operation_item_id(const QString& text) {
    const std::optional<double> number = parse_decimal(QStringView(text).trimmed());
    if (!number) {
        return std::nullopt;
    }
    const double whole = std::trunc(*number);
    // 2^63 is the first double beyond the range.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
        return std::nullopt;
    }
    // The range was checked first because converting a double outside it is undefined behaviour.
    // The lower bound, -2^63, is itself allowed, since qint64 can hold it.
    return static_cast<qint64>(whole);
}

std::vector<OperationRow> operation_rows_snapshot(const std::vector<ProductRowData>& rows,
                                                  const GridSettings& settings) {
    std::vector<OperationRow> snapshot;
    snapshot.reserve(rows.size());
    // Counts each row, including those that will not become operations, so `row` stays the
    // position in the grid.
    int position = 0;
    for (const ProductRowData& row : rows) {
        snapshot.push_back({position++, row.item_id, row.quantity, round_cost_price(row.cost, settings),
                            round_cost_price(row.price, settings)});
    }
    return snapshot;
}

// Must apply the same test as the filter in add_purchase_operations; otherwise a caller could pass
// this check and still get the "No rows" error.
bool has_operation_rows(const std::vector<OperationRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const OperationRow& row) {
        return row.quantity > 0.0 && operation_item_id(row.item_id).has_value();
    });
}

AddOperationsResult add_purchase_operations(ApiClient& api, const std::vector<OperationRow>& rows,
                                            qint64 document_id, const ProgressCallback& progress) {
    AddOperationsResult outcome;
    nlohmann::ordered_json operations = nlohmann::ordered_json::array();
    for (const OperationRow& row : rows) {
        const std::optional<qint64> item_id = operation_item_id(row.item_id);
        // Skipped rows leave no error entry and appear in none of the result's row lists, so they
        // stay in the grid.
        if (!item_id || row.quantity <= 0.0) {
            continue;
        }
        nlohmann::ordered_json operation = nlohmann::ordered_json::object();
        operation["document_id"] = document_id;
        operation["item_id"] = *item_id;
        operation["quantity"] = row.quantity;
        operation["cost"] = row.cost;
        operation["price"] = row.price;
        operations.push_back(std::move(operation));
        // Appended together with the operation, so index i means the same row in both lists; the
        // slices taken for each batch rely on that.
        outcome.rows_in_ops.append(row.row);
    }
    // Returns before the amount is read, so nothing is sent to the service.
    if (operations.empty()) {
        outcome.add_errors.append(QStringLiteral("No rows with valid item IDs to add."));
        return outcome;
    }

    const qsizetype total = outcome.rows_in_ops.size();
    // Rounds up: 500 operations give (500 + 248) / 249 = 3 batches, of 249, 249 and 2.
    const qsizetype batches = (total + OPERATIONS_PER_BATCH - 1) / OPERATIONS_PER_BATCH;
    const int batch_count = static_cast<int>(batches);
    qsizetype processed = 0;
    // Reads the document's amount at once, so it has to be created before the first batch is sent.
    DocumentAmountTrail amounts(api, document_id);
    progress(0, batch_count, QStringLiteral("Добавление операций: подготовка пакетов... 0/%1").arg(total));
    for (qsizetype index = 0; index < batches; ++index) {
        const qsizetype first = index * OPERATIONS_PER_BATCH;
        const qsizetype size = std::min(OPERATIONS_PER_BATCH, total - first);
        const qsizetype number = index + 1;
        progress(static_cast<int>(index), batch_count, batch_progress(number, batches, processed, total));

        const nlohmann::ordered_json batch(operations.begin() + first, operations.begin() + first + size);
        // Counted from 1 among the operations, not the grid rows: the second full batch is
        // "250-498".
        const QString chunk = QStringLiteral("%1-%2").arg(first + 1).arg(first + size);
        const QList<int> batch_rows = outcome.rows_in_ops.mid(first, size);
        const SentBatch sent = send_batch(api, batch, chunk);
        if (!sent.answer && sent.answer_lost) {
            // Nothing more is sent before the document tells whether it holds this batch.
            progress(static_cast<int>(index), batch_count,
                     QStringLiteral("Добавление операций: проверка пакета %1/%2 в документе...")
                         .arg(number)
                         .arg(batches));
            BatchFate fate = amounts.judge(batch_sum(batch), size);
            // After a timeout the service may still add the batch later, so its absence now proves
            // nothing. Its presence does, so InDocument is left alone.
            if (fate == BatchFate::NotThere && sent.timed_out) {
                fate = BatchFate::Unknown;
            }
            if (fate == BatchFate::InDocument) {
                log().info(QStringLiteral("Chunk %1: the answer was lost, the document shows the batch added")
                               .arg(chunk));
                // No count was received, so the batch size is used. `amounts.accepted` is not
                // called, because the reading just taken by judge already includes this batch.
                outcome.total_added += size;
                outcome.rows_successful.append(batch_rows);
                processed = std::min(processed + size, total);
                progress(static_cast<int>(number), batch_count,
                         batch_progress(number, batches, processed, total));
                continue;
            }
            if (fate == BatchFate::Unknown) {
                // Falls through to the error entry below, so the batch is reported as failed and
                // its rows are also marked as doubtful.
                outcome.rows_unsettled.append(batch_rows);
            }
        }
        // A failed batch does not stop the run: the next one is still sent, and `processed` stays
        // behind.
        if (!sent.answer) {
            outcome.add_errors.append(sent.error_entry);
            continue;
        }
        const nlohmann::json& answer = *sent.answer;
        const BatchVerdict verdict = judge_answer(answer);
        // An answer did arrive, so this is a refusal and not a doubtful case: the rows go to
        // neither the successful nor the unsettled list.
        if (!verdict.accepted) {
            QString text = QStringLiteral("Unexpected response while adding operations.");
            const QString word = server_word(answer);
            if (!word.isEmpty()) {
                text += QStringLiteral(" Server: ") + word;
            }
            outcome.add_errors.append(QStringLiteral("Chunk %1: %2").arg(chunk, text));
            continue;
        }
        // The service's count goes into the total even if it differs from the batch size; the rows
        // are marked as a whole batch either way.
        outcome.total_added += verdict.count.value_or(size);
        outcome.rows_successful.append(batch_rows);
        amounts.accepted(batch_sum(batch), size);
        processed = std::min(processed + size, total);
        progress(static_cast<int>(number), batch_count, batch_progress(number, batches, processed, total));
    }
    // The bar reaches its end even after failures; the text shows the shortfall, such as 251/500
    // when one full batch failed.
    progress(batch_count, batch_count,
             QStringLiteral("Добавление операций завершено \u2014 %1/%2").arg(processed).arg(total));
    return outcome;
}

} // namespace taldor
