// The exchange tests read legacy workbooks through the reader program of this build, which
// lives in build/bin rather than beside the test executables.

#include "exchange/legacy_reader_process.h"

#include <QtGlobal>

namespace {

void use_the_built_reader() {
    taldor::set_legacy_reader_program(QStringLiteral(TALDOR_XLS_READER));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(use_the_built_reader)
