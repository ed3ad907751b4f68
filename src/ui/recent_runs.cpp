/*
 * Loads the remembered runs from the settings' recentRuns array at construction and keeps them in
 * memory, newest first. Every add or clear rewrites the whole array. Each entry stores a kind name
 * and a file list.
 */
#include "ui/recent_runs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

const QString kGroup = QStringLiteral("recentRuns");
const QString kKind = QStringLiteral("kind");
const QString kFiles = QStringLiteral("files");

QString kindName(std::optional<LoadKind> kind) {
    if (!kind) return QStringLiteral("byName");
    return *kind == LoadKind::KissLog ? QStringLiteral("kiss") : QStringLiteral("satnogs");
}

// Settings edited by hand or by another version may hold anything: an
// unknown kind drops the entry.
bool kindFromName(const QString& name, std::optional<LoadKind>& kind) {
    // Cleared first so that byName yields no kind. kiss and satnogs set a kind, and any other name
    // is refused.
    kind.reset();
    if (name == QLatin1String("kiss"))
        kind = LoadKind::KissLog;
    else if (name == QLatin1String("satnogs"))
        kind = LoadKind::SatnogsCsv;
    else if (name != QLatin1String("byName"))
        return false;
    return true;
}

}  // namespace

RecentRuns::RecentRuns(UserSettings& settings) : settings_(settings.file()) {
    const int size = settings_.beginReadArray(kGroup);
    // Stops at kMaxRuns even if the stored array is longer. An entry with an unknown kind, or with
    // no non-empty file, is skipped without counting toward that limit.
    for (int i = 0; i < size && runs_.size() < kMaxRuns; ++i) {
        settings_.setArrayIndex(i);
        std::optional<LoadKind> kind;
        QStringList files = settings_.value(kFiles).toStringList();
        files.removeAll(QString());
        if (!kindFromName(settings_.value(kKind).toString(), kind) || files.isEmpty()) continue;
        runs_.push_back({kind, files});
    }
    settings_.endArray();
}

RecentRuns::~RecentRuns() = default;

void RecentRuns::add(const RecentRun& run) {
    if (run.files.isEmpty()) return;
    // Equality compares the kind and the whole file list in order, so the same files in another
    // order, or of another kind, count as a different run.
    runs_.removeAll(run);
    runs_.prepend(run);
    while (runs_.size() > kMaxRuns) runs_.removeLast();
    save();
}

void RecentRuns::clear() {
    runs_.clear();
    save();
}

void RecentRuns::save() {
    // Removing the group first keeps a shorter list from leaving old entries behind.
    settings_.remove(kGroup);
    settings_.beginWriteArray(kGroup, static_cast<int>(runs_.size()));
    for (int i = 0; i < runs_.size(); ++i) {
        settings_.setArrayIndex(i);
        settings_.setValue(kKind, kindName(runs_[i].kind));
        settings_.setValue(kFiles, runs_[i].files);
    }
    settings_.endArray();
    settings_.sync();
}

// For example, number 2 with files a&b.kss and c.kss of kind KissLog gives "&2 a&&b.kss and 1 more
// (Kissfile)". Only the leading &2 stays a mnemonic. run.files must not be empty.
QString RecentRuns::caption(int number, const RecentRun& run) {
    QString text = QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(run.files.front()).fileName());
    if (run.files.size() > 1) text += QStringLiteral(" and %1 more").arg(run.files.size() - 1);
    if (run.kind)
        text +=
            *run.kind == LoadKind::KissLog ? QStringLiteral(" (Kissfile)") : QStringLiteral(" (SatNOGS CSV)");
    // An ampersand in a file name is shown, not taken as a mnemonic.
    return text.left(3) + text.mid(3).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace orlisk::ui
