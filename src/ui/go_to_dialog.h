// Ctrl+G: go to a record by its number or by a UTC time.
#pragma once

#include <QDialog>
#include <QString>

#include "ui/chart_source.h"

class QLabel;
class QLineEdit;

namespace orlisk::ui {

struct GoToResult {
    int record = 0;  // 0 when the text names no record
    QString error;   // why not, for the user
};

// A record number 1..count (a leading "#" allowed), or a time
// "YYYY-MM-DD HH:MM[:SS]" or, on the date of record `shown`, "HH:MM[:SS]":
// the record nearest to that time, the lower number on a tie.
GoToResult resolveGoTo(const QString& text, const ChartSource& source, int shown);

class GoToDialog : public QDialog {
    Q_OBJECT

public:
    GoToDialog(const ChartSource& source, int shown, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QLabel* errorLabel() const { return error_; }
    int record() const { return record_; }

public slots:
    // Accepts when the text names a record; otherwise says why and stays open.
    void tryAccept();

private:
    const ChartSource& source_;
    int shown_;
    int record_ = 0;
    QLineEdit* input_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace orlisk::ui
