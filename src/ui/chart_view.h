// What both charts share on top of the plot: a chart source, the key axis
// (record numbers or UTC time), zoom and pan along it, a click that names a
// record, the marker of the record shown, the note of records left out of
// the time axis, the context menu and the export of the chart as shown.
#pragma once

#include <limits>

#include <qcustomplot.h>
#include <QList>
#include <QPointer>

#include "model/value_text.h"
#include "ui/chart_source.h"
#include "ui/house_palette.h"

class QAction;
class QMenu;

namespace orlisk::ui {

// A point with this value breaks a chart line: QCustomPlot draws no segment
// to or from it.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class ChartView : public QCustomPlot {
    Q_OBJECT

public:
    explicit ChartView(QWidget* parent = nullptr);

    ChartSource* source() const { return source_; }
    ChartAxis axis() const { return axis_; }
    bool timeAxis() const { return axis_ == ChartAxis::Time; }
    void setTimeAxis(bool on);

    // The whole source on the current axis, and whether less than that is shown.
    QCPRange wholeRange() const;
    bool zoomed() const { return zoomed_; }
    void showWhole();
    // Shows [lower, upper] of the current axis, kept within the whole source.
    void setKeyRange(const QCPRange& range);
    QCPRange keyRange() const { return xAxis->range(); }

    // The record shown in the window, marked by a line; 0 for none. When the
    // view is zoomed and the record lies outside it, the view pans to it.
    void markRecord(int record);
    int markedRecord() const { return marked_; }
    bool markerShown() const;
    double markerKey() const;

    // Records without a time, left out of the time axis, and the note that
    // says so ("no record has a time" when none has one).
    int leftOut() const { return extent_.leftOut; }
    QString leftOutNote() const;

    // The record drawn under a point of the widget, 0 for none.
    virtual int recordAt(const QPoint& pos) const = 0;

    // What the chart shows, as a heading: exported pictures carry it above
    // the plot, with a legend of what is drawn.
    virtual void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }

    // Axis numbers with the decimal separator the value boxes use.
    void followNumberFormat(const NumberFormat& fmt);

    // Writes the chart as shown as PNG, SVG or PDF, by the file's extension.
    // Written beside the target and renamed over it, so a failed export leaves
    // an existing file as it was. Returns an empty text, or why it failed.
    QString exportTo(const QString& path);

    // Exports are drawn in the light scheme's colours, for printing, unless
    // this is set (View > Dark chart exports); then as shown.
    static void setDarkExports(bool on) { darkExports_ = on; }
    static bool darkExports() { return darkExports_; }

    // Paints the chart in `colours`: the frame, plot, axes, grid, marker and
    // note; each chart adds what it draws. Follows the theme by itself.
    virtual void setColours(const HouseColours& colours);
    const HouseColours& colours() const { return *colours_; }

    // Items the owner adds to the context menu, before the export items.
    void addMenuAction(QAction* action) { menuActions_.push_back(action); }
    // The context menu as the user gets it.
    QMenu* buildContextMenu();

    // New records were appended to the source: extends what is drawn without
    // starting over. A view showing the whole source goes on showing it.
    virtual void recordsAppended();

signals:
    void recordClicked(int record);
    // The shown key range changed by zoom, pan or a return to the whole source.
    void keyRangeChanged(orlisk::ui::ChartAxis axis, const QCPRange& range);
    void timeAxisToggled(bool on);

protected:
    // Sets the source the view reads; not owned.
    void setSource(ChartSource* source) { source_ = source; }
    // The key axis ticker of the record axis.
    void setRecordTicker(QSharedPointer<QCPAxisTicker> ticker);
    // Everything that depends on the whole source: called on a new drawing,
    // an axis switch and appended records.
    virtual void rebuild() = 0;
    // Everything that depends on the shown key range: folding per pixel
    // column, value axes, labels.
    virtual void rangeMoved() = 0;

    // Redraws from the source: rebuild, then the range (kept when `keepZoom`
    // and the view is zoomed, else the whole source), then a replot.
    void redraw(bool keepZoom);
    int plotWidthPixels() const;
    // Pixels per key unit on the key axis.
    double pixelsPerKey() const;
    const KeyExtent& extent() const { return extent_; }
    // Seconds between two consecutive timed records above which a line breaks:
    // the gap between two passes.
    static double gapThreshold(const std::vector<double>& sortedKeys);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws the chart as vectors into an SVG or PDF writer.
    bool drawVector(QPaintDevice& device);
    void onRangeChanged(const QCPRange& range);
    // rangeMoved, noting the plot width it folded for.
    void moveRange();
    void applyRange(const QCPRange& range, bool byUser);
    QCPRange clamped(QCPRange range) const;
    void placeMarker();
    void updateNote();
    void updateTimeLabels();
    void exportFromMenu(const QString& suffix);

    static inline bool darkExports_ = false;
    const HouseColours* colours_ = &houseColours();
    ChartSource* source_ = nullptr;
    ChartAxis axis_ = ChartAxis::Record;
    KeyExtent extent_;
    bool zoomed_ = false;
    bool adjusting_ = false;
    int marked_ = 0;
    QPoint pressPos_;
    bool pressed_ = false;
    QString title_;
    int movedAtWidth_ = 0;
    QSharedPointer<QCPAxisTicker> recordTicker_;
    QSharedPointer<QCPAxisTickerDateTime> timeTicker_;
    QCPLayer* overlay_ = nullptr;
    QCPItemStraightLine* marker_ = nullptr;
    QCPItemText* note_ = nullptr;
    QList<QPointer<QAction>> menuActions_;
};

}  // namespace orlisk::ui
