// The exports of the window: "Write CSV File", "Write TLM File" and the
// screenshot button. Each reports in the status line; a file that could not
// be written is named there, never reported as written.
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include "export/atomic_file.h"
#include "export/exports.h"
#include "ui/main_window.h"
#include "ui/screenshot.h"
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

// Writes a text export and says in the status line how that went.
QString writeExport(const std::string& name, const std::string& content) {
    const std::string err = writeFileAtomically(name, content);
    return pathText(name) +
           (err.empty() ? QStringLiteral(" has been written") : QStringLiteral(" could not be written"));
}

}  // namespace

void MainWindow::onWriteCsvFile() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    setStatusText(writeExport(csvExportName(input), buildCsvExport(state_, fmt_)));
}

void MainWindow::onWriteTlmFile() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    // The report shows the window as it stands: captions, value boxes and units.
    ReportFields fields;
    for (int i = 0; i < kShownFieldCount; ++i) {
        ReportField& f = fields[static_cast<std::size_t>(i)];
        f.caption = fileText(optionButton(i)->text());
        f.value = fileText(valueBox(i)->text());
        f.unit = fileText(unitLabel(i)->text());
    }
    setStatusText(writeExport(tlmReportName(input), buildTlmReport(fields)));
}

void MainWindow::onScreenshot() {
    const std::string& input = state_.load.currentInputPath;
    if (input.empty()) {
        setStatusText(QStringLiteral("no input file"));
        return;
    }
    // The switch and the button are not part of the picture.
    const bool switchShown = check1_->isVisibleTo(this);
    const bool buttonShown = command1_->isVisibleTo(this);
    check1_->hide();
    command1_->hide();
    seam_.pumpEvents();
    const QImage picture = centralWidget()->grab().toImage();

    const std::string bitmap = bitmapNameFor(imagePath_, input);
    const std::string bytes = bitmapBytes(picture);
    const bool saved = !bytes.empty() && writeFileAtomically(bitmap, bytes).empty();
    setStatusText(pathText(bitmap) +
                  (saved ? QStringLiteral(" saved") : QStringLiteral(" could not be saved")));
    check1_->setVisible(switchShown);
    command1_->setVisible(buttonShown);
    if (!saved) return;

    // Started without a shell: the path is one argument, whatever it holds.
    if (QProcess::startDetached(QStringLiteral("nconvert"), converterArguments(pathText(bitmap)))) {
        setStatusText(pathText(pngNameFor(bitmap)) + QStringLiteral(" converted and saved"));
    } else {
        seam_.showInformation(this, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
    }
}

}  // namespace orlisk::ui
