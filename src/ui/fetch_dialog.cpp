/*
 * Runs a SatNOGS DB fetch into an archive on a thread of its own and shows its progress and its
 * end in the dialog. startFetch checks the fields, claims the store, remembers the settings and
 * token, then makes a FetchWorker, moves it to a new QThread and starts the thread. The worker's
 * run opens the archive and starts a SatNOGS fetcher, whose signals it passes on as its own
 * progressed, waiting and ended signals, which reach the dialog queued. onEnded deletes the worker
 * on its thread, stops and deletes the thread, reports the outcome, loads the newest range when
 * anything was stored, and releases the store. A non-null thread_ marks a fetch in progress for
 * startFetch, reject, fetching() and the destructor.
 */
#include "ui/fetch_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "archive/archive.h"
#include "share/satnogs_fetch.h"
#include "ui/latin1.h"
#include "ui/store_controller.h"
#include "ui/user_settings.h"

namespace orlisk::ui {

namespace {

// Numbers are written with the C locale, so they read the same whatever the system locale is; the
// other count goes through countText with its singular and plural nouns.
QString countsText(qulonglong added, qulonglong repeated, qulonglong other) {
    const QLocale c = QLocale::c();
    return QStringLiteral("%1 new, %2 already in the archive, %3")
        .arg(c.toString(added), c.toString(repeated), countText(other, "other frame", "other frames"));
}

// Only the first character is raised to upper case, so a fetcher message can open a sentence:
// "abc" becomes "Abc". An empty text comes back as it is.
QString sentence(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

// Owns the archive connection and the fetcher, both made and ended on the
// worker thread; what the dialog sees of them comes by queued signals.
class FetchWorker : public QObject {
    Q_OBJECT

public:
    // Nothing is opened here: the archive and the fetcher are made only in run, once the worker is
    // on its thread.
    FetchWorker(std::string archivePath, SatnogsFetchOptions options)
        : path_(std::move(archivePath)), options_(std::move(options)) {}

    // An archive this fetch made and stored nothing in (a refused token, a
    // server down) goes again: the dialog says nothing was stored, and an
    // empty file left behind would say otherwise.
    ~FetchWorker() override {
        // The fetcher was made from *archive_, so it is ended while the archive still exists.
        fetcher_.reset();
        // A file is considered for removal only when this fetch created it and stored no page in
        // it.
        if (!archive_ || !madeArchive_ || !storedNothing_) return;
        std::string error;
        // The count is read before the connection closes. A failed count gives no value, which is
        // not 0, so the file stays.
        const std::optional<std::int64_t> frames = archive_->frameCount(error);
        archive_.reset();
        if (frames != std::optional<std::int64_t>(0)) return;  // another writer put something in
        // The database file goes together with the SQLite side files that may lie beside it:
        // rollback journal, WAL and shared memory.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(QFile::decodeName(QByteArray::fromStdString(path_ + suffix)));
    }

    // Connected to QThread::started, so it runs on the worker thread, and the archive connection
    // and fetcher are made and used there.
    void run() {
        std::string error;
        // Read before MissionArchive::open touches the path; the destructor removes only a file
        // this flag marks as new.
        madeArchive_ = !QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path_)));
        // Stays true through a failed open or start, so an empty archive they leave can still be
        // removed.
        storedNothing_ = true;
        archive_ = MissionArchive::open(path_, ArchiveAccess::Write, error);
        if (!archive_) {
            // opened false, with pages 0: the dialog then reports the archive as unwritable and
            // nothing fetched.
            emit ended(static_cast<int>(SatnogsFetcher::Outcome::Failed), QString::fromLocal8Bit(error), 0,
                       false);
            return;
        }
        fetcher_ = std::make_unique<SatnogsFetcher>(*archive_, options_);
        // The fetcher's signals are sent on as the worker's own, with plain types, and cross to
        // the dialog queued on the GUI thread.
        connect(fetcher_.get(), &SatnogsFetcher::pageStored, this, [this](const SatnogsFetcher::Progress& p) {
            emit progressed(p.pages, p.total.added, p.total.repeated, p.total.other, p.total.invalid);
        });
        connect(fetcher_.get(), &SatnogsFetcher::waiting, this,
                [this](int, const QString& why) { emit waiting(why); });
        connect(fetcher_.get(), &SatnogsFetcher::finished, this,
                [this](SatnogsFetcher::Outcome outcome, const QString& message) {
                    // Set before ended is emitted, because onEnded then deletes the worker and its
                    // destructor reads this flag. For example, Refused at page 0 gives true;
                    // Cancelled after 3 pages gives false; Done with 0 pages gives false, so the
                    // file is kept.
                    storedNothing_ =
                        outcome != SatnogsFetcher::Outcome::Done && fetcher_->progress().pages == 0;
                    emit ended(static_cast<int>(outcome), message, fetcher_->progress().pages, true);
                });
        // When start returns false, the failure is reported here with the fetcher's message; the
        // archive did open, so opened is true.
        if (!fetcher_->start())
            emit ended(static_cast<int>(SatnogsFetcher::Outcome::Failed), fetcher_->message(), 0, true);
    }

    // Reached on the worker thread through invokeMethod from the dialog's Cancel fetch. It does
    // nothing before run made the fetcher or once the fetcher has stopped running.
    void cancel() {
        if (fetcher_ && fetcher_->running()) fetcher_->cancel();
    }

signals:
    void progressed(int pages, qulonglong added, qulonglong repeated, qulonglong other, qulonglong invalid);
    void waiting(const QString& why);
    // opened: whether the archive could be opened for writing at all.
    void ended(int outcome, const QString& message, int pages, bool opened);

private:
    std::string path_;
    SatnogsFetchOptions options_;
    std::unique_ptr<MissionArchive> archive_;  // declared first: ends after the fetcher
    std::unique_ptr<SatnogsFetcher> fetcher_;
    bool madeArchive_ = false;    // the archive file did not exist before this fetch
    bool storedNothing_ = false;  // the fetch ended before its first page was stored
};

// Fields start from the remembered fetch settings and the stored token; the pace always starts at
// the fetcher's default.
FetchDialog::FetchDialog(StoreController& store, UserSettings& settings,
                         std::function<bool(const QString&)> loadNewest, QWidget* parent)
    : QDialog(parent), store_(store), settings_(settings), loadNewest_(std::move(loadNewest)) {
    setObjectName(QStringLiteral("FetchDialog"));
    setWindowTitle(QStringLiteral("Fetch from SatNOGS DB"));

    const FetchSettings remembered = settings_.fetchSettings();
    archive_ = new QLineEdit(remembered.archive);
    archive_->setObjectName(QStringLiteral("FetchArchive"));
    // Wide enough for about 44 average characters of a path.
    archive_->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    browse_ = new QPushButton(QStringLiteral("Browse..."));
    browse_->setAutoDefault(false);  // Return fetches, from any field
    connect(browse_, &QPushButton::clicked, this, &FetchDialog::chooseArchive);
    auto* archiveRow = new QHBoxLayout;
    archiveRow->addWidget(archive_, 1);
    archiveRow->addWidget(browse_);

    norad_ = new QLineEdit(remembered.norad);
    norad_->setObjectName(QStringLiteral("FetchNorad"));
    norad_->setPlaceholderText(QStringLiteral("e.g. 99999"));
    // The token is kept as bytes and shown decoded from UTF-8.
    token_ = new QLineEdit(QString::fromUtf8(settings_.satnogsToken()));
    token_->setObjectName(QStringLiteral("FetchToken"));
    // Never shown in clear: someone may be looking over the operator's shoulder.
    token_->setEchoMode(QLineEdit::Password);
    token_->setPlaceholderText(QStringLiteral("from your SatNOGS DB profile"));
    server_ = new QLineEdit(remembered.server);
    server_->setObjectName(QStringLiteral("FetchServer"));

    // SatNOGS DB takes six telemetry requests a minute from a user; faster
    // only meets its 429s.
    pace_ = new QSpinBox;
    pace_->setObjectName(QStringLiteral("FetchPace"));
    pace_->setRange(0, 3600);
    // paceMs is in milliseconds and the box is in whole seconds, so 10000 ms shows as 10; integer
    // division drops any remainder.
    pace_->setValue(SatnogsFetchOptions{}.paceMs / 1000);
    pace_->setSuffix(QStringLiteral(" s between requests"));
    cost_ = new QLabel;
    cost_->setObjectName(QStringLiteral("FetchCost"));
    cost_->setWordWrap(true);
    // The cost text follows every change of pace and is set once now for the starting value.
    connect(pace_, &QSpinBox::valueChanged, this, &FetchDialog::showCost);
    showCost();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Archive:"), archiveRow);
    form->addRow(QStringLiteral("NORAD ID:"), norad_);
    form->addRow(QStringLiteral("API token:"), token_);
    form->addRow(QStringLiteral("SatNOGS DB:"), server_);
    form->addRow(QStringLiteral("Pace:"), pace_);

    progress_ = new QLabel;
    progress_->setObjectName(QStringLiteral("FetchProgress"));
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("FetchResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox;
    fetch_ = buttons->addButton(QStringLiteral("Fetch"), QDialogButtonBox::AcceptRole);
    fetch_->setObjectName(QStringLiteral("FetchStart"));
    // ActionRole: Cancel fetch neither accepts nor rejects the dialog. setFetching shows it only
    // during a fetch.
    cancel_ = buttons->addButton(QStringLiteral("Cancel fetch"), QDialogButtonBox::ActionRole);
    cancel_->setObjectName(QStringLiteral("FetchCancel"));
    close_ = buttons->addButton(QDialogButtonBox::Close);
    connect(fetch_, &QPushButton::clicked, this, [this] { startFetch(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Cancel fetch is disabled once pressed, so cancel is asked once, and onProgress keeps the
        // " (cancelling)" mark while pages still arrive. invokeMethod runs the cancel in the
        // worker's thread, queued.
        if (worker_ == nullptr) return;
        cancel_->setEnabled(false);
        progress_->setText(progress_->text() + QStringLiteral(" (cancelling)"));
        QMetaObject::invokeMethod(worker_, [w = static_cast<FetchWorker*>(worker_)] { w->cancel(); });
    });
    // Close goes through reject, which during a fetch cancels instead of closing.
    connect(close_, &QPushButton::clicked, this, &FetchDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(cost_);
    layout->addWidget(progress_);
    layout->addWidget(result_);
    layout->addWidget(buttons);
    fetch_->setDefault(true);  // once in the dialog: a button takes the default only there
    // The dialog starts idle: the inputs are enabled and Cancel fetch is hidden.
    setFetching(false);
}

// With no thread, there is nothing to stop: onEnded already deleted the worker and the thread.
FetchDialog::~FetchDialog() {
    if (thread_ == nullptr) return;
    // The window closes during a fetch: it ends as a cancel does, with every
    // page stored so far kept.
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
    // The worker was deleted on its own thread, and this thread blocked until that was done, so
    // the fetcher and the archive connection are gone. That deletion may also remove an empty new
    // archive. Quit and wait let the QThread, a child of this dialog, be destroyed while not
    // running.
    thread_->quit();
    thread_->wait();
}

// A save dialog lets a new archive file be named. DontConfirmOverwrite applies because picking an
// existing archive fills it. It opens at the field's path, or at the last archive folder when the
// field is empty; a cancelled dialog leaves the field unchanged.
void FetchDialog::chooseArchive() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Archive to fill"),
        archive_->text().isEmpty() ? settings_.lastFolder(OpenKind::Archive) : archive_->text(),
        QStringLiteral("Orlisk archives (*.sqlite *.db);;All Files (*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) archive_->setText(path);
}

// fetchCostText gets the frame count and the pace in milliseconds, for example 100000 and 10000 at
// a pace of 10 s.
void FetchDialog::showCost() {
    cost_->setText(QStringLiteral("SatNOGS DB gives 25 frames a page and takes six requests a minute. A "
                                  "first fetch of 100,000 frames is %1 at this pace; later fetches ask only "
                                  "for what is new. A fetch cut short keeps what it stored, and the next one "
                                  "asks again from where the archive stood.")
                       .arg(fetchCostText(100000, pace_->value() * 1000)));
}

// Every input, Fetch and Close are disabled while a fetch runs, so nothing changes under it;
// Cancel fetch is enabled and visible only then.
void FetchDialog::setFetching(bool on) {
    for (QWidget* w :
         {static_cast<QWidget*>(archive_), static_cast<QWidget*>(browse_), static_cast<QWidget*>(norad_),
          static_cast<QWidget*>(token_), static_cast<QWidget*>(server_), static_cast<QWidget*>(pace_),
          static_cast<QWidget*>(fetch_), static_cast<QWidget*>(close_)})
        w->setEnabled(!on);
    cancel_->setEnabled(on);
    cancel_->setVisible(on);
}

bool FetchDialog::startFetch() {
    // A second fetch is refused while one runs.
    if (thread_ != nullptr) return false;
    const QString archive = archive_->text().trimmed();
    bool noradOk = false;
    // For example, "99999" gives 99999; "abc" or an empty field leaves noradOk false; "0" parses
    // but fails the positive check below.
    const qlonglong norad = norad_->text().trimmed().toLongLong(&noradOk);
    const QByteArray token = token_->text().trimmed().toUtf8();
    // fromUserInput gives a bare host name an http scheme.
    const QUrl server = QUrl::fromUserInput(server_->text().trimmed());
    QString problem;
    // The checks run in field order, and only the first problem is shown.
    if (archive.isEmpty())
        problem = QStringLiteral("Choose the archive to fill.");
    else if (!noradOk || norad <= 0)
        problem = QStringLiteral("The NORAD ID is a positive whole number, such as 99999.");
    else if (token.isEmpty())
        problem = QStringLiteral("Enter the API token of your SatNOGS DB profile.");
    if (!problem.isEmpty()) {
        result_->setText(problem);
        return false;
    }
    // Fetching fills the archive the window then loads: it is refused while
    // a load or a live pass holds the store, and holds it against them.
    if (!store_.claim(StoreSource::Archive)) {
        result_->setText(QStringLiteral(
            "The window is being filled by a load or a live pass; fetch again when it has ended."));
        return false;
    }

    // Settings are remembered only after the store is claimed, so a refused fetch leaves them as
    // they were.
    settings_.rememberFetchSettings({archive, norad_->text().trimmed(), server_->text().trimmed()});
    note_.clear();
    // A token that cannot be remembered does not stop the fetch: note_ carries the reason to every
    // progress line and to the end.
    if (const QString e = settings_.rememberSatnogsToken(token); !e.isEmpty())
        note_ = QStringLiteral("The token could not be remembered (%1).").arg(e);

    SatnogsFetchOptions o;
    o.server = server;
    o.token = token;
    o.norad = norad;
    o.paceMs = pace_->value() * 1000;
    o.waitDivisor = fetchWaitDivisorFromEnvironment();
    // The path goes to the worker in the file system's encoding, which the worker undoes with
    // QFile::decodeName.
    auto* worker = new FetchWorker(QFile::encodeName(archive).toStdString(), o);
    // The thread is a child of the dialog; onEnded deletes it itself after waiting for it.
    thread_ = new QThread(this);
    // The worker has no parent, so it can be moved; it is moved before the thread starts, so run
    // and cancel execute on thread_.
    worker->moveToThread(thread_);
    worker_ = worker;
    connect(thread_, &QThread::started, worker, &FetchWorker::run);
    // The worker lives on another thread, so these signals arrive queued on the dialog's thread.
    connect(worker, &FetchWorker::progressed, this, &FetchDialog::onProgress);
    connect(worker, &FetchWorker::waiting, this,
            [this](const QString& why) { result_->setText(sentence(why)); });
    connect(worker, &FetchWorker::ended, this, &FetchDialog::onEnded);
    // Kept for onEnded's load, so the load uses the path the fetch started with.
    fetchingArchive_ = archive;
    progress_->setText(QStringLiteral("Asking %1 for the first page...").arg(server.host()));
    // The result line is cleared of any earlier outcome, keeping only the token note.
    result_->setText(note_);
    setFetching(true);
    thread_->start();
    return true;
}

// For example, pages 1 reads "1 page: ..." and pages 3 reads "3 pages: ...".
void FetchDialog::onProgress(int pages, qulonglong added, qulonglong repeated, qulonglong other,
                             qulonglong invalid) {
    QString text =
        QStringLiteral("%1 %2: %3")
            .arg(QLocale::c().toString(pages), pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                 countsText(added, repeated, other));
    // The unreadable count appears only when it is above zero.
    if (invalid > 0) text += QStringLiteral(", %1 unreadable").arg(QLocale::c().toString(invalid));
    // A disabled Cancel fetch during a fetch means a cancel was asked, so the mark survives each
    // new progress text.
    if (!cancel_->isEnabled()) text += QStringLiteral(" (cancelling)");
    progress_->setText(text);
    result_->setText(note_);  // a page came: no more waiting
}

void FetchDialog::onEnded(int outcomeNumber, const QString& message, int pages, bool opened) {
    // The worker goes on its own thread, and with it the archive connection,
    // before the window reads the archive.
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
    // Once the worker is gone, quit and wait end the thread before it is deleted. Clearing thread_
    // marks the dialog idle for startFetch, reject and fetching().
    worker_ = nullptr;
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;

    using Outcome = SatnogsFetcher::Outcome;
    // The outcome crossed threads as an int and is turned back into the enum here.
    const auto outcome = static_cast<Outcome>(outcomeNumber);
    // For example, pages 3 adds " The 3 pages stored before are kept."; pages 0 adds " Nothing was
    // stored."
    const QString kept =
        pages > 0 ? QStringLiteral(" The %1 stored before are kept.")
                        .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("%1 pages").arg(pages))
                  : QStringLiteral(" Nothing was stored.");
    QString text;
    // opened is checked first: in that case the worker sent Failed with the error from opening.
    if (!opened)
        text = QStringLiteral("The archive cannot be written: %1. Nothing was fetched.").arg(message);
    else if (outcome == Outcome::Done)
        text = QStringLiteral("Fetch complete.");
    else if (outcome == Outcome::Cancelled)
        text = QStringLiteral("Fetch cancelled.") + kept;
    else if (outcome == Outcome::Refused)
        text = sentence(message) + QStringLiteral(". Check the API token in your SatNOGS DB profile.") + kept;
    else
        text = QStringLiteral("The fetch stopped: %1.").arg(message) + kept;
    // The fields come back before the result is written and the archive is loaded.
    setFetching(false);
    if (!note_.isEmpty()) text += QLatin1Char(' ') + note_;
    result_->setText(text);

    // What was stored is shown, as Open archive shows the newest range.
    if (opened && (outcome == Outcome::Done || pages > 0) && loadNewest_ && !loadNewest_(fetchingArchive_))
        result_->setText(text + QStringLiteral(" The archive could not be loaded into the window."));
    // The store is released only after the load, on every path through onEnded, and then
    // fetchEnded is emitted.
    store_.release(StoreSource::Archive);
    emit fetchEnded();
}

void FetchDialog::reject() {
    // Esc and the window's close button during a fetch do what Cancel does;
    // the dialog stays to show how it ended.
    if (thread_ != nullptr) {
        // Once a cancel was asked, the button is disabled, so a further Esc does nothing.
        if (cancel_->isEnabled()) cancel_->click();
        return;
    }
    QDialog::reject();
}

}  // namespace orlisk::ui

#include "fetch_dialog.moc"
