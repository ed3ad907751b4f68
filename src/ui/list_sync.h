// The two lists of the Mask/Telemetry tab, IDs and their description lines,
// read side by side: one line each per ID, scrolled together.
#pragma once

class QListWidget;

namespace orlisk::ui {

// The ID list follows the line list's scrolling and moves it in turn (wheel,
// keys); it shows no scroll bar of its own, and a horizontal one where the
// line list has one, so that their rows stay level.
void scrollTogether(QListWidget* ids, QListWidget* lines);

}  // namespace orlisk::ui
