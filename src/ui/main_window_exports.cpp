// The exports' entry points: "Write CSV File", "Write TLM File" and the
// screenshot button. They report in the status line (setStatusText) and read
// currentInputPath, the value boxes, the option buttons' captions and the unit
// labels through the window's accessors. Not built yet: they do nothing.
#include "ui/main_window.h"

namespace orlisk::ui {

void MainWindow::onWriteCsvFile() {}

void MainWindow::onWriteTlmFile() {}

void MainWindow::onScreenshot() {}

}  // namespace orlisk::ui
