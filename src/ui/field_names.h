// What the window calls a field wherever it names one on its own: in the
// chart window's and the archive chart's field lists, chart headings and
// legends, and the fields' tooltips.
#pragma once

#include <QString>

namespace orlisk::ui {

// The field's caption; where two fields share a caption, with the sensor it
// comes from in brackets ("Busy Status (nadir sensor)"). Empty outside the
// shown fields.
QString fieldDisplayName(int field);

// The display name followed by the unit in brackets, when the field has one:
// the heading of a chart of the field.
QString fieldTitle(int field);

}  // namespace orlisk::ui
