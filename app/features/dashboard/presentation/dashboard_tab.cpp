/*
 * Shows sales figures for one period, with chips to pick the period, and adds a balance card for
 * store owners. A chip press goes through choosePeriod(), which writes dashboardFilterProvider;
 * its listener redraws the chips and the description, while the listener on dashboardStatsProvider
 * calls render() to put the progress, error or content page on top. Content is not updated in
 * place: each successful result builds a new widget tree from the JSON and drops the old one.
 * m_refreshing tells render() whether a load may keep the old figures on screen. The balance card
 * follows its own providers and rebuilds apart from the rest. In both widgets a shared m_alive
 * flag lets a coroutine waiting on a dialog find out that its widget is gone.
 */
#include "features/dashboard/presentation/dashboard_tab.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/utils/iso_dates.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/date_range_picker.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/presentation/sales_chart.h"
#include "features/payment/presentation/payout_dialogs.h"
#include "features/payment/providers/xendit_balance_provider.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is key, English, Indonesian. Nothing else here refers to the table by name, so its
// constructor is what makes the rows known to AppLocalizations. A key passed to dashText() or
// returned by dashPeriodKey() needs a row with exactly the same spelling, since the compiler can't
// check it.
const L10nTable dashboardTabTexts({
    {"dash_overview_for", "Overview for ", "Ikhtisar untuk "},
    {"dash_today", "Today", "Hari Ini"},
    {"dash_yesterday", "Yesterday", "Kemarin"},
    {"dash_last7", "Last 7 Days", "7 Hari Terakhir"},
    {"dash_this_month", "This Month", "Bulan Ini"},
    {"dash_custom", "Custom", "Kustom"},
    {"dash_load_failed", "Failed to load dashboard: ", "Gagal memuat dashboard: "},
    {"dash_retry", "Retry", "Coba Lagi"},
    {"dash_reload", "Reload figures", "Muat ulang angka"},
    {"dash_offline", "OFFLINE MODE", "MODE LURING"},
    {"dash_total_sales", "Total Sales", "Total Penjualan"},
    {"dash_transactions", "Transactions", "Transaksi"},
    {"dash_sales_trend", "Sales Trend", "Tren Penjualan"},
    {"dash_recent", "Recent Transactions", "Transaksi Terakhir"},
    {"dash_no_transactions", "No transactions in this period", "Tidak ada transaksi dalam periode ini"},
    {"dash_order_no", "Order #", "Pesanan #"},
    {"dash_unknown_branch", "Unknown Branch", "Cabang Tidak Diketahui"},
    {"dash_range_title", "Choose a period", "Pilih periode"},
    {"dash_range_from", "From", "Dari"},
    {"dash_range_to", "To", "Sampai"},
    {"dash_range_cancel", "Cancel", "Batal"},
    {"dash_loading", "Loading dashboard", "Memuat dashboard"},
    {"dash_balance_refresh", "Refresh balance", "Muat ulang saldo"},
});

// The language is looked up at each call, but a label keeps the text it was given. The content
// picks up the current language at the next render(), while the header's title, chips and tooltips
// keep the one in force at construction.
QString dashText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The locale is fetched on the first call and kept until the program ends, so a later change in
// what dateFormatterLocale() returns does not reach the dates formatted here.
const QLocale& dsEnglish()
{
    static const QLocale english = AppLocalizations::dateFormatterLocale();
    return english;
}

// Any label outside the four presets ends up as the custom text, so a new preset needs its own
// branch here as well as a chip and a table row.
const char* dashPeriodKey(const QString& period)
{
    if (period == DashboardFilter::today)
        return "dash_today";
    if (period == DashboardFilter::yesterday)
        return "dash_yesterday";
    if (period == DashboardFilter::last7Days)
        return "dash_last7";
    if (period == DashboardFilter::thisMonth)
        return "dash_this_month";
    return "dash_custom";
}

QLabel* dashBadge(const QString& objectName, const QString& text, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 10px; padding: 3px 10px;"
                                        " font-weight: 600; font-size: 11px; }")
                             .arg(AppTheme::colorName(color)));
    return label;
}

// The style is bound to the object name because QLabel is itself a QFrame: a rule by type, or one
// without a selector, would also draw the border around the labels inside the card. The name must
// therefore work as a style sheet id, without spaces.
QFrame* dashWhiteCard(QWidget* parent, const QString& objectName)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 12px; }")
                            .arg(objectName, AppTheme::colorName(AppColors::border)));
    return card;
}

// The owner's gateway balance with its withdraw button; rebuilds itself whenever the user or the
// balance changes, and shows nothing for everybody else.
class XenditBalanceCard : public QWidget {
public:
    // Only the user is listened to at first. The balance is left alone until rebuild() finds an
    // owner who may see it, so other roles do not cause it to be read from here.
    XenditBalanceCard(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
    {
        setObjectName(QStringLiteral("balanceCard"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_container.listen(currentUserProvider, this, [this] { rebuild(); });
        rebuild();
    }
    // openPayout() may still be waiting on its dialog; it holds its own copy of the pointer and
    // reads false there instead of touching the destroyed card.
    ~XenditBalanceCard() override { *m_alive = false; }

    // The comparison is strict: a balance of exactly kMinimumPayout is refused. Both the bank code
    // and the account number must be present as well.
    static bool canWithdraw(double balance, const auth::Store& store)
    {
        return balance > payout_rules::kMinimumPayout && store.xenditPayoutBankCode().has_value()
               && store.xenditPayoutAccountNumber().has_value();
    }

private:
    void rebuild()
    {
        // The old card is hidden at once, so it takes no room beside the new one, but deleted
        // later, because this method can be reached from a click on the refresh button that sits
        // inside that very card.
        if (m_body) {
            m_body->hide();
            m_body->deleteLater();
            m_body = nullptr;
        }
        const std::optional<User> user = m_container.read(currentUserProvider);
        // The order of the tests matters: user and store are each checked before they are
        // dereferenced. Code below the early return relies on this when it uses *user->store().
        const bool shown = user && user->isOwner() && user->store() && user->store()->isXenditActive();
        setVisible(shown);
        if (!shown)
            return;
        // rebuild() runs many times, so the flag keeps the balance from being listened to more
        // than once; otherwise each rebuild would add another listener and later changes would
        // trigger ever more rebuilds. The listener stays when the user changes, and the check
        // above then ends the rebuild early.
        if (!m_listening) {
            m_listening = true;
            m_container.listen(xenditBalanceProvider, this, [this] { rebuild(); });
        }
        const AsyncValue<double>& balance = m_container.read(xenditBalanceProvider);
        // A failed balance hides the whole card without a message. The listener remains, so the
        // next change of the balance comes back here and setVisible(shown) above can show the card
        // again.
        if (balance.hasError()) {
            setVisible(false);
            return;
        }
        QFrame* card = dashWhiteCard(this, QStringLiteral("balanceCardFrame"));
        m_body = card;
        m_layout->addWidget(card);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 12, 16, 12);
        // While loading, the card contains just the busy page at a fixed height. The limit does
        // not carry over, as the loaded balance gets a new card.
        if (balance.isLoading()) {
            card->setFixedHeight(100);
            layout->addWidget(makeBusyPage(QStringLiteral("Saldo Xendit")));
            return;
        }
        const double amount = balance.value();
        auto* top = new QHBoxLayout();
        auto* caption = new QLabel(QStringLiteral("Saldo Xendit (Active Balance)"), card);
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        top->addWidget(caption);
        auto* refresh = new QToolButton(card);
        refresh->setObjectName(QStringLiteral("balanceRefresh"));
        refresh->setIcon(appIcon(AppIcon::Refresh, QColor::fromRgb(AppColors::textSecondary), 16));
        refresh->setAccessibleName(dashText("dash_balance_refresh"));
        refresh->setToolTip(dashText("dash_balance_refresh"));
        refresh->setAutoRaise(true);
        top->addWidget(refresh);
        top->addStretch(1);
        const bool allowed = canWithdraw(amount, *user->store());
        auto* withdraw = new QPushButton(appIcon(AppIcon::OutwardArrow, Qt::white, 16), QStringLiteral("Tarik"), card);
        withdraw->setObjectName(QStringLiteral("withdrawButton"));
        // A refused withdrawal does not disable the button: it turns grey, its tooltip names the
        // conditions, and the click handler ignores the press. The property exposes the same
        // decision on the widget, where isEnabled() would not tell.
        withdraw->setProperty("allowed", allowed);
        withdraw->setToolTip(allowed ? QStringLiteral("Tarik saldo ke rekening")
                                     : QStringLiteral("Saldo harus > Rp 10.000 dan rekening sudah diatur"));
        withdraw->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                               " padding: 6px 14px; }")
                                    .arg(allowed ? QStringLiteral("#2563EB") : QStringLiteral("#9CA3AF")));
        top->addWidget(withdraw);
        layout->addLayout(top);
        auto* value = new QLabel(CurrencyFormatter::format(amount), card);
        value->setObjectName(QStringLiteral("balanceValue"));
        value->setStyleSheet(QStringLiteral("color: %1; font-size: 26px; font-weight: 700;").arg(AppTheme::colorName(AppColors::primary)));
        layout->addWidget(value);
        // Nothing is redrawn here directly. Invalidating the provider leads back to rebuild()
        // through the balance listener.
        connect(refresh, &QToolButton::clicked, this, [this] { m_container.invalidate(xenditBalanceProvider); });
        // Both values are captured by copy, so the dialog gets the same amount this card displays.
        // A changed balance brings a new button with new captures.
        connect(withdraw, &QPushButton::clicked, this, [this, allowed, amount] {
            if (allowed)
                openPayout(amount);
        });
    }

    // The caller drops the returned task. A QCoro task starts running at once and continues after
    // its handle is destroyed, so the flow still finishes when the dialog closes.
    QCoro::Task<> openPayout(double balance)
    {
        // Copied before the first suspension: after co_await the card may be gone, and then even
        // reading m_alive would touch freed memory. The local copy lives in the coroutine's own
        // frame.
        const std::shared_ptr<bool> alive = m_alive;
        auto* dialog = new PayoutDialog(m_container, balance, this);
        auto shown = showDialog(dialog);
        const int code = co_await std::move(shown);
        // The flag is tested first, before anything that uses members. A dialog closed in any way
        // other than Accepted leaves the balance as it is, with no reload.
        if (!*alive || code != QDialog::Accepted)
            co_return;
        // The gateway needs a moment before the new balance reads back.
        appClock().singleShot(2000, this, [this] {
            if (*m_container.aliveFlag())
                m_container.invalidate(xenditBalanceProvider);
        });
    }

    ProviderContainer& m_container;
    QVBoxLayout* m_layout = nullptr;
    // The card currently shown, or null when the user may not see a balance or the balance failed
    // to load.
    QWidget* m_body = nullptr;
    bool m_listening = false;
    // Shared rather than a plain bool so that the copies held by waiting coroutines outlive the
    // widget.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

// The order of construction matters: _buildHeader() fills m_chips and m_description, which
// refreshChips() needs, and the three stacked pages must exist before render() chooses among them.
DashboardTab::DashboardTab(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("DashboardTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(_buildHeader());

    m_stack = new QStackedWidget(page);
    // As the first page added, it is the one QStackedWidget shows until render() picks another.
    m_loading = makeBusyPage(dashText("dash_loading"));
    m_loading->setMinimumHeight(200);
    m_stack->addWidget(m_loading);

    m_errorView = new QWidget(m_stack);
    auto* errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->setAlignment(Qt::AlignCenter);
    auto* errorIcon = new QLabel(m_errorView);
    errorIcon->setPixmap(appIcon(AppIcon::Error, QColor::fromRgb(AppColors::error), 48).pixmap(48, 48));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(errorIcon);
    m_errorLabel = new QLabel(m_errorView);
    m_errorLabel->setObjectName(QStringLiteral("dashboardError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorLabel);
    auto* retry = new QPushButton(dashText("dash_retry"), m_errorView);
    retry->setObjectName(QStringLiteral("dashboardRetry"));
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
    m_stack->addWidget(m_errorView);

    // This holder is a permanent page of the stack. render() swaps only the m_content inside it,
    // so the stack keeps its three pages however often the figures change.
    m_contentHolder = new QWidget(m_stack);
    m_contentLayout = new QVBoxLayout(m_contentHolder);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_contentHolder);
    layout->addWidget(m_stack);
    layout->addStretch(1);

    // Clearing the flag here covers a filter changed from anywhere, not just by a chip: a load
    // that follows shows the progress page instead of the previous period's figures.
    m_container.listen(dashboardFilterProvider, this, [this] {
        m_refreshing = false;
        refreshChips();
    });
    // A figure cached from an earlier visit is stale: each visit asks again.
    m_container.invalidate(dashboardStatsProvider);
    // The listener handles later changes only as they come; the render() call below draws the
    // state as it stands now, so the tab does not depend on a change arriving first.
    m_container.listen(dashboardStatsProvider, this, [this] { render(); });
    refreshChips();
    render();
}

// A date picker opened by choosePeriod() may outlast the tab, and the coroutine checks this flag
// when it resumes.
DashboardTab::~DashboardTab()
{
    *m_alive = false;
}

// Called once, from the constructor. Besides returning the header it sets m_description and,
// through _buildFilterChip(), fills m_chips; a second call would append a second set of chips.
QWidget* DashboardTab::_buildHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Dashboard"), header);
    title->setObjectName(QStringLiteral("dashboardTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700;"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* reload = new QToolButton(header);
    reload->setObjectName(QStringLiteral("dashboardReload"));
    reload->setIcon(appIcon(AppIcon::Refresh, QColor::fromRgb(AppColors::textSecondary), 20));
    reload->setAccessibleName(dashText("dash_reload"));
    reload->setToolTip(dashText("dash_reload"));
    // The platform's standard refresh key presses this button, so keyboard and mouse take the same
    // route through refresh().
    reload->setShortcut(QKeySequence::Refresh);
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    titleRow->addWidget(reload);
    layout->addLayout(titleRow);
    m_description = new QLabel(header);
    m_description->setObjectName(QStringLiteral("dashboardDescription"));
    m_description->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(m_description);

    // The chips get their own scroll area so that a narrow window scrolls the row sideways instead
    // of forcing the whole page to be as wide as all the chips.
    auto* chipScroll = new QScrollArea(header);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(48);
    auto* chips = new QWidget(chipScroll);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 4, 0, 4);
    for (const QString& period : {DashboardFilter::today, DashboardFilter::yesterday, DashboardFilter::last7Days,
                                  DashboardFilter::thisMonth})
        chipRow->addWidget(_buildFilterChip(period));
    chipRow->addWidget(_buildFilterChip(DashboardFilter::custom, true));
    chipRow->addStretch(1);
    chipScroll->setWidget(chips);
    layout->addWidget(chipScroll);
    return header;
}

// The object name is the label with its spaces removed, so a label "A B" gives periodChip_AB. The
// label is captured by value because the click handler outlives the reference passed in.
QPushButton* DashboardTab::_buildFilterChip(const QString& periodLabel, bool isCustom)
{
    auto* chip = new QPushButton(dashText(dashPeriodKey(periodLabel)), this);
    chip->setObjectName(QStringLiteral("periodChip_") + QString(periodLabel).remove(QLatin1Char(' ')));
    chip->setCheckable(true);
    // The untranslated label, which refreshChips() compares with the filter. The visible text
    // can't serve for that, as it depends on the language.
    chip->setProperty("period", periodLabel);
    chip->setProperty("isCustom", isCustom);
    chip->setCursor(Qt::PointingHandCursor);
    connect(chip, &QPushButton::clicked, this, [this, periodLabel] {
        // A press never unticks the chip by itself: the chosen period decides.
        refreshChips();
        choosePeriod(periodLabel);
    });
    m_chips.append(chip);
    return chip;
}

// With English texts, a custom range from 3 to 9 March reads "Overview for 03 Mar - 09 Mar"; the
// year is left out. A custom filter without a range falls through to the last line and gets the
// plain word for custom.
QString DashboardTab::_getFilterDescription() const
{
    const DashboardFilter& filter = m_container.read(dashboardFilterProvider);
    if (filter.periodLabel() == DashboardFilter::custom && filter.customRange())
        return dashText("dash_overview_for") + dsEnglish().toString(filter.customRange()->first, QStringLiteral("dd MMM"))
               + QStringLiteral(" - ") + dsEnglish().toString(filter.customRange()->second, QStringLiteral("dd MMM"));
    return dashText("dash_overview_for") + dashText(dashPeriodKey(filter.periodLabel()));
}

// The ticks are derived from the filter alone, never from the press, so calling this at any time
// brings the row back in line with the period in force.
void DashboardTab::refreshChips()
{
    const QString current = m_container.read(dashboardFilterProvider).periodLabel();
    for (QPushButton* chip : m_chips) {
        const bool selected = chip->property("period").toString() == current;
        chip->setChecked(selected);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #2BB390; color: white; border: 1px solid #2BB390;"
                                                      " border-radius: 16px; padding: 6px 16px; }")
                                     : QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #D1D5DB;"
                                                      " border-radius: 16px; padding: 6px 16px; }"));
    }
    m_description->setText(_getFilterDescription());
}

// The label is taken by value because a reference could dangle once the coroutine suspends.
// Pressing the period already in force does nothing, and while the picker is open every chip press
// is ignored, presets included.
QCoro::Task<> DashboardTab::choosePeriod(QString periodLabel)
{
    if (m_container.read(dashboardFilterProvider).periodLabel() == periodLabel || m_picking)
        co_return;
    // A new period shows the progress indicator, not the old period's figures.
    m_refreshing = false;
    // Presets finish here without suspending; the chips and the description are updated by the
    // filter listener.
    if (periodLabel != DashboardFilter::custom) {
        setState(m_container, dashboardFilterProvider, DashboardFilter(periodLabel));
        co_return;
    }
    // Taken before the wait for the same reason as in openPayout(): the tab may be destroyed while
    // the picker is open.
    const std::shared_ptr<bool> alive = m_alive;
    m_picking = true;
    DateRangePickerOptions options;
    options.title = dashText("dash_range_title");
    options.fromLabel = dashText("dash_range_from");
    options.toLabel = dashText("dash_range_to");
    options.confirmText = QStringLiteral("OK");
    options.cancelText = dashText("dash_range_cancel");
    options.firstDate = QDate(2024, 1, 1);
    // Adding 86,400 seconds allows dates up to tomorrow: at 15:00 on 4 May the last date offered
    // is 5 May.
    options.lastDate = appClock().now().addSecs(86400).date();
    auto asking = showDateRangePicker(this, options);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(asking);
    // Must come before the lines below, which write to members.
    if (!*alive)
        co_return;
    // Reset on cancel too; otherwise choosePeriod() would turn away every later press.
    m_picking = false;
    // Cleared a second time because a reload may have started while the picker was open, and its
    // flag would keep the old period's figures on screen during the new load.
    m_refreshing = false;
    if (range && *m_container.aliveFlag())
        setState(m_container, dashboardFilterProvider, DashboardFilter(DashboardFilter::custom, *range));
    // After a cancel the filter is unchanged and its listener has no reason to run, so the chips
    // are brought in line here.
    refreshChips();
}

// The flag is set before the invalidation because that may lead straight to render(), which has to
// know already that the current figures can stay.
void DashboardTab::refresh()
{
    m_refreshing = true;
    m_container.invalidate(dashboardStatsProvider);
}

void DashboardTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show does not reload, since the constructor has already invalidated the figures.
    // Only a return after a real hide does.
    if (m_left) {
        m_left = false;
        refresh();
    }
}

void DashboardTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // When the window is minimised, Qt sends a hide event while isVisible() stays true. Such a
    // hide is not counted as leaving, so restoring the window does not reload the figures.
    if (!isVisible())
        m_left = true;
}

// Serves as the single place that picks the page: loading first, then error, then content. An
// error leaves m_content alive behind the error page until a later success replaces it.
void DashboardTab::render()
{
    const AsyncValue<QJsonObject>& stats = m_container.read(dashboardStatsProvider);
    if (stats.isLoading()) {
        // A refresh keeps the shown figures until the new ones arrive.
        if (!(m_refreshing && m_content))
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    // Loading is over, whether it worked or not. A later load that did not come from refresh()
    // will show the progress page again.
    m_refreshing = false;
    if (stats.hasError()) {
        m_errorLabel->setText(dashText("dash_load_failed") + stats.error());
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // The old tree is hidden now so that it takes no space in m_contentLayout, and deleted once
    // control returns to the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = _buildContent(stats.value());
    m_contentLayout->addWidget(m_content);
    m_stack->setCurrentWidget(m_contentHolder);
}

// Every field is read with a fallback, so a missing or wrongly typed value gives a zero, a default
// word or an empty list rather than a failure. The widgets made by the helpers start under
// m_contentHolder, but adding them to this layout moves them under content, so deleting content
// removes them too.
QWidget* DashboardTab::_buildContent(const QJsonObject& stats)
{
    auto* content = new QWidget(m_contentHolder);
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* badges = new QHBoxLayout();
    badges->addStretch(1);
    // Only a JSON true shows the badge; a missing field, the number 1 or the text "true" does not.
    if (stats.value(QStringLiteral("is_offline")) == QJsonValue(true)) {
        QLabel* offline = dashBadge(QStringLiteral("offlineBadge"), dashText("dash_offline"), 0xFFF97316, content);
        badges->addWidget(offline);
    }
    const QJsonValue role = stats.value(QStringLiteral("role"));
    badges->addWidget(dashBadge(QStringLiteral("roleBadge"), (role.isString() ? role.toString() : QStringLiteral("User")).toUpper(),
                            0xFF3B82F6, content));
    layout->addLayout(badges);

    layout->addWidget(_buildBalanceCard());

    auto* metrics = new QHBoxLayout();
    metrics->setSpacing(16);
    metrics->addWidget(_buildMetricCard(QStringLiteral("totalSalesCard"), dashText("dash_total_sales"),
                                        CurrencyFormatter::format(stats.value(QStringLiteral("total_sales")).toDouble(0)),
                                        int(AppIcon::Money), 0xFF22C55E));
    // The count is read as a double and cut to a whole number, so 12.9 would show as 12 and a
    // missing count as 0.
    metrics->addWidget(_buildMetricCard(QStringLiteral("transactionCountCard"), dashText("dash_transactions"),
                                        QString::number(qint64(stats.value(QStringLiteral("transaction_count")).toDouble(0))),
                                        int(AppIcon::History), 0xFFF97316));
    layout->addLayout(metrics);

    // Anything but an array becomes an empty one, so the chart is added in every case.
    const QJsonValue chart = stats.value(QStringLiteral("chart_data"));
    layout->addWidget(new SalesChart(chart.isArray() ? chart.toArray() : QJsonArray(), dashText("dash_sales_trend"), content));

    auto* recentTitle = new QLabel(dashText("dash_recent"), content);
    recentTitle->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(recentTitle);
    const QJsonArray recent = stats.value(QStringLiteral("recent_orders")).toArray();
    // A missing or wrongly typed list also reads as empty and shows this message; the loop below
    // then adds nothing.
    if (recent.isEmpty()) {
        auto* none = new QLabel(dashText("dash_no_transactions"), content);
        none->setObjectName(QStringLiteral("noTransactions"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        layout->addWidget(none);
    }
    for (const QJsonValue& order : recent)
        layout->addWidget(_buildOrderTile(order.toObject()));
    return content;
}

// Icon and colour arrive as plain numbers and are cast back here. The value label's name is built
// from the card's, so totalSalesCard contains totalSalesCardValue. QColor::fromRgb ignores the
// alpha byte, so the icon is drawn opaque.
QWidget* DashboardTab::_buildMetricCard(const QString& objectName, const QString& caption, const QString& value, int icon,
                                        unsigned color)
{
    QFrame* card = dashWhiteCard(m_contentHolder, objectName);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(appIcon(AppIcon(icon), QColor::fromRgb(color), 28).pixmap(28, 28));
    layout->addWidget(iconLabel);
    auto* captionLabel = new QLabel(caption, card);
    captionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(captionLabel);
    auto* valueLabel = new QLabel(value, card);
    valueLabel->setObjectName(objectName + QStringLiteral("Value"));
    valueLabel->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    valueLabel->setAccessibleName(caption);
    layout->addWidget(valueLabel);
    return card;
}

// A new card is made for each render, and the previous one is deleted along with the old content.
// Its listening flag and alive flag therefore start afresh every time.
QWidget* DashboardTab::_buildBalanceCard()
{
    return new XenditBalanceCard(m_container, m_contentHolder);
}

QWidget* DashboardTab::_buildOrderTile(const QJsonObject& order)
{
    QFrame* tile = dashWhiteCard(m_contentHolder, QStringLiteral("recentOrderTile"));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* left = new QVBoxLayout();
    // An id that is missing or not a number reads as 0 and shows as order number 0.
    auto* number = new QLabel(dashText("dash_order_no") + QString::number(order.value(QStringLiteral("id")).toInteger()), tile);
    number->setObjectName(QStringLiteral("orderNumber"));
    number->setStyleSheet(QStringLiteral("font-weight: 700;"));
    left->addWidget(number);
    const QJsonValue createdText = order.value(QStringLiteral("created_at"));
    QDateTime created = readIsoDateTime(createdText).value_or(QDateTime());
    // Times are shown in the machine's zone: 08:30 UTC reads 15:30 at UTC+7. When the timestamp
    // can't be read, the current time is used.
    created = created.isValid() ? created.toLocalTime() : appClock().now();
    // A null or missing branch turns into an empty object, whose name is undefined, so the lookup
    // ends in the unknown-branch text below.
    const QJsonValue branchName = order.value(QStringLiteral("branch")).toObject().value(QStringLiteral("name"));
    // A long branch name is cut to the tile, not widening the page past the window.
    auto* sub = new ElidedLabel(tile);
    sub->setFullText((branchName.isString() ? branchName.toString() : dashText("dash_unknown_branch")) + QStringLiteral(" • ")
                     + created.toString(QStringLiteral("HH:mm")));
    sub->setObjectName(QStringLiteral("orderSubtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    left->addWidget(sub);
    // The stretch gives spare width to the left column, while the amount and status on the right
    // stay at their natural width.
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout();
    auto* amount = new QLabel(CurrencyFormatter::format(order.value(QStringLiteral("total_amount")).toDouble(0)), tile);
    amount->setObjectName(QStringLiteral("orderAmount"));
    amount->setAlignment(Qt::AlignRight);
    amount->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppTheme::colorName(AppColors::primary)));
    right->addWidget(amount);
    const QJsonValue status = order.value(QStringLiteral("status"));
    // The status is shown as received, in capitals: "paid" becomes "PAID". The pill's colours are
    // the same for every status.
    auto* pill = new QLabel((status.isString() ? status.toString() : QStringLiteral("unknown")).toUpper(), tile);
    pill->setObjectName(QStringLiteral("orderStatus"));
    pill->setStyleSheet(QStringLiteral("QLabel { background: #DCFCE7; color: #166534; border-radius: 8px; padding: 1px 8px;"
                                       " font-size: 10px; }"));
    right->addWidget(pill, 0, Qt::AlignRight);
    layout->addLayout(right);
    return tile;
}
