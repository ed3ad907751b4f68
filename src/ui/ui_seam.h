// What a load run asks of the desktop: the file dialog, a message box and
// letting pending events run. Tests put their own answers behind it.
#pragma once

#include <QString>
#include <QStringList>

#include "intake/intake.h"

class QWidget;

namespace orlisk::ui {

class UserSettings;

struct FileChoice {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;  // full paths, as the dialog returned them
};

class UiSeam {
public:
    virtual ~UiSeam() = default;
    // Modal multi-select open dialog with the kind's file types.
    virtual FileChoice chooseFiles(QWidget* parent, LoadKind kind, UserSettings& settings) = 0;
    // Modal box with the text, the title, no icon and an OK button.
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text) = 0;
    // The same with an information icon.
    virtual void showInformation(QWidget* parent, const QString& title, const QString& text) {
        showMessage(parent, title, text);
    }
    virtual void pumpEvents() = 0;
    // Modal save dialog starting at `suggested` (a full path); the path
    // chosen, empty when cancelled (as by default).
    virtual QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) { return {}; }
};

// The real dialog, message box and event loop.
class QtUiSeam : public UiSeam {
public:
    FileChoice chooseFiles(QWidget* parent, LoadKind kind, UserSettings& settings) override;
    void showMessage(QWidget* parent, const QString& title, const QString& text) override;
    void showInformation(QWidget* parent, const QString& title, const QString& text) override;
    void pumpEvents() override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                           const QString& filter) override;
};

// The dialog's file types in Qt's filter syntax.
QString fileTypeFilter(LoadKind kind);

// Room the chosen names take in the dialog's answer: the directory and every
// name, each with one separating character. A selection over the limit is refused.
qsizetype returnedNamesLength(const QStringList& paths);
inline constexpr qsizetype kMaxReturnedNames = 2048;

}  // namespace orlisk::ui
