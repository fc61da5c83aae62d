/*
 * Draws the summary of the books and supplies the labels, cards, stacked list pages, snack bars
 * and short number format used for accounting pages. The dashboard follows trialBalanceProvider:
 * its constructor builds the busy and error pages, then rebuild picks a page from the provider's
 * state, at once and again on each notification. When a value is there, rebuild replaces the whole
 * summary page with a new one from buildSummary, so its figures are not updated in place. The
 * retry button only invalidates the provider, and the outcome comes back through the same
 * listener.
 */
#include "features/accounting/presentation/accounting_summary_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/utils/currency_formatter.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/chart_of_accounts_tab.h"
#include "features/accounting/presentation/journal_entries_tab.h"


namespace {

// The alpha byte is written out because these colours also pass through QColor::fromRgba, which
// reads it; without 0xFF they would be transparent.
constexpr QRgb kSumGreen = 0xFF10B981;
constexpr QRgb kSumRed = 0xFFEF4444;
constexpr QRgb kSumBlue = 0xFF3B82F6;
constexpr QRgb kSumOrange = 0xFFF59E0B;
constexpr QRgb kSumPurple = 0xFF8B5CF6;
constexpr QRgb kSumGrey = 0xFFE5E7EB;

} // namespace

namespace accounting_ui {

QString colorName(QRgb rgb)
{
    return AppTheme::colorName(rgb);
}

namespace {

QString textStyle(int px, int weight, QRgb color)
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent; border: none;")
        .arg(px)
        .arg(weight)
        .arg(colorName(color));
}

} // namespace

QLabel* text(const QString& value, int px, int weight, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    // Without this, QLabel guesses the format, and a value that looks like HTML would be rendered
    // as markup instead of being shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(textStyle(px, weight, color));
    return label;
}

ElidedLabel* elidedText(const QString& value, int px, int weight, QRgb color, QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setStyleSheet(textStyle(px, weight, color));
    label->setFullText(value);
    return label;
}

// The object name doubles as the style sheet selector, so it must be a valid identifier there. The
// selector keeps fill and border on the card itself: a plain QFrame rule would also match the
// labels inside, since QLabel derives from QFrame. HexArgb keeps the alpha of the background, so a
// translucent card is possible.
QFrame* card(QWidget* parent, const QString& objectName, QRgb background)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(objectName, QColor::fromRgba(background).name(QColor::HexArgb),
                                  colorName(AppColors::border)));
    return frame;
}

QWidget* messagePage(QWidget* parent, const QString& objectName, const QString& title, const QString& line,
                     QLabel** titleLabel, QLabel** lineLabel)
{
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    QLabel* t = text(title, 16, 700, AppColors::textPrimary, page);
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    t->setObjectName(QStringLiteral("messageTitle"));
    column->addWidget(t);
    QLabel* l = text(line, 13, 400, AppColors::textSecondary, page);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setObjectName(QStringLiteral("messageLine"));
    // An empty line is hidden so that it takes no room under the title. A caller that fills it
    // later through lineLabel must also make it visible.
    l->setVisible(!line.isEmpty());
    column->addWidget(l);
    column->addStretch();
    if (titleLabel)
        *titleLabel = t;
    if (lineLabel)
        *lineLabel = l;
    return page;
}

// The pages have fixed places that callers select by number: 0 busy, 1 error, 2 empty, 3 the
// scrolled list. The order of the addWidget calls sets these numbers, so a new page belongs at the
// end. The result holds the stack, the error label, the widget that should parent the rows, and
// the layout that takes them.
std::tuple<QStackedWidget*, QLabel*, QWidget*, QVBoxLayout*> listStack(QWidget* parent, const QString& busyName, const QString& errorName, const QString& emptyName,
                    const QString& emptyTitle, const QString& emptyLine)
{
    auto* stack = new QStackedWidget(parent);
    stack->addWidget(makeBusyPage(busyName));
    QLabel* error = text(QString(), 14, 500, AppColors::error, stack);
    error->setObjectName(errorName);
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    stack->addWidget(error);
    stack->addWidget(messagePage(stack, emptyName, emptyTitle, emptyLine));
    auto* scroll = new QScrollArea(stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget(scroll);
    auto* hostColumn = new QVBoxLayout(listHost);
    hostColumn->setContentsMargins(0, 0, 0, 80);
    auto* listLayout = new QVBoxLayout;
    listLayout->setSpacing(8);
    // Rows get a layout of their own, apart from the stretch after it, so a caller can empty and
    // refill the list without losing the stretch that keeps short lists at the top.
    hostColumn->addLayout(listLayout);
    hostColumn->addStretch();
    scroll->setWidget(listHost);
    stack->addWidget(scroll);
    return {stack, error, listHost, listLayout};
}

// The text is set before the page is switched, so the page does not come up with the message of an
// earlier failure.
void showFailurePage(QLabel* label, QStackedWidget* stack, int page, const QString& text)
{
    label->setText(text);
    stack->setCurrentIndex(page);
}

// Does nothing when no messenger is found for the widget. An error outranks success in choosing
// the kind, and with neither flag the message is plain information.
void showSnack(QWidget* where, const QString& text, bool error, bool success)
{
    auto* messenger = ScaffoldMessenger::of(where);
    if (!messenger)
        return;
    SnackBarOptions options;
    options.text = text;
    options.kind = error ? SnackBarKind::Error : (success ? SnackBarKind::Success : SnackBarKind::Info);
    if (success)
        options.background = QColor::fromRgba(kSumGreen);
    messenger->showSnackBar(options);
}

} // namespace accounting_ui

// Shortens an amount to a scaled number and a unit: 1250000 is divided by 1e6 to 1.25 and becomes
// "1,25 jt", while 15000000 gives "15.0" and then "15 jt". The unit is chosen from the magnitude,
// but the signed value is what gets divided, so a minus sign survives.
QString compactIdNumber(double value)
{
    const double magnitude = CurrencyFormatter::shownMagnitude(value);
    struct Unit {
        double size;
        const char* name;
    };
    // Ordered from largest to smallest because the first unit that fits wins. Here "M" is 1e9, not
    // a million.
    static const Unit units[] = {{1e12, "T"}, {1e9, "M"}, {1e6, "jt"}, {1e3, "rb"}};
    for (const Unit& unit : units) {
        if (magnitude >= unit.size) {
            const double scaled = value / unit.size;
            // Three significant digits, decimal comma, trailing zeros dropped.
            const int decimals = std::fabs(scaled) >= 100 ? 0 : (std::fabs(scaled) >= 10 ? 1 : 2);
            QString number = QString::number(scaled, 'f', decimals);
            // Zeros are cut only behind a decimal point; without this test 250000, formatted as
            // "250" with no decimals, would shrink to "25".
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            number.replace(QLatin1Char('.'), QLatin1Char(','));
            // The no-break space keeps number and unit together when a label wraps.
            return number + QChar(0x00A0) + QString::fromLatin1(unit.name);
        }
    }
    // Amounts below a thousand are rounded to a whole number and carry no unit.
    return QString::number(std::llround(value));
}

AccountingDashboard::AccountingDashboard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AccountingDashboard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(makeBusyPage(QStringLiteral("Ringkasan")));

    auto* error = new QWidget(m_stack);
    error->setObjectName(QStringLiteral("dashboardError"));
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch();
    auto* errorIcon = new QLabel(error);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor::fromRgba(kSumRed), 56));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    QLabel* errorTitle = accounting_ui::text(QStringLiteral("Gagal memuat dashboard"), 16, 700, AppColors::textPrimary, error);
    errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle);
    m_errorText = accounting_ui::text(QString(), 13, 400, AppColors::textSecondary, error);
    m_errorText->setObjectName(QStringLiteral("dashboardErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    auto* retry = new QPushButton(QStringLiteral("Coba Lagi"), error);
    retry->setObjectName(QStringLiteral("retryButton"));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    // Nothing is redrawn here; the listener registered below runs rebuild when the provider
    // changes.
    connect(retry, &QPushButton::clicked, this, [this] { m_container.invalidate(trialBalanceProvider); });
    m_stack->addWidget(error);
    layout->addWidget(m_stack);

    m_container.listen(trialBalanceProvider, this, [this] { rebuild(); });
    // Draws the state the provider is in now; the listener takes care of later changes.
    rebuild();
}

void AccountingDashboard::rebuild()
{
    const AsyncValue<QList<accounting::TrialBalanceRow>>& value = m_container.read(trialBalanceProvider);
    // A reload keeps what is shown until its answer comes.
    if (value.isLoading()) {
        // Only before the first outcome is the busy page chosen. Later loads return with the page
        // untouched, and m_view still names what is on screen.
        if (!m_shown)
            m_stack->setCurrentIndex(0);
        return;
    }
    // Set before the failure check, so an error page counts as shown too and stays up during a
    // retry instead of giving way to the busy page.
    m_shown = true;
    if (accounting_ui::showFailure(value, QString(), m_errorText, m_stack, 1)) {
        m_view = View::Error;
        return;
    }
    m_view = View::Summary;
    // removeWidget only takes the page out of the stack and does not delete it. deleteLater waits
    // for the event loop, so an old page is not destroyed while one of its own buttons may still
    // be handling a click. After a failure the old summary stays in the stack, out of sight, until
    // the next value replaces it here.
    if (m_summary) {
        m_stack->removeWidget(m_summary);
        m_summary->deleteLater();
    }
    m_summary = buildSummary();
    m_stack->addWidget(m_summary);
    m_stack->setCurrentWidget(m_summary);
}

// Needs the provider to hold a value, so rebuild calls it only after the loading and failure cases
// have returned. The page comes back without a parent, and the caller's stack takes ownership when
// it is added.
QWidget* AccountingDashboard::buildSummary()
{
    const accounting::SummaryMetrics m = accounting::calculateMetrics(m_container.read(trialBalanceProvider).value());
    const accounting::Money net = m.netIncome();
    // A net income of exactly zero counts as profit.
    const bool profit = net >= accounting::Money();

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("dashboardSummary"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(14);

    // Header.
    auto* header = new QFrame(body);
    header->setObjectName(QStringLiteral("netIncomeHeader"));
    header->setMinimumHeight(160);
    header->setStyleSheet(QStringLiteral("QFrame#netIncomeHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                         "stop:0 %1, stop:1 %2); }")
                              .arg(accounting_ui::colorName(AppColors::primary), accounting_ui::colorName(AppColors::primaryDark)));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 20, 24, 20);
    headerColumn->addStretch();
    headerColumn->addWidget(accounting_ui::text(QStringLiteral("Laba Bersih"), 14, 500, 0xFFECFDF5, header));
    QLabel* netLabel = accounting_ui::text(accounting::formatMoney(net), 30, 800, 0xFFFFFFFF, header);
    netLabel->setObjectName(QStringLiteral("netIncome"));
    headerColumn->addWidget(netLabel);
    auto* pill = new QLabel(header);
    pill->setObjectName(QStringLiteral("profitPill"));
    pill->setText((profit ? QStringLiteral("\u2197 ") : QStringLiteral("\u2198 ")) + (profit ? QStringLiteral("Untung") : QStringLiteral("Rugi")));
    // Keeps the bare word, without the arrow that the visible text has in front.
    pill->setProperty("word", profit ? QStringLiteral("Untung") : QStringLiteral("Rugi"));
    pill->setStyleSheet(QStringLiteral("background: white; color: %1; border-radius: 10px; padding: 3px 10px; "
                                       "font-weight: 700;")
                            .arg(accounting_ui::colorName(profit ? kSumGreen : kSumRed)));
    // The alignment leaves the pill at its natural width; without it the white background would
    // stretch across the header.
    headerColumn->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(header);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(12);
    inner->addWidget(accounting_ui::text(QStringLiteral("Ringkasan"), 17, 700, AppColors::textPrimary, body));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    struct Figure {
        const char* label;
        accounting::Money value;
        QRgb color;
    };
    const Figure figures[] = {{"Aset", m.assets, kSumBlue},
                              {"Kewajiban", m.liabilities, kSumOrange},
                              {"Ekuitas", m.equity, kSumPurple},
                              {"Pendapatan", m.revenue, kSumGreen}};
    for (int i = 0; i < 4; ++i) {
        QFrame* card = accounting_ui::card(body, QStringLiteral("figureCard"));
        card->setMinimumHeight(90);
        auto* cardColumn = new QVBoxLayout(card);
        auto* top = new QHBoxLayout;
        top->addWidget(accounting_ui::text(QString::fromUtf8(figures[i].label), 13, 600, figures[i].color, card), 1);
        top->addWidget(accounting_ui::text(QStringLiteral("\u2192"), 13, 400, AppColors::hint, card));
        cardColumn->addLayout(top);
        // The short form fits the narrow card; net income, revenue and expenses are also written
        // in full elsewhere on the page.
        QLabel* value = accounting_ui::text(compactIdNumber(figures[i].value.toDouble()), 22, 800, AppColors::textPrimary, card);
        value->setObjectName(QStringLiteral("figureValue"));
        cardColumn->addWidget(value);
        // Fills the grid row by row: index 2, the equity card, goes to row 1, column 0.
        grid->addWidget(card, i / 2, i % 2);
    }
    inner->addLayout(grid);

    // Performance.
    inner->addWidget(accounting_ui::text(QStringLiteral("Performa"), 17, 700, AppColors::textPrimary, body));
    QFrame* perf = accounting_ui::card(body, QStringLiteral("performanceCard"));
    auto* perfColumn = new QVBoxLayout(perf);
    perfColumn->setContentsMargins(16, 14, 16, 14);
    auto* figuresRow = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(accounting_ui::text(QStringLiteral("Pendapatan"), 12, 500, AppColors::textSecondary, perf));
    QLabel* revenue = accounting_ui::text(accounting::formatMoney(m.revenue), 16, 700, kSumGreen, perf);
    revenue->setObjectName(QStringLiteral("revenueAmount"));
    left->addWidget(revenue);
    auto* right = new QVBoxLayout;
    QLabel* expensesCaption = accounting_ui::text(QStringLiteral("Pengeluaran"), 12, 500, AppColors::textSecondary, perf);
    expensesCaption->setAlignment(Qt::AlignRight);
    right->addWidget(expensesCaption);
    QLabel* expenses = accounting_ui::text(accounting::formatMoney(m.expenses), 16, 700, kSumRed, perf);
    expenses->setObjectName(QStringLiteral("expenseAmount"));
    expenses->setAlignment(Qt::AlignRight);
    right->addWidget(expenses);
    figuresRow->addLayout(left, 1);
    figuresRow->addLayout(right, 1);
    perfColumn->addLayout(figuresRow);

    const auto [revenueWeight, expenseWeight] = m.barWeights();
    // With nothing to compare, the bar gets a single grey part, so it does not vanish from the
    // card.
    const bool allGrey = (m.revenue + m.expenses).isZero() || (revenueWeight == 0 && expenseWeight == 0);
    m_weights[0] = revenueWeight;
    m_weights[1] = expenseWeight;
    m_weights[2] = allGrey ? 1 : 0;
    auto* bar = new QWidget(perf);
    bar->setObjectName(QStringLiteral("performanceBar"));
    bar->setFixedHeight(12);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    // Weights act as layout stretch factors, so 3 and 1 give the first part about three quarters
    // of the width. A part without weight is left out altogether, because a widget with zero
    // stretch could still claim some space.
    auto addPart = [bar, barRow](int weight, QRgb color) {
        if (weight <= 0)
            return;
        auto* part = new QFrame(bar);
        part->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(accounting_ui::colorName(color)));
        barRow->addWidget(part, weight);
    };
    addPart(revenueWeight, kSumGreen);
    addPart(expenseWeight, kSumRed);
    addPart(m_weights[2], kSumGrey);
    perfColumn->addWidget(bar);
    QLabel* caption = accounting_ui::text(QStringLiteral("Analisis Margin Keuntungan"), 11, 400, AppColors::hint, perf);
    caption->setAlignment(Qt::AlignRight);
    perfColumn->addWidget(caption);
    inner->addWidget(perf);

    // Quick actions.
    inner->addWidget(accounting_ui::text(QStringLiteral("Aksi Cepat"), 17, 700, AppColors::textPrimary, body));
    auto* actions = new QHBoxLayout;
    auto* newJournal = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 18), QStringLiteral("Jurnal Baru"), body);
    newJournal->setObjectName(QStringLiteral("newJournalButton"));
    auto* newAccount = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(AppColors::primary), 18),
                                       QStringLiteral("Akun Baru"), body);
    newAccount->setObjectName(QStringLiteral("newAccountButton"));
    AppTheme::markSecondaryButton(newAccount);
    actions->addWidget(newJournal, 1);
    actions->addWidget(newAccount, 1);
    inner->addLayout(actions);
    // The dashboard, not the page, is the context and the captured object, so the handler does not
    // depend on the page being replaced later. Without a navigator above the dashboard the click
    // does nothing.
    connect(newJournal, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            nav->push(new AddJournalEntryScreen(m_container));
    });
    connect(newAccount, &QPushButton::clicked, this, [this] { showDialog(new AddAccountDialog(m_container, this)); });
    column->addLayout(inner);
    column->addStretch();
    // Set last, since QScrollArea expects the widget to have its layout already. From here on the
    // scroll area owns the body.
    scroll->setWidget(body);
    return scroll;
}
