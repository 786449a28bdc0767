#pragma once

#include "common/error_details.h"

#include <QString>
#include <exception>

namespace taldor {

// The text of an error as boxes show it: its message, or its type when it carries none.
inline QString error_text(std::exception_ptr error) {
    const ErrorDetails details = describe_error(error);
    return details.message.isEmpty() ? details.type : details.message;
}

} // namespace taldor
