#pragma once

#include "purchase/purchase_context.h"

namespace taldor {

// "Импорт": turns the grid into stock. Backs the table up, checks it, makes sure there is a
// purchase document, imports the rows' items (their IDs written into the grid batch by batch),
// adds one purchase operation per row, offers the label file, removes the uploaded rows and
// reports. Every outcome is shown to the user; what a stage did stays when a later one fails.
class UploadCommand {
public:
    explicit UploadCommand(PurchaseContext context);

    // Asks first; Yes runs upload_to_kolvex.
    void on_upload_requested();
    void upload_to_kolvex();

private:
    // Runs the item import behind the busy dialog; false when it failed (shown).
    bool import_items();

    PurchaseContext m_context;
};

} // namespace taldor
