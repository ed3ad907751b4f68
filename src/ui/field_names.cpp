#include "ui/field_names.h"

#include "model/beacon_layout.h"
#include "ui/latin1.h"

namespace orlisk::ui {

namespace {

// Two fields share some captions; their keys tell which sensor is meant.
QString qualifierOf(const FieldLayout& field) {
    int sharing = 0;
    for (const FieldLayout& f : kBeaconFields) sharing += f.caption == field.caption ? 1 : 0;
    if (sharing < 2) return {};
    const std::string_view key = field.key;
    if (key.ends_with("_adcs")) return QStringLiteral("ADCS estimate");
    if (key.ends_with("_gyro")) return QStringLiteral("gyro");
    if (key.starts_with("nadir_")) return QStringLiteral("nadir sensor");
    if (key.starts_with("sun_")) return QStringLiteral("sun sensor");
    return {};
}

}  // namespace

QString fieldDisplayName(int field) {
    if (field < 0 || field >= kShownFieldCount) return {};
    const FieldLayout& f = kBeaconFields[static_cast<std::size_t>(field)];
    QString name = latin1(f.caption);
    if (const QString q = qualifierOf(f); !q.isEmpty()) name += QStringLiteral(" (%1)").arg(q);
    return name;
}

QString fieldTitle(int field) {
    if (field < 0 || field >= kShownFieldCount) return {};
    const std::string_view unit = kBeaconFields[static_cast<std::size_t>(field)].unit;
    QString title = fieldDisplayName(field);
    if (!unit.empty()) title += QStringLiteral(" (%1)").arg(latin1(unit));
    return title;
}

}  // namespace orlisk::ui
