#pragma once

#include "labels/label_file.h"

#include <QMetaType>

// The label enums as values of data-driven test rows.
Q_DECLARE_METATYPE(taldor::LabelKind)
Q_DECLARE_METATYPE(taldor::LabelCountMode)
