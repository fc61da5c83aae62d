/*
 * Shows the report cards and runs the business report dialog, which fetches a PDF for a period,
 * saves it and opens it. A click on a card passes its title to openCard, which shows the dialog or
 * pushes a statement page. In the dialog, the period choice sets a start and an end, and refresh
 * redraws the controls from these and the busy flag, so it has to follow each change of them. The
 * range question and the download are coroutines: they can resume after the dialog is gone, so
 * they check their guards before touching members.
 */
#include "features/accounting/presentation/accounting_reports_tab.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_summary_tab.h"
#include "features/accounting/presentation/financial_statements.h"
#include "features/accounting/presentation/general_ledger_screen.h"


namespace {

constexpr QRgb kRpAccent = 0xFF6366F1;

// The value is the key that the code compares and the combo box carries as item data; the label is
// just the text shown.
struct RpPeriod {
    const char* value;
    const char* label;
};
const RpPeriod kRpPeriods[] = {{"This Month", "Bulan Ini"}, {"Last Month", "Bulan Lalu"}, {"Custom", "Kustom"}};

QDateTime rpNow()
{
    return appClock().now().toLocalTime();
}

// The last instant of a local day, so a report "to" a day covers the whole of it.
QDateTime rpEndOfDay(QDate day)
{
    return QDateTime(day, QTime(23, 59, 59, 999));
}

// Range question for the custom period: 1 January 2020 up to today.
class RpRangeDialog : public QDialog {
public:
    RpRangeDialog(QDate first, QDate last, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("reportRangeDialog"));
        setWindowTitle(QStringLiteral("Rentang Tanggal"));
        setAccessibleName(windowTitle());
        auto* form = new QFormLayout(this);
        const QDate today = rpNow().date();
        auto make = [this, today](const QString& name, QDate value) {
            auto* edit = new QDateEdit(this);
            edit->setObjectName(name);
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
            edit->setDateRange(QDate(2020, 1, 1), today);
            edit->setDate(value);
            return edit;
        };
        from = make(QStringLiteral("rangeFrom"), first);
        // A reversed pair is evened out by starting the end at the first day, because the end may
        // not lie before the start.
        to = make(QStringLiteral("rangeTo"), last < first ? first : last);
        to->setMinimumDate(from->date());
        // Moving the start past the end drags the end along, since Qt raises a date that falls
        // below its new minimum. A reversed range therefore cannot be confirmed.
        connect(from, &QDateEdit::dateChanged, this, [this](QDate d) { to->setMinimumDate(d); });
        form->addRow(QStringLiteral("Dari"), from);
        form->addRow(QStringLiteral("Sampai"), to);
        auto* buttons = new QDialogButtonBox(this);
        AppTheme::markSecondaryButton(buttons->addButton(QStringLiteral("Batal"), QDialogButtonBox::RejectRole));
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("okButton"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
};

} // namespace

// ---- BusinessReportDialog

BusinessReportDialog::BusinessReportDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("businessReportDialog"));
    setWindowTitle(QStringLiteral("Laporan Bisnis"));
    setAccessibleName(QStringLiteral("Laporan Bisnis"));
    setMaximumWidth(420);
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Analytics, QColor::fromRgba(kRpAccent), 44));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->addWidget(accounting_ui::text(QStringLiteral("Laporan Bisnis"), 18, 700, AppColors::textPrimary, this));
    titles->addWidget(accounting_ui::text(QStringLiteral("Ringkasan eksekutif lengkap"), 13, 400, AppColors::textSecondary, this));
    header->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(appIcon(AppIcon::Close, QColor::fromRgba(AppColors::textSecondary)));
    close->setAccessibleName(QStringLiteral("Tutup"));
    close->setAutoRaise(true);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* periodCaption = new QLabel(QStringLiteral("Pilih Periode"), this);
    AppTheme::markFieldLabel(periodCaption);
    m_periodField = new QComboBox(this);
    m_periodField->setObjectName(QStringLiteral("periodField"));
    m_periodField->setAccessibleName(QStringLiteral("Pilih Periode"));
    for (const RpPeriod& p : kRpPeriods)
        m_periodField->addItem(QString::fromUtf8(p.label), QString::fromUtf8(p.value));
    periodCaption->setBuddy(m_periodField);
    column->addWidget(periodCaption);
    column->addWidget(m_periodField);
    // The activated signal fires on a choice by the user and not on setCurrentIndex, so
    // choosePeriod can move the box itself without being called again.
    connect(m_periodField, &QComboBox::activated, this,
            [this](int index) { choosePeriod(m_periodField->itemData(index).toString()); });

    auto* rangeCaption = new QLabel(QStringLiteral("Rentang Tanggal"), this);
    AppTheme::markFieldLabel(rangeCaption);
    m_rangeBox = new QPushButton(this);
    m_rangeBox->setObjectName(QStringLiteral("rangeBox"));
    m_rangeBox->setAccessibleName(QStringLiteral("Rentang Tanggal"));
    rangeCaption->setBuddy(m_rangeBox);
    column->addWidget(rangeCaption);
    column->addWidget(m_rangeBox);
    // The returned task is dropped on purpose of the signal: the coroutine runs on by itself, and
    // its own checks decide whether it may continue.
    connect(m_rangeBox, &QPushButton::clicked, this, [this] { pickCustomRange(); });

    m_download = new QPushButton(appIcon(AppIcon::Upload, Qt::white, 18), QStringLiteral("Unduh Laporan PDF"), this);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setMinimumHeight(44);
    column->addSpacing(6);
    column->addWidget(m_download);
    connect(m_download, &QPushButton::clicked, this, [this] { _generateReport(); });

    // Comes last because it ends in refresh, which writes to the range box and the download button
    // created above.
    _updateDateRange();
}

// Just the start day goes into the name: a start on 1 March 2025 gives
// Business_Report_20250301.pdf. Two reports that start on the same day share a file, and the later
// one replaces the earlier.
QString BusinessReportDialog::fileNameFor(const QDateTime& start)
{
    return QStringLiteral("Business_Report_") + start.toLocalTime().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

// The server gets UTC with milliseconds. Midnight of 1 March 2025 at UTC+7 is sent as
// 2025-02-28T17:00:00.000Z, so the day in the text can differ from the one on screen.
QString BusinessReportDialog::serverTime(const QDateTime& local)
{
    return local.toUTC().toString(Qt::ISODateWithMs);
}

// Looks at the opening bytes alone, so an empty answer or an error page is refused, but the rest
// of the document is not examined.
bool BusinessReportDialog::looksLikePdf(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF-");
}

QString BusinessReportDialog::rangeText() const
{
    // The Indonesian locale is fixed here, so month names match the other texts whatever the
    // system language is.
    const QLocale id(QStringLiteral("id"));
    return id.toString(m_start.date(), QStringLiteral("dd MMM yyyy")) + QStringLiteral(" - ")
           + id.toString(m_end.date(), QStringLiteral("dd MMM yyyy"));
}

// Picking "Custom" keeps the dates of the previous period, which then serve as the starting values
// of the range question.
void BusinessReportDialog::choosePeriod(const QString& period)
{
    m_period = period;
    // Brings the combo box into line when the period is set from code. A period that is not in the
    // list leaves the box as it is.
    const int index = m_periodField->findData(period);
    if (index >= 0 && m_periodField->currentIndex() != index)
        m_periodField->setCurrentIndex(index);
    if (period != QLatin1String("Custom"))
        _updateDateRange();
    // Needed for "Custom", which skips the date update and its refresh but still has to enable the
    // range box.
    refresh();
}

void BusinessReportDialog::_updateDateRange()
{
    // The clock is read once, so both ends are worked out from the same moment even around
    // midnight at the turn of a month.
    const QDateTime now = rpNow();
    const QDate firstOfMonth(now.date().year(), now.date().month(), 1);
    if (m_period == QLatin1String("This Month")) {
        m_start = QDateTime(firstOfMonth, QTime(0, 0));
        // The current month ends at this moment and not at the end of the day. The value is fixed
        // when the period is chosen and does not move on while the dialog stays open.
        m_end = now;
    } else if (m_period == QLatin1String("Last Month")) {
        // Going back from the first of the month avoids trouble with month lengths and the turn of
        // the year: in January 2025 it gives 1 December 2024, and the day before 1 January is the
        // 31st.
        const QDate first = firstOfMonth.addMonths(-1);
        m_start = QDateTime(first, QTime(0, 0));
        // The whole last day belongs to the report.
        m_end = rpEndOfDay(firstOfMonth.addDays(-1));
    }
    refresh();
}

// Both days are included in full. The same day given twice runs from 00:00 to 23:59:59.999 of that
// day.
void BusinessReportDialog::setCustomRange(QDate first, QDate last)
{
    m_start = QDateTime(first, QTime(0, 0));
    m_end = rpEndOfDay(last);
    refresh();
}

// Derives the text, style and enabled state from the members alone, so repeated calls do no harm.
void BusinessReportDialog::refresh()
{
    const bool custom = m_period == QLatin1String("Custom");
    m_rangeBox->setText(QStringLiteral("\U0001F4C5  ") + rangeText() + (custom ? QStringLiteral("  \u270E") : QString()));
    // For the fixed periods the box merely displays the dates; it can be clicked just for
    // "Custom".
    m_rangeBox->setEnabled(custom);
    m_rangeBox->setStyleSheet(custom ? QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 10px; padding: 8px; "
                                                      "color: %1; background: white; text-align: left; }")
                                           .arg(accounting_ui::colorName(kRpAccent))
                                     : QStringLiteral("QPushButton { border: 1px solid #E5E7EB; border-radius: 10px; padding: 8px; "
                                                      "color: #6B7280; background: #F9FAFB; text-align: left; }"));
    m_download->setEnabled(!m_busy);
    m_download->setText(m_busy ? QStringLiteral("\u2026") : QStringLiteral("Unduh Laporan PDF"));
}

QCoro::Task<> BusinessReportDialog::pickCustomRange()
{
    // Repeats the condition of the range box, so a direct call cannot alter the dates of a fixed
    // period.
    if (m_period != QLatin1String("Custom"))
        co_return;
    // The dialog can be destroyed while the question is open, and this pointer then turns null.
    QPointer<BusinessReportDialog> self(this);
    auto* dialog = new RpRangeDialog(m_start.date(), m_end.date(), this);
    // Copies the two dates out as plain values, so the result does not depend on the question's
    // widgets.
    auto read = [](RpRangeDialog& d) { return std::pair<QDate, QDate>(d.from->date(), d.to->date()); };
    auto asking = showDialog(dialog, read);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(asking);
    // An empty result means that no range was given, and the dates stay as they were.
    if (!self || !range)
        co_return;
    setCustomRange(range->first, range->second);
}

QCoro::Task<> BusinessReportDialog::_generateReport()
{
    // A second call during a download ends here, so one dialog does not send two requests at a
    // time.
    if (m_busy)
        co_return;
    // The guards and the parent are taken before the wait, as members may not be read afterwards
    // until the guards are checked. The parent is held separately because it shows the message
    // once the dialog has closed.
    QPointer<BusinessReportDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    QPointer<QWidget> host = parentWidget();
    m_busy = true;
    refresh();
    // The period can still be changed while the request runs. This copy keeps the file name in
    // step with the range that was requested.
    const QDateTime start = m_start;
    std::shared_ptr<accounting::AccountingRepository> repository = m_container.read(accountingRepositoryProvider);
    // Read before the wait, so the container is not needed once the answer has come.
    const FileOpener opener = m_container.read(fileOpenerProvider);
    auto task = repository->fetchBusinessReportBytes(serverTime(m_start), serverTime(m_end));
    const Result<accounting::ReportDocument> bytes = co_await std::move(task);
    // When the container has gone, the answer is dropped and no file is written.
    if (!*alive)
        co_return;
    QString failure;
    QString path;
    if (!bytes) {
        failure = bytes.error();
    } else if (!looksLikePdf(bytes->bytes)) {
        // Only a PDF is written and handed to the system to open.
        failure = QStringLiteral("Berkas yang diterima bukan PDF");
    } else {
        const QString folder = documentsDirectory();
        // The result is not looked at here: if the folder cannot be made, opening the file below
        // fails and gives the message.
        QDir().mkpath(folder);
        path = folder + QLatin1Char('/') + fileNameFor(start);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves an earlier report of the same name intact.
        QSaveFile file(path);
        // The order matters: a short write stops before commit, and the unfinished data is then
        // discarded instead of replacing the old file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes->bytes) != bytes->bytes.size() || !file.commit())
            failure = QStringLiteral("Tidak dapat menulis %1: %2").arg(path, file.errorString());
    }
    // The file is already saved at this point. If the dialog was closed meanwhile, it stays on
    // disk, but no message appears and nothing is opened.
    if (!self || !self->isVisible())
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        // After a failure the dialog stays open with the button enabled again, so the user can
        // retry with the same period.
        refresh();
        accounting_ui::showSnack(host ? host.data() : this, QStringLiteral("Gagal membuat laporan: ") + failure, true);
        co_return;
    }
    // From here on the method uses its own locals, not the dialog's members, since closing may be
    // the end of the dialog.
    accept();
    if (host)
        accounting_ui::showSnack(host, QStringLiteral("Laporan disimpan di ") + path, false);
    // The opener may be empty, in which case the message with the path is all the user gets.
    if (opener)
        opener(path);
}

// ---- ReportsScreen

namespace accounting {

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AccountingReportsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(accounting_ui::text(QStringLiteral("Wawasan Keuangan"), 20, 800, AppColors::textPrimary, this));
    QLabel* line = accounting_ui::text(QStringLiteral("Pantau kesehatan bisnis Anda dengan data keuangan real-time."), 13,
                                       400, AppColors::textSecondary, this);
    line->setWordWrap(true);
    layout->addWidget(line);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    struct Card {
        const char* title;
        const char* subtitle;
        AppIcon icon;
        QRgb from;
        QRgb to;
    };
    // The titles are also the keys that openCard compares, so a changed title has to be changed
    // there as well.
    const Card cards[] = {
        {"Laporan Bisnis", "Ringkasan \nEksekutif", AppIcon::Analytics, 0xFF6366F1, 0xFF8B5CF6},
        {"Neraca", "Aset, Kewajiban \n& Ekuitas", AppIcon::Bank, 0xFF3B82F6, 0xFF06B6D4},
        {"Laba Rugi", "Pendapatan vs \nPengeluaran", AppIcon::Growth, 0xFF10B981, 0xFF059669},
        {"Neraca Saldo", "Verifikasi Buku Besar", AppIcon::CheckCircle, 0xFFF59E0B, 0xFFEA580C},
        {"Buku Besar", "Transaksi \nRinci", AppIcon::EventNote, 0xFFEC4899, 0xFFDB2777},
    };
    for (int i = 0; i < 5; ++i) {
        const Card& c = cards[i];
        const QString title = QString::fromUtf8(c.title);
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("reportCard"));
        // The visible text sits in child labels and the button has none of its own, so a screen
        // reader needs the name set here.
        button->setAccessibleName(title);
        button->setMinimumHeight(120);
        button->setStyleSheet(QStringLiteral("QPushButton#reportCard { border: none; border-radius: 16px; text-align: left; "
                                             "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                                  .arg(QColor::fromRgba(c.from).name(), QColor::fromRgba(c.to).name()));
        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(16, 14, 16, 14);
        auto* icon = new QLabel(button);
        icon->setPixmap(appIconPixmap(c.icon, Qt::white, 28));
        column->addWidget(icon);
        column->addStretch();
        column->addWidget(accounting_ui::text(title, 17, 800, 0xFFFFFFFF, button));
        column->addWidget(accounting_ui::text(QString::fromUtf8(c.subtitle), 12, 500, 0xFFF3F4F6, button));
        // Two cards to a row: the fourth (i = 3) lands in row 1, column 1, and the fifth alone in
        // row 2.
        grid->addWidget(button, i / 2, i % 2);
        // The title is captured by value, because the click comes long after the loop variable has
        // gone.
        connect(button, &QPushButton::clicked, this, [this, title] { openCard(title); });
    }
    layout->addLayout(grid);
    layout->addStretch();
}

void ReportsScreen::openCard(const QString& title)
{
    if (title == QLatin1String("Laporan Bisnis")) {
        // This screen becomes the dialog's parent and so the place where its messages appear after
        // it closes.
        showDialog(new BusinessReportDialog(m_container, this));
        return;
    }
    QWidget* page = nullptr;
    if (title == QLatin1String("Neraca"))
        page = new BalanceSheetScreen(m_container);
    else if (title == QLatin1String("Laba Rugi"))
        page = new ProfitLossScreen(m_container);
    else if (title == QLatin1String("Neraca Saldo"))
        page = new TrialBalanceScreen(m_container);
    else if (title == QLatin1String("Buku Besar"))
        page = new GeneralLedgerScreen(m_container);
    // A title that matches no card does nothing.
    if (!page)
        return;
    // The page was made without a parent, so if there is no navigator to take it, it has to be
    // deleted here or it would leak.
    if (auto* nav = Navigator::of(this))
        nav->push(page);
    else
        delete page;
}

} // namespace accounting
