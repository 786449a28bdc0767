#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace taldor {

// How an open purchase document is shown in the document selector: its code (or ID) with
// its date, the partner, the amount and the note, joined by " • ". Parts the entry does not
// give are left out.
//
//   P-123 (2025-01-01) • Alfa • 1500000 • Поставка обуви
//
// `entry` is one document of "/v1/DocPurchase/Get"; `id` its ID, already read as a whole number.
QString purchase_doc_display_text(const nlohmann::json& entry, qint64 id);

// The parts, each empty when the entry gives nothing for it.

// The code (else the ID) and, when `date` is a number of seconds since the epoch, the local
// calendar date in parentheses: "P-123 (2025-01-01)". A fractional date is cut to whole seconds.
QString purchase_doc_base_text(const nlohmann::json& entry, qint64 id);
// The partner map's `name` or `title`, else `partner_name`, `partnerTitle`, `partner_title`.
QString purchase_doc_partner_text(const nlohmann::json& entry);
// The first of `amount`, `total`, `total_sum`, `sum`, `total_amount` that reads as a number,
// rounded to a whole number with halves to the even neighbour: "1234", "-8", "0".
QString purchase_doc_amount_text(const nlohmann::json& entry);
// The first non-empty of `description`, `note`, `comment`, trimmed; beyond 40 characters cut
// to 37 and "...".
QString purchase_doc_note_text(const nlohmann::json& entry);

} // namespace taldor
