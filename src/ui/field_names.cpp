/*
 * Names a field by its index into kBeaconFields, the first kShownFieldCount of which are shown;
 * any other index gives an empty string.
 */
#include "ui/field_names.h"

#include "model/beacon_layout.h"
#include "model/field_codec.h"
#include "ui/latin1.h"

namespace orlisk::ui {

QString fieldDisplayName(int field) {
    if (field < 0 || field >= kShownFieldCount) return {};
    return latin1(fieldDisplayText(kBeaconFields[static_cast<std::size_t>(field)]));
}

QString fieldTitle(int field) {
    if (field < 0 || field >= kShownFieldCount) return {};
    const std::string_view unit = kBeaconFields[static_cast<std::size_t>(field)].unit;
    QString title = fieldDisplayName(field);
    // For example, a field with unit "V" is titled "Name (V)"; a field with no unit keeps the bare
    // name.
    if (!unit.empty()) title += QStringLiteral(" (%1)").arg(latin1(unit));
    return title;
}

}  // namespace orlisk::ui
