// config.ini's reader on arbitrary bytes. What it accepts must come back unchanged when written
// and read again (the program writes the whole file back), also after the loader's repair, and
// the typed readers of the settings must cope with every value.
#include "app/config_utils.h"
#include "app/config_values.h"
#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The document read back from its own bytes must be the same.
void expect_round_trip(const taldor::IniDocument& document) {
    if (taldor::IniDocument::parse(document.to_bytes()) != document) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = taldor::fuzz::write_input_file(QStringLiteral("config.ini"), data, size);
    taldor::IniDocument document;
    try {
        document = taldor::read_config_file(path);
    } catch (const taldor::ConfigError&) {
        return 0;
    }
    expect_round_trip(document);
    (void)taldor::kolvex_api_unset(document);
    (void)taldor::read_defaults(document);
    (void)taldor::read_variation_presets(document);
    taldor::repair_config(document, path);
    expect_round_trip(document);
    return 0;
}
