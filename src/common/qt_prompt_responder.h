#pragma once

#include "ui_prompts.h"

namespace taldor {

// Shows the real Qt dialogs.
class QtPromptResponder final : public PromptResponder {
public:
    PromptAnswer respond(const PromptRequest& request) override;
};

} // namespace taldor
