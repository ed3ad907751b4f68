// The About window "Info": the program's name, version, build date, licence
// notice and picture. Modeless; a top-level window of its own, closed by
// its Close button or Esc.
#pragma once

#include <QWidget>

namespace orlisk::ui {

class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);

    static QString versionLine();

protected:
    // Esc closes it, as it would a dialog.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orlisk::ui
