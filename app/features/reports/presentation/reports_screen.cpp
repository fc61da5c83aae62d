/*
 * Draws the reports screen and its sales recap tab, and holds what the report tabs share: period,
 * freshness count, base class and workbook export. A tab turns the period into a key; ask() finds
 * the provider of that key, drops an answer that is too old, listens to it and calls
 * renderState(). The date chip and paging buttons set a provider, whose listener then schedules an
 * ask(). Sales, socket messages, the minute timer and the reload button raise one count, and an
 * answer stamped with a lower count is read again, at once on the visible tab, at the next show on
 * a hidden one.
 */
#include "features/reports/presentation/reports_screen.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/utils/iso_dates.h"
#include "core/database/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/services/web_socket_service.h"
#include "core/session/user_choices.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/date_range_picker.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reports/data/reports_repository.h"
#include "features/reports/presentation/report_widgets.h"
#include "l10n/app_localizations.h"

namespace reports {

namespace {

// Each row holds a key, its English text and its Indonesian text. "rep_error", "rep_of" and the
// "rep_export_failed" prefix carry their own spaces because callers join them straight to a value.
const L10nTable reportTexts({
    {"rep_title", "Finance & Tax Reports", "Laporan Keuangan & Pajak"},
    {"rep_tab_sales", "Sales Recap", "Rekap Penjualan"},
    {"rep_tab_products", "Product Sales", "Penjualan Produk"},
    {"rep_tab_tax", "Tax Report (Indonesian)", "Laporan Pajak (Indonesia)"},
    {"rep_tab_commission", "Commission Report", "Laporan Komisi"},
    {"rep_this_month", "This Month", "Bulan Ini"},
    {"rep_reload", "Reload report", "Muat ulang laporan"},
    {"rep_range_title", "Choose a period", "Pilih periode"},
    {"rep_range_from", "From", "Dari"},
    {"rep_range_to", "To", "Sampai"},
    {"rep_cancel", "Cancel", "Batal"},
    {"rep_error", "Error: ", "Kesalahan: "},
    {"rep_no_data", "No data found", "Data tidak ditemukan"},
    {"rep_loading", "Loading report", "Memuat laporan"},
    {"rep_gross_sales", "Gross Sales", "Penjualan Kotor"},
    {"rep_net_revenue", "Net Revenue", "Pendapatan Bersih"},
    {"rep_total_transactions", "Total Transactions", "Total Transaksi"},
    {"rep_col_date", "Date", "Tanggal"},
    {"rep_col_txid", "Tx ID", "ID Trx"},
    {"rep_col_subtotal", "Subtotal", "Subtotal"},
    {"rep_col_discount", "Discount", "Diskon"},
    {"rep_col_svc", "Svc Fee", "Biaya Layan"},
    {"rep_col_tax", "Tax", "Pajak"},
    {"rep_col_rounding", "Rounding", "Pembulatan"},
    {"rep_col_total", "Total", "Total"},
    {"rep_col_status", "Status", "Status"},
    {"rep_transactions", "Transactions", "Transaksi"},
    {"rep_of", " of ", " dari "},
    {"rep_prev_page", "Previous page", "Halaman sebelumnya"},
    {"rep_next_page", "Next page", "Halaman berikutnya"},
    {"rep_export_failed", "Export failed: ", "Ekspor gagal: "},
    {"rep_export_empty", "Nothing to export: the report has no rows for this period",
     "Tidak ada yang diekspor: laporan tidak memiliki baris untuk periode ini"},
});

// The locale is fetched at the first call and kept until the program ends. The dates in the table,
// on the cards and in the chip's label are all written with it.
const QLocale& rsEnglish()
{
    static const QLocale locale = AppLocalizations::dateFormatterLocale();
    return locale;
}

// Going to the 1st before adding a month keeps the step exact: 15 Feb 2024 becomes 1 Feb, then 1
// Mar, then 29 Feb. Added to 31 Jan directly, a month would already be cut down to the end of
// February.
QDate rsLastDayOfMonth(const QDate& day)
{
    // Day 0 of the following month.
    return QDate(day.year(), day.month(), 1).addMonths(1).addDays(-1);
}

} // namespace

const StateProvider<std::optional<std::pair<QDate, QDate>>> reportDateRangeProvider(
    QStringLiteral("reportDateRangeProvider"), std::optional<std::pair<QDate, QDate>>());
const StateProvider<QString> reportDateLabelProvider(QStringLiteral("reportDateLabelProvider"), QStringLiteral("This Month"));
const StateProvider<int> reportPageProvider(QStringLiteral("reportPageProvider"), 1);
// These stand after the providers they are given, since objects at file level are built in the
// order in which one file defines them.
static const UserChoice reportDateRangeChoice(reportDateRangeProvider);
static const UserChoice reportDateLabelChoice(reportDateLabelProvider);
static const UserChoice reportPageChoice(reportPageProvider);

// Builds the one count the report tabs compare their answers with, and ties it to the two sources
// outside the screen: writes to the local orders table and messages of the order socket.
const Provider<std::shared_ptr<ReportsFreshness>> reportsFreshnessProvider(
    QStringLiteral("reportsFreshnessProvider"), [](Ref& ref) {
        auto freshness = std::make_shared<ReportsFreshness>();
        // The handlers below live as long as the database and the socket, which can outlast the
        // count. Holding it weakly lets it go when the provider does, and a late signal then does
        // nothing.
        const std::weak_ptr<ReportsFreshness> weak(freshness);
        const auto moveOn = [weak] {
            if (const std::shared_ptr<ReportsFreshness> f = weak.lock())
                f->moveOn();
        };
        // Every sale, void or upload of this till goes through its local copy of the orders.
        const std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
        QObject::connect(db.get(), &AppDatabase::tableChanged, db.get(), [moveOn](const QString& table) {
            if (table == QLatin1String("orders"))
                moveOn();
        });
        // Those of the branch's other tills: the order socket the main screen keeps open announces
        // each new order and each change to one, a void included.
        const std::shared_ptr<WebSocketService> orders = ref.read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        // A message without a "type", or with another one, leaves the count alone, so other
        // traffic on the socket causes no new request.
        QObject::connect(orders.get(), &WebSocketService::messageReceived, orders.get(), [moveOn](const QJsonObject& message) {
            const QString type = message.value(QLatin1String("type")).toString();
            if (type == QLatin1String("new_order") || type == QLatin1String("update_order")
                || type == QLatin1String("new_transaction"))
                moveOn();
        });
        return freshness;
    });

// Both ends are midnights, so the end names the last day and is not the moment the period closes.
// With nothing chosen on 15 Feb 2024 the range runs from 1 Feb 00:00 to 29 Feb 00:00; because the
// clock is read at each call, the same call on 1 Mar gives March.
EffectiveRange effectiveReportRange(ProviderContainer& container)
{
    const std::optional<std::pair<QDate, QDate>>& chosen = container.read(reportDateRangeProvider);
    const QDate today = appClock().now().toLocalTime().date();
    const QDate first = chosen ? chosen->first : QDate(today.year(), today.month(), 1);
    const QDate last = chosen ? chosen->second : rsLastDayOfMonth(today);
    return {QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))};
}

// Works in steps that each end the export with a message: no rows, no folder, failed write. Once
// the file is written the path is returned, whether or not an application opens it.
std::optional<QString> exportWorkbook(QWidget* context, ProviderContainer& container, const QString& fileName,
                                      const QList<WorkbookSheet>& sheets)
{
    // Turns null when the widget is destroyed, so a message that comes too late is dropped instead
    // of reaching for a window that is gone.
    QPointer<QWidget> guard(context);
    const auto say = [guard](const QString& text, SnackBarKind kind, int durationMs) {
        if (!guard)
            return;
        SnackBarOptions options;
        options.text = text;
        options.kind = kind;
        options.durationMs = durationMs;
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(guard))
            messenger->showSnackBar(options);
    };
    // Headers alone would read as an export of nothing sold: say so instead of writing them.
    const bool anyRow = std::any_of(sheets.cbegin(), sheets.cend(), [](const WorkbookSheet& s) { return s.rows.size() > 1; });
    // Row 0 of a sheet is its header, so a sheet has content from 2 rows on. One such sheet is
    // enough for all of them to be written, the empty ones with their headers.
    if (!anyRow) {
        say(rt("rep_export_empty"), SnackBarKind::Info, 5000);
        return std::nullopt;
    }
    const QString folder = documentsDirectory() + QStringLiteral("/exports");
    // mkpath also succeeds when the folder is already there, so a repeated export passes this
    // step.
    if (!QDir().mkpath(folder)) {
        say(rt("rep_export_failed") + QStringLiteral("cannot create the folder ") + folder, SnackBarKind::Error, 5000);
        return std::nullopt;
    }
    const QString path = folder + QLatin1Char('/') + fileName;
    const VoidResult written = writeWorkbook(path, sheets);
    if (!written) {
        say(rt("rep_export_failed") + written.error(), SnackBarKind::Error, 5000);
        return std::nullopt;
    }
    // The opener may be empty, hence the test before the call. A file that cannot be opened is
    // still a finished export, so that case is told as information and not as an error.
    const FileOpener opener = container.read(fileOpenerProvider);
    if (opener && opener(path))
        say(QStringLiteral("Exported & Opened: ") + path, SnackBarKind::Success, 5000);
    else
        say(QStringLiteral("Exported to: ") + path + QStringLiteral("\nFailed to open: no application opens this file"),
            SnackBarKind::Info, 5000);
    return path;
}

// ---- ReportTab

ReportTab::ReportTab(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    // The stack gets three pages: loading, a message label and a holder for the drawn report.
    // Nothing is asked for here, because key and provider come from pure virtual methods that
    // cannot be reached before the derived class is built; the derived constructor makes the first
    // ask().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_loading = makeBusyPage(rt("rep_loading"));
    m_stack->addWidget(m_loading);
    // Figures that moved on while this tab is on screen are read again at once.
    connect(m_container.read(reportsFreshnessProvider).get(), &ReportsFreshness::movedOn, this, [this] {
        // A hidden tab skips this and catches up in showEvent() through isBehind(). m_watched is
        // null until the first ask(), so a tab still being built does not react either.
        if (m_watched && isVisible())
            scheduleAsk();
    });
    m_message = new QLabel(m_stack);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; padding: 24px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    m_stack->addWidget(m_message);
    m_contentHolder = new QWidget(m_stack);
    m_contentLayout = new QVBoxLayout(m_contentHolder);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_contentHolder);
}

// Clears the shared flag first, so whoever holds a copy of m_alive can tell that the tab is gone.
// The listener is then given up, except while the container is itself being torn down.
ReportTab::~ReportTab()
{
    *m_alive = false;
    if (m_watched && !m_container.isDestroying())
        m_container.unlisten(*m_watched, m_listenId);
}

// Brings the tab to the answer of its present key. An answer that exists is dropped and requested
// again when a reload is wanted, when it failed or holds local figures, or when the count has
// moved past it; otherwise it is drawn as it is.
void ReportTab::ask(bool reloading)
{
    const QString key = currentKey();
    const ProviderBase& provider = providerFor(key);
    ReportsFreshness& freshness = *m_container.read(reportsFreshnessProvider);
    const bool exists = m_container.exists(provider);
    const bool again = exists && (reloading || isStale(key) || freshness.isOlder(&provider));
    if (again)
        m_container.invalidate(provider);
    // The stamp is the count at the time of asking, not of arrival. If an answer is asked for at 3
    // and a sale moves the count to 4 while the request runs, the answer arrives already older and
    // is read again. An answer reused as it is keeps its old stamp.
    if (again || !exists)
        freshness.asked(&provider);
    // Compares addresses, so providerFor() has to return the same object for the same key. For an
    // unchanged key the listener stays; for a new one the old listener is removed first, or a late
    // answer for the former period would redraw the tab.
    if (&provider != m_watched) {
        if (m_watched)
            m_container.unlisten(*m_watched, m_listenId);
        // Key and provider are set before listening and drawing, since renderState() finds its
        // answer through currentKeyText().
        m_watched = &provider;
        m_key = key;
        m_listenId = m_container.listen(provider, this, [this] {
            renderState();
            runPendingExport();
        });
    }
    // Drawn here as well as in the listener, because an answer that was already there may bring no
    // change to listen for.
    renderState();
    runPendingExport();
}

// Writes at once when the figures on screen are current and came neither from a failure nor from
// local data. Otherwise the write waits for a reload, and a second request made meanwhile takes
// the place of the first. After that reload local figures are accepted too, as runPendingExport()
// does not test for them.
void ReportTab::exportFresh(std::function<void()> write)
{
    if (m_showsValue && !isBehind() && !isStale(m_key)) {
        write();
        return;
    }
    m_pendingExport = std::move(write);
    ask(true);
}

// Runs after each drawing. If the count moved on while the answer was under way, the export stays
// pending until a later answer has caught up.
void ReportTab::runPendingExport()
{
    if (!m_pendingExport || !m_showsValue || isBehind())
        return;
    // The member is emptied before the call, so a write that leads back here, or that asks for
    // another export, does not run the same one twice.
    const std::function<void()> write = std::exchange(m_pendingExport, {});
    write();
}

// Before the first ask() nothing is watched, which counts as not behind.
bool ReportTab::isBehind() const
{
    return m_watched && m_container.read(reportsFreshnessProvider)->isOlder(m_watched);
}

// Reads the period back from the key of the shown answer instead of from the clock. A key that
// does not parse, or that lacks a start or an end, falls back to the range that would be asked for
// now.
EffectiveRange ReportTab::shownRange() const
{
    const Result<ReportKeyArgs> args = parseReportKey(m_key);
    if (!args || !args->start || !args->end)
        return effectiveReportRange(m_container);
    return {*args->start, *args->end};
}

// Folds several changes made in one go into one ask(). Picking a period sets the page and then the
// range, and both listeners come here; the second finds the flag set and returns. The queued call
// has the tab as its context, so Qt drops it if the tab is destroyed first.
void ReportTab::scheduleAsk()
{
    if (m_askPending)
        return;
    m_askPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before asking, so a change made during ask() can schedule a further one.
            m_askPending = false;
            ask();
        },
        Qt::QueuedConnection);
}

void ReportTab::showLoading()
{
    m_stack->setCurrentWidget(m_loading);
}

void ReportTab::showFailure(const QString& error)
{
    showMessage(QStringLiteral("reportError"), rt("rep_error") + error);
}

// One label serves both errors and empty reports; the object name tells which of the two is
// showing.
void ReportTab::showMessage(const QString& objectName, const QString& text)
{
    m_message->setObjectName(objectName);
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}

// Takes over the given widget and replaces the former one. The old widget is hidden right away so
// the layout leaves it no room, and is deleted once control is back in the event loop, so a
// handler of one of its children that is still running keeps its widget.
void ReportTab::showContent(QWidget* content)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(m_contentHolder);
    m_contentLayout->addWidget(content);
    m_stack->setCurrentWidget(m_contentHolder);
}

void ReportTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A failure or local figures are not kept, nor figures older than the last reload or sale:
    // looking again asks again.
    if (m_watched && (isStale(m_key) || isBehind()))
        ask();
}

// ---- SalesRecapTab

namespace {

// Looks at an answer without causing a request: elementFor() is reached once the provider is known
// to exist. The pointer leads into the container's element, so use it at once and do not store it.
template <class T>
const AsyncValue<T>* rsCurrentValue(ProviderContainer& container, const FutureProvider<T>& provider)
{
    if (!container.exists(provider))
        return nullptr;
    return &container.elementFor(provider).get();
}

// An answer that does not exist or is still loading is not stale, so a running request is not
// started over on this account.
template <class T>
bool rsStaleValue(ProviderContainer& container, const FutureProvider<T>& provider)
{
    const AsyncValue<T>* value = rsCurrentValue(container, provider);
    return value && (value->hasError() || (value->hasValue() && isOfflineAnswer(value->value())));
}

// The money cells of one recap row, in whole rupiah as shown, adding up to the total: subtotal,
// discounts (negative), fee, taxes and the cash rounding.
struct RsRowMoney {
    double subtotal = 0;
    double discount = 0;
    double fee = 0;
    double tax = 0;
    double rounding = 0;
    double total = 0;
};

// Reads one row of the answer into whole rupiah. The cells are rounded first and the rounding cell
// is settled last, since it depends on all the others.
RsRowMoney rsRowMoney(const QJsonObject& row)
{
    // Adds the parts before rounding, so a cell made of two amounts is rounded once: taxes of 0.4
    // and 0.4 are rounded as 0.8, not one by one. A missing key counts as 0.
    const auto shown = [&row](std::initializer_list<const char*> keys) {
        double sum = 0;
        for (const char* key : keys)
            sum += numberOf(row.value(QLatin1String(key)));
        return CurrencyFormatter::roundToRupiah(sum);
    };
    RsRowMoney m;
    m.subtotal = shown({"subtotal"});
    // The answer's discounts are positive amounts. With the sign turned, the cells add up as they
    // stand: 10000 and -1000 give a total of 9000, and the rest worked out below is 0.
    m.discount = -shown({"membership_discount", "promotion_discount"});
    m.fee = shown({"service_fee"});
    m.tax = shown({"tax_pb1", "tax_ppn"});
    m.total = shown({"total_amount"});
    m.rounding = shown({"rounding_adjustment"});
    // Cells rounded one by one to the rupiah can miss the total by a rupiah or two; the rounding
    // cell takes that up as the cash rounding does. A larger gap is the answer's and stays seen.
    const double rest = m.total - m.subtotal - m.discount - m.fee - m.tax;
    // Example: subtotal 10000, no discount, fee 500, tax 1050 and total 11551 leave a rest of 1.
    // Against a received rounding of 0 the gap is 1, so the cell shows 1 and the row adds up. With
    // a total of 11560 the rest is 10, the gap exceeds 2 and the cell keeps 0.
    if (std::abs(rest - m.rounding) <= 2)
        m.rounding = rest;
    return m;
}

QWidget* rsSalesFigures(const QJsonObject& summary, bool compact, QWidget* parent)
{
    auto* box = new QWidget(parent);
    QWidget* gross = figureCard(QStringLiteral("grossSalesCard"), rt("rep_gross_sales"),
                                CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("total_gross_sales")))),
                                AppIcon::Money, 0xFF22C55E, compact, false, box);
    QWidget* net = figureCard(QStringLiteral("netRevenueCard"), rt("rep_net_revenue"),
                              CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("total_net_sales")))),
                              AppIcon::Growth, 0xFF3B82F6, compact, false, box);
    // Turned into an integer first, because QString::number() would write a double of 1000000 as
    // "1e+06".
    QWidget* count = figureCard(QStringLiteral("transactionCountCard"), rt("rep_total_transactions"),
                                QString::number(qint64(numberOf(summary.value(QStringLiteral("transaction_count"))))),
                                AppIcon::History, 0xFFF97316, compact, false, box);
    // The three cards are the same in both forms and differ in their arrangement: side by side
    // when wide, two above one when compact.
    if (!compact) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(gross);
        row->addWidget(net);
        row->addWidget(count);
        return box;
    }
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pair = new QHBoxLayout();
    pair->addWidget(gross);
    pair->addWidget(net);
    column->addLayout(pair);
    column->addWidget(count);
    return box;
}

} // namespace

// Both listeners go through scheduleAsk(), so a new period that also resets the page costs one
// request. ask() comes last because it needs the period and page and draws at once.
SalesRecapTab::SalesRecapTab(ProviderContainer& container, QWidget* parent) : ReportTab(container, parent)
{
    setObjectName(QStringLiteral("SalesRecapTab"));
    m_container.listen(reportDateRangeProvider, this, [this] { scheduleAsk(); });
    m_container.listen(reportPageProvider, this, [this] { scheduleAsk(); });
    ask();
}

// Page 3 with 20 rows a page, 5 rows on it and 45 in all reads "41-45 of 45". The end counts the
// rows really received, so a short last page reads right. An empty page would give "1-0";
// renderState() shows its message before it gets that far.
QString SalesRecapTab::rangeText(int currentPage, int pageSize, int rowsOnPage, int total)
{
    const qint64 first = qint64(currentPage - 1) * pageSize + 1;
    const qint64 last = qint64(currentPage - 1) * pageSize + rowsOnPage;
    return QStringLiteral("%1-%2").arg(first).arg(last) + rt("rep_of") + QString::number(total);
}

// The page is part of the key, so each page of 20 rows is an answer of its own. With no period
// chosen the key also changes by itself when a new month begins.
QString SalesRecapTab::currentKey() const
{
    const EffectiveRange range = effectiveReportRange(m_container);
    return salesReportKey(range.start, range.end, m_container.read(reportPageProvider), 20);
}

const ProviderBase& SalesRecapTab::providerFor(const QString& key) const
{
    return salesReportProvider(key);
}

bool SalesRecapTab::isStale(const QString& key) const
{
    return rsStaleValue(m_container, salesReportProvider(key));
}

// Draws the answer of the key last asked for, not of the key that would be current now, so rows,
// listener and shownRange() stay with one period. The widgets are built anew for each answer, and
// an answer without rows shows the message alone.
void SalesRecapTab::renderState()
{
    const AsyncValue<SalesPage>& answer = m_container.read(salesReportProvider(currentKeyText()));
    if (!showsValue(answer))
        return;
    const SalesPage& page = answer.value();
    if (page.data.isEmpty()) {
        showMessage(QStringLiteral("reportEmpty"), rt("rep_no_data"));
        return;
    }

    ProviderContainer* container = &m_container;
    // Called once for the wide form and once for the narrow one, so the object names inside exist
    // twice; look them up from "salesDesktop" or "salesMobile". The page is captured by reference,
    // which holds because the lambda is used up within this call. The click handlers outlive it
    // and therefore capture the container pointer alone.
    const auto pagination = [container, &page](QWidget* parent) {
        auto* bar = new QWidget(parent);
        bar->setObjectName(QStringLiteral("pagination"));
        auto* row = new QHBoxLayout(bar);
        row->addStretch(1);
        auto* prev = new QToolButton(bar);
        prev->setObjectName(QStringLiteral("prevPage"));
        prev->setIcon(appIcon(AppIcon::Back, QColor::fromRgb(AppColors::textPrimary), 18));
        prev->setAccessibleName(rt("rep_prev_page"));
        prev->setToolTip(rt("rep_prev_page"));
        prev->setEnabled(page.meta.currentPage > 1);
        auto* text = new QLabel(rangeText(page.meta.currentPage, page.meta.limit, int(page.data.size()), page.meta.total), bar);
        text->setObjectName(QStringLiteral("pageRange"));
        auto* next = new QToolButton(bar);
        next->setObjectName(QStringLiteral("nextPage"));
        next->setIcon(appIcon(AppIcon::Forward, QColor::fromRgb(AppColors::textPrimary), 18));
        next->setAccessibleName(rt("rep_next_page"));
        next->setToolTip(rt("rep_next_page"));
        next->setEnabled(page.meta.currentPage < page.meta.lastPage);
        // The page is read at the moment of the click. Setting it is all the button does: the
        // listener from the constructor then asks for the new page.
        QObject::connect(prev, &QToolButton::clicked, bar, [container] {
            setState(*container, reportPageProvider, container->read(reportPageProvider) - 1);
        });
        QObject::connect(next, &QToolButton::clicked, bar, [container] {
            setState(*container, reportPageProvider, container->read(reportPageProvider) + 1);
        });
        row->addWidget(prev);
        row->addWidget(text);
        row->addWidget(next);
        row->addStretch(1);
        return bar;
    };

    // Wide: the figures, a table of the rows and the paging bar.
    auto* desktop = new QWidget();
    desktop->setObjectName(QStringLiteral("salesDesktop"));
    {
        auto* layout = new QVBoxLayout(desktop);
        layout->setContentsMargins(16, 16, 16, 8);
        if (page.summary)
            layout->addWidget(rsSalesFigures(*page.summary, false, desktop));
        // Headers and numeric flags run in parallel, nine of each. The column numbers 0 to 8 in
        // the loop below follow the same order, so a new column has to be added in all three
        // places.
        QTableWidget* table =
            reportTable({rt("rep_col_date"), rt("rep_col_txid"), rt("rep_col_subtotal"), rt("rep_col_discount"), rt("rep_col_svc"),
                         rt("rep_col_tax"), rt("rep_col_rounding"), rt("rep_col_total"), rt("rep_col_status")},
                        {false, false, true, true, true, true, true, true, false}, 960, desktop);
        table->setRowCount(int(page.data.size()));
        for (int r = 0; r < page.data.size(); ++r) {
            const QJsonObject& row = page.data[r];
            // Shown in the till's zone, whatever zone the text was written in.
            const QDateTime date = readIsoDateTime(row.value(QStringLiteral("date"))).value_or(QDateTime()).toLocalTime();
            // A date that cannot be read has become an invalid QDateTime by now, so the row is
            // still drawn with its other cells. The line break puts the time under the day.
            setCell(table, r, 0, rsEnglish().toString(date, QStringLiteral("dd MMM")) + QLatin1Char('\n')
                                     + rsEnglish().toString(date, QStringLiteral("HH:mm")), false, true);
            setCell(table, r, 1, shortTransactionId(textOf(row.value(QStringLiteral("transaction_id")))), false);
            // item() returns the cell that setCell() has just filled, so these two lines have to
            // come after it; for a cell without an item it would return null.
            table->item(r, 1)->setFont(QFont(QStringLiteral("monospace")));
            table->item(r, 1)->setBackground(QColor(0xF3, 0xF4, 0xF6));
            const RsRowMoney money = rsRowMoney(row);
            setCell(table, r, 2, CurrencyFormatter::format(money.subtotal), true);
            setCell(table, r, 3, CurrencyFormatter::format(money.discount), true);
            setCell(table, r, 4, CurrencyFormatter::format(money.fee), true);
            setCell(table, r, 5, CurrencyFormatter::format(money.tax), true);
            setCell(table, r, 6, CurrencyFormatter::format(money.rounding), true);
            setCell(table, r, 7, CurrencyFormatter::format(money.total), true, true);
            // A sale without a status, or with a null one, is shown as paid. An empty text is
            // passed on as it is.
            const QJsonValue status = row.value(QStringLiteral("status"));
            auto* cell = new QWidget(table);
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(4, 2, 4, 2);
            cellLayout->addWidget(statusPill(status.isUndefined() || status.isNull() ? QStringLiteral("paid") : textOf(status), cell));
            cellLayout->addStretch(1);
            table->setCellWidget(r, 8, cell);
        }
        // Done after the loop, since the two-line dates and the status labels decide how high the
        // rows must be.
        table->resizeRowsToContents();
        // The table asks for a width of 960; on a narrower page this area scrolls it sideways.
        // Scrolling up and down is left to the table, hence no vertical bar here.
        auto* scroller = new QScrollArea(desktop);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidget(table);
        layout->addWidget(scroller, 1);
        layout->addWidget(pagination(desktop));
    }

    // Narrow: compact figures, one card per row and the paging bar in a box at the end.
    auto* mobile = new QScrollArea();
    mobile->setObjectName(QStringLiteral("salesMobile"));
    mobile->setWidgetResizable(true);
    mobile->setFrameShape(QFrame::NoFrame);
    {
        auto* list = new QWidget(mobile);
        auto* layout = new QVBoxLayout(list);
        if (page.summary)
            layout->addWidget(rsSalesFigures(*page.summary, true, list));
        layout->addWidget(sectionTitle(rt("rep_transactions"), list));
        for (const QJsonObject& row : page.data) {
            auto* card = new QFrame(list);
            // The style below is tied to this name. Without a selector, Qt would hand the border
            // and background on to the labels and the line inside the card.
            card->setObjectName(QStringLiteral("saleCard"));
            card->setStyleSheet(QStringLiteral("#saleCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                                    .arg(AppTheme::colorName(AppColors::border)));
            auto* cardLayout = new QVBoxLayout(card);
            auto* top = new QHBoxLayout();
            auto* texts = new QVBoxLayout();
            const QDateTime date = readIsoDateTime(row.value(QStringLiteral("date"))).value_or(QDateTime()).toLocalTime();
            texts->addWidget(new QLabel(rsEnglish().toString(date, QStringLiteral("dd MMM yyyy, HH:mm")), card));
            texts->addWidget(new QLabel(shortTransactionId(textOf(row.value(QStringLiteral("transaction_id")))), card));
            top->addLayout(texts, 1);
            const QJsonValue status = row.value(QStringLiteral("status"));
            top->addWidget(statusPill(status.isUndefined() || status.isNull() ? QStringLiteral("paid") : textOf(status), card));
            cardLayout->addLayout(top);
            auto* line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            cardLayout->addWidget(line);
            auto* totalRow = new QHBoxLayout();
            totalRow->addWidget(new QLabel(rt("rep_col_total"), card));
            totalRow->addStretch(1);
            auto* amount = new QLabel(CurrencyFormatter::format(numberOf(row.value(QStringLiteral("total_amount")))), card);
            amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
            totalRow->addWidget(amount);
            cardLayout->addLayout(totalRow);
            layout->addWidget(card);
        }
        auto* box = new QFrame(list);
        box->setFrameShape(QFrame::StyledPanel);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(pagination(box));
        layout->addWidget(box);
        layout->addStretch(1);
        mobile->setWidget(list);
    }
    // The narrow form is the first argument and the wide one the second. Both are rebuilt for each
    // answer, so a change to what a row shows usually belongs in both blocks above.
    showContent(new ResponsiveLayout(mobile, desktop));
}

// ---- ReportsScreen

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ReportsScreen"));
    setWindowTitle(rt("rep_title"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(rt("rep_title"), this);
    title->setObjectName(QStringLiteral("reportsTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(_buildDateFilter());
    auto* reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("reportsReload"));
    reload->setIcon(appIcon(AppIcon::Refresh, QColor::fromRgb(AppColors::textSecondary), 20));
    reload->setAccessibleName(rt("rep_reload"));
    reload->setToolTip(rt("rep_reload"));
    reload->setShortcut(QKeySequence::Refresh);
    connect(reload, &QToolButton::clicked, this, [this] { reloadCurrent(); });
    titleRow->addWidget(reload);
    layout->addLayout(titleRow);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("reportTabs"));
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs, 1);
    // A change of user can bring a store with another commission setting, hence the rebuild of the
    // tabs. The listeners and the two calls after them need m_tabs and m_dateChip, so they come
    // after both are made.
    m_container.listen(currentUserProvider, this, [this] { buildTabs(); });
    m_container.listen(reportDateLabelProvider, this, [this] { refreshChip(); });
    m_container.listen(reportDateRangeProvider, this, [this] { refreshChip(); });
    buildTabs();
    refreshChip();
}

// The flag tells a pickDateRange() still waiting for its dialog that the screen is gone. The timer
// is cancelled here too, for a screen destroyed without being hidden first.
ReportsScreen::~ReportsScreen()
{
    *m_alive = false;
    if (m_reread)
        m_reread->cancel();
}

void ReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can repeat without a hide event in between, for instance when a window is
    // restored; a running timer is kept, so ticks do not double.
    if (m_reread)
        return;
    // The owner's figures cover every branch and till, most of which no socket of this till
    // hears: while they are looked at they are read again every minute.
    m_reread = appClock().periodic(kRereadMs, this, [this] {
        // A tick makes no request itself. It raises the count, and the tab on screen then asks
        // again through movedOn().
        if (*m_container.aliveFlag())
            m_container.read(reportsFreshnessProvider)->moveOn();
    });
}

void ReportsScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_reread) {
        // Cancelling stops the ticks and the reset lets the next showEvent() start a new timer,
        // since that one tests the pointer.
        m_reread->cancel();
        m_reread.reset();
    }
}

// Builds the tabs at the first call and again when the commission setting changes. No signed-in
// user, or a user without a store, counts as no commission.
void ReportsScreen::buildTabs()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    const bool commission = user && user->store() && user->store()->isCommissionEnabled();
    // m_withCommission starts empty, which equals neither true nor false, so the first call gets
    // past this test. Later user changes with the same setting stop here and leave the tabs and
    // the chosen tab as they are.
    if (m_withCommission == commission)
        return;
    m_withCommission = commission;
    // removeTab() takes a page out without deleting it, so the page is deleted separately, once
    // the event loop is back in control.
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        page->deleteLater();
    }
    // Each tab asks for its report when it is first built.
    m_tabs->addTab(new SalesRecapTab(m_container), rt("rep_tab_sales"));
    m_tabs->addTab(new ProductSalesTab(m_container), rt("rep_tab_products"));
    m_tabs->addTab(new TaxReportTab(m_container), rt("rep_tab_tax"));
    if (commission)
        m_tabs->addTab(new CommissionReportTab(m_container), rt("rep_tab_commission"));
    m_tabs->setCurrentIndex(0);
}

QWidget* ReportsScreen::_buildDateFilter()
{
    m_dateChip = new QPushButton(this);
    m_dateChip->setObjectName(QStringLiteral("reportDateChip"));
    m_dateChip->setIcon(appIcon(AppIcon::Calendar, QColor::fromRgb(AppColors::primary), 18));
    AppTheme::markFieldButton(m_dateChip);
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle, so
    // pickDateRange() has to check for itself that the screen still exists.
    connect(m_dateChip, &QPushButton::clicked, this, [this] { pickDateRange(); });
    return m_dateChip;
}

// With no period chosen the text comes from the translations and not from the label provider,
// whose starting value is fixed English.
void ReportsScreen::refreshChip()
{
    const bool chosen = m_container.read(reportDateRangeProvider).has_value();
    m_dateChip->setText(chosen ? m_container.read(reportDateLabelProvider) : rt("rep_this_month"));
}

QCoro::Task<> ReportsScreen::pickDateRange()
{
    // The dialog is awaited, so the chip can be clicked again meanwhile; this keeps a second
    // picker from opening.
    if (m_picking)
        co_return;
    m_picking = true;
    // A copy held by the coroutine itself, readable after the screen is destroyed. Once the wait
    // is over, no member may be touched before it has been tested.
    const std::shared_ptr<bool> alive = m_alive;
    DateRangePickerOptions options;
    options.title = rt("rep_range_title");
    options.fromLabel = rt("rep_range_from");
    options.toLabel = rt("rep_range_to");
    options.confirmText = QStringLiteral("OK");
    options.cancelText = rt("rep_cancel");
    options.firstDate = QDate(2024, 1, 1);
    // Adding 86400 seconds makes tomorrow the last day on offer: at 10:00 on 1 Mar it is 2 Mar.
    options.lastDate = appClock().now().addSecs(86400).date();
    auto asking = showDateRangePicker(this, options);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(asking);
    if (!*alive)
        co_return;
    m_picking = false;
    // A cancelled dialog yields no range and leaves period, label and page as they were.
    if (!range || !*m_container.aliveFlag())
        co_return;
    // Label and page are set before the range, so whatever reacts to the new range finds both in
    // place. For 3 to 9 February the chip reads "03 Feb - 09 Feb" in an English locale, and the
    // recap starts at page 1, as the old page may not exist in the new period.
    setState(m_container, reportDateLabelProvider,
             rsEnglish().toString(range->first, QStringLiteral("dd MMM")) + QStringLiteral(" - ")
                 + rsEnglish().toString(range->second, QStringLiteral("dd MMM")));
    setState(m_container, reportPageProvider, 1);
    setState(m_container, reportDateRangeProvider, std::optional<std::pair<QDate, QDate>>(*range));
    refreshChip();
}

// The count has to move before the tab reloads: its new answer is then stamped with the new count.
// The other way round it would be older as soon as it was asked for and would be read a second
// time.
void ReportsScreen::reloadCurrent()
{
    // Every tab: the shown one now, the others when they are next shown.
    m_container.read(reportsFreshnessProvider)->moveOn();
    if (auto* tab = qobject_cast<ReportTab*>(m_tabs->currentWidget()))
        tab->reload();
}

} // namespace reports
