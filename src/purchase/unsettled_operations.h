#pragma once

#include "purchase/purchase_operations.h"

#include <QString>
#include <vector>

namespace taldor {

// An operation sent to a document whose answer was lost and whose arrival could not be told:
// it may be in the document or not, until the user decides.
struct UnsettledOperation {
    qint64 document_id = 0;
    qint64 item_id = 0;
    double quantity = 0.0;
    double cost = 0.0;
    double price = 0.0;
};

// The unsettled operations of all documents, kept in a small JSON file of their own beside
// config.ini so that a restart does not forget them:
//   {"documents": [{"document_id": 7, "operations": [{"item_id": 5, "quantity": 2.0,
//                                                      "cost": 10.5, "price": 15.0}]}]}
// The file is replaced as a whole on every change; without entries it is removed.
class UnsettledOperations {
public:
    explicit UnsettledOperations(QString path);

    // "unsettled_operations.json" in `base_dir`.
    static QString path_in(const QString& base_dir);

    // The entries on file; none when there is no file. A file that cannot be read gives none
    // (and is logged).
    std::vector<UnsettledOperation> load() const;

    // The entries whose item is among the rows that would become operations (ID that reads as
    // a number, quantity above 0), in file order.
    std::vector<UnsettledOperation> matching(const std::vector<OperationRow>& rows) const;

    // Adds the operations of `rows` (those with an item ID) for `document_id`. Gives the
    // system's error text when the file could not be written, else empty text.
    QString add(qint64 document_id, const std::vector<OperationRow>& rows) const;

    // Forgets the entries whose item is among `rows` (the user chose to send them anyway). Gives
    // the error text when the file could not be written, else empty text.
    QString settle(const std::vector<OperationRow>& rows) const;

private:
    QString save(const std::vector<UnsettledOperation>& entries) const;

    QString m_path;
};

} // namespace taldor
