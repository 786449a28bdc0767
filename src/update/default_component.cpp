#include "update/default_component.h"

namespace taldor::update {

UpdateComponent make_default_update_component() {
    UpdateComponent component;
    component.unavailable_error = QStringLiteral("the TUF update client is not built into this program yet");
    return component;
}

} // namespace taldor::update
