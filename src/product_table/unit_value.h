#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

namespace taldor {

// A unit as the grid carries it: the label shown in the unit column and the service's unit ID.
// Written into the unit cell as a QVariant holding this type; also the form of unit options.
struct UnitValue {
    QString label;
    std::optional<int> id;

    friend bool operator==(const UnitValue&, const UnitValue&) = default;
};

} // namespace taldor

Q_DECLARE_METATYPE(taldor::UnitValue)
