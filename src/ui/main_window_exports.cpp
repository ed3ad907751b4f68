// The exports of the window: "Write CSV File" and "Write TLM File" beside
// the input, the same as "Save ... As" anywhere, and the screenshot button. Each reports in the status line;
// a file that could not be written is named there, never reported as written.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include "export/atomic_file.h"
#include "export/exports.h"
#include "ui/house_palette.h"
#include "ui/main_window.h"
#include "ui/screenshot.h"
#include "ui/status_line.h"
#include "ui/ui_seam.h"

namespace orlisk::ui {

namespace {

QString pathText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Window texts are one byte per character in the files.
std::string fileText(const QString& text) {
    return text.toLatin1().toStdString();
}

// Writes a text export; the outcome for the status line, after the name.
QString writeExport(const std::string& name, const std::string& content) {
    const std::string err = writeFileAtomically(name, content);
    if (err.empty()) return QStringLiteral(" has been written");
    return QStringLiteral(" could not be written: ") + QString::fromLocal8Bit(err);
}

// The CSV export into `name`; the outcome goes to the status line.
void writeCsvTo(MainWindow& w, const std::string& name) {
    QString outcome = writeExport(name, buildCsvExport(w.state(), w.numberFormat()));
    // The header alone, after a load without beacons: said, not hidden.
    if (w.state().store.recordCount() == 0 && outcome == QLatin1String(" has been written"))
        outcome += QStringLiteral(" (0 records)");
    w.setStatusText(pathText(name), outcome);
}

// The TLM report into `name`: the window as it stands, captions, value boxes and units.
void writeTlmTo(MainWindow& w, const std::string& name) {
    // Without records the boxes are blank: a report of nothing is not written.
    if (w.state().store.recordCount() == 0) {
        w.setStatusText(pathText(name), QStringLiteral(" not written: no records"));
        return;
    }
    ReportFields fields;
    for (int i = 0; i < kShownFieldCount; ++i) {
        ReportField& f = fields[static_cast<std::size_t>(i)];
        f.caption = fileText(w.optionButton(i)->text());
        f.value = fileText(w.valueBox(i)->text());
        f.unit = fileText(w.unitLabel(i)->text());
    }
    w.setStatusText(pathText(name), writeExport(name, buildTlmReport(fields)));
}

// Save As starts beside the input under the usual name, or in the home
// folder where the input's folder cannot be written (a card, another user's files).
QString suggestedTarget(const std::string& usual) {
    const QFileInfo file(pathText(usual));
    const QFileInfo folder(file.absolutePath());
    return (folder.isDir() && folder.isWritable() ? folder.absoluteFilePath() : QDir::homePath()) +
           QLatin1Char('/') + file.fileName();
}

}  // namespace

void MainWindow::onWriteCsvFile() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    writeCsvTo(*this, csvExportName(input));
}

void MainWindow::onWriteTlmFile() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    writeTlmTo(*this, tlmReportName(input));
}

void MainWindow::onSaveCsvAs() {
    saveAs(QStringLiteral("Save CSV As"), QStringLiteral("CSV Files (*.csv);;All Files (*)"), csvExportName,
           writeCsvTo);
}

void MainWindow::onSaveTlmAs() {
    saveAs(QStringLiteral("Save TLM Report As"), QStringLiteral("TLM Reports (*.tlm);;All Files (*)"),
           tlmReportName, writeTlmTo);
}

void MainWindow::saveAs(const QString& title, const QString& filter,
                        std::string (*usualName)(std::string_view),
                        void (*write)(MainWindow&, const std::string&)) {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    const QString target = seam_.chooseSaveFile(this, title, suggestedTarget(usualName(input)), filter);
    // Cancel writes nothing and leaves the status as it was.
    if (!target.isEmpty()) write(*this, QFile::encodeName(target).toStdString());
}

void MainWindow::onScreenshot() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    // The switch and the button are not part of the picture, nor is any focus
    // or selection: hiding the focused button would hand the focus on, to the
    // status line, which then shows its text selected.
    const QPointer<QWidget> hadFocus = QApplication::focusWidget();
    if (hadFocus != nullptr && isAncestorOf(hadFocus)) hadFocus->clearFocus();
    statusLine_->deselect();
    const bool switchShown = barLineSwitch_->isVisibleTo(this);
    const bool buttonShown = screenshotButton_->isVisibleTo(this);
    barLineSwitch_->hide();
    screenshotButton_->hide();
    seam_.pumpEvents();
    const QImage picture = centralWidget()->grab().toImage();

    if (!picturesOnDemand_.isEmpty() &&
        imagePath_ == QFile::encodeName(picturesOnDemand_ + "/").toStdString())
        QDir().mkpath(picturesOnDemand_);
    const std::string bitmap = bitmapNameFor(imagePath_, input);
    const std::string bytes = bitmapBytes(picture);
    const std::string err =
        bytes.empty() ? std::string("the picture could not be encoded") : writeFileAtomically(bitmap, bytes);
    setStatusText(pathText(bitmap),
                  err.empty() ? QStringLiteral(" saved")
                              : QStringLiteral(" could not be saved: ") + QString::fromLocal8Bit(err));
    barLineSwitch_->setVisible(switchShown);
    screenshotButton_->setVisible(buttonShown);
    if (hadFocus != nullptr && hadFocus->isVisible()) hadFocus->setFocus(Qt::OtherFocusReason);
    if (!err.empty()) return;

    // Started without a shell: the path is one argument, whatever it holds.
    const std::string png = pngNameFor(bitmap);
    if (QProcess::startDetached(QStringLiteral("nconvert"), converterArguments(pathText(bitmap)))) {
        setStatusText(pathText(png), QStringLiteral(" converted and saved"));
        return;
    }
    // Rarely installed on Linux: the same conversion in-process, the bitmap
    // deleted once the PNG is in place, as the converter would.
    const std::string pngData = pngBytes(reducedToPalette(picture, houseColours().form.rgb()));
    if (!pngData.empty() && writeFileAtomically(png, pngData).empty()) {
        QFile::remove(pathText(bitmap));
        setStatusText(pathText(png), QStringLiteral(" converted and saved"));
        return;
    }
    seam_.showInformation(this, QStringLiteral("Error"), QStringLiteral("nconvert not found"));
}

}  // namespace orlisk::ui
