#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace taldor::fuzz {

// The folder of this fuzzing process: made once under the system's temporary folder, removed
// when the process ends normally.
const QString& scratch_folder();

// Writes `size` bytes to `name` in the scratch folder, replacing it, and returns its path; for
// readers that take a path rather than bytes.
QString write_input_file(const QString& name, const std::uint8_t* data, std::size_t size);

} // namespace taldor::fuzz
