/*
 * Explains why an update component cannot be used: its own error text comes before the message for
 * a missing factory.
 */
#include "update/update_client.h"

namespace taldor::update {

QString component_unavailable_error(const UpdateComponent& component) {
    if (!component.unavailable_error.isEmpty()) {
        return component.unavailable_error;
    }
    if (!component.factory) {
        return QStringLiteral("no update client is built into this program");
    }
    return QString();
}

} // namespace taldor::update
