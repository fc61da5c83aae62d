/*
 * Draws the trial balance, the profit and loss statement and the balance sheet from one provider,
 * trialBalanceProvider. StatementPage owns what they share: the stack with its busy and failure
 * pages, the bar above it and rebuild(), which runs whenever the provider reports a change. Each
 * subclass supplies buildContent(), which passes the rows to an accounting:: function for the sums
 * and only lays out the result. A subclass constructor ends with start(), which attaches the
 * listener and draws for the first time. Labels carry object names, through which labelText() and
 * labelTexts() read the figures back.
 */
#include "features/accounting/presentation/financial_statements.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <tuple>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/elided_label.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_screen.h"
#include "features/accounting/presentation/accounting_summary_tab.h"


namespace {

// The same hues the chart of accounts gives the types: green revenue, red expenses, blue assets,
// orange liabilities, purple equity. Green and red also mark balanced or not, and gain or loss.
constexpr QRgb kFsGreen = 0xFF10B981;
constexpr QRgb kFsRed = 0xFFEF4444;
constexpr QRgb kFsBlue = 0xFF3B82F6;
constexpr QRgb kFsOrange = 0xFFF59E0B;
constexpr QRgb kFsPurple = 0xFF8B5CF6;

// A default Money serves as zero here. A line with an amount on the debit side alone thus shows
// "-" under credit; a negative amount would show the dash too.
QString fsSideAmount(accounting::Money m)
{
    return m > accounting::Money() ? accounting::formatMoney(m) : QStringLiteral("-");
}

// Hands the label back so that it can be named inside an addWidget() call. The name is what
// labelText() and labelTexts() search for.
QLabel* fsNamed(QLabel* label, const QString& name)
{
    label->setObjectName(name);
    return label;
}

// A coloured card with a caption and a figure.
QFrame* fsTotalCard(QWidget* parent, const QString& caption, accounting::Money amount, QRgb color, const QString& name)
{
    QColor tint = QColor::fromRgba(color);
    tint.setAlpha(28);
    // rgba() passes the alpha of 28, about 11 per cent, on to card(); rgb() would give an opaque
    // colour and hide the text, which has the same hue.
    QFrame* card = accounting_ui::card(parent, QStringLiteral("totalCard"), tint.rgba());
    auto* row = new QHBoxLayout(card);
    row->addWidget(accounting_ui::text(caption, 14, 700, color, card), 1);
    row->addWidget(fsNamed(accounting_ui::text(accounting::formatMoney(amount), 17, 800, color, card), name));
    return card;
}

// One row: the code in a badge tinted with the section's colour, the name, the signed balance.
QWidget* fsRowLine(QWidget* parent, const accounting::TrialBalanceRow& row, QRgb color)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("statementRow"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(8, 4, 8, 4);
    QColor tint = QColor::fromRgba(color);
    tint.setAlpha(30);
    auto* code = new QLabel(accounting::rowCode(row), line);
    code->setObjectName(QStringLiteral("rowCode"));
    code->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 2px 6px; "
                                       "font-family: monospace; font-size: 11px;")
                            .arg(tint.name(QColor::HexArgb), QColor::fromRgba(color).name()));
    layout->addWidget(code);
    ElidedLabel* name = accounting_ui::elidedText(accounting::rowName(row), 14, 500, AppColors::textPrimary, line);
    name->setObjectName(QStringLiteral("rowName"));
    layout->addWidget(name, 1);
    // BalanceSheetScreen looks this label up by its object name to replace the figure, so the two
    // names must stay the same.
    layout->addWidget(fsNamed(accounting_ui::text(accounting::formatMoney(accounting::rowBalance(row)), 14, 700, AppColors::textPrimary, line),
                              QStringLiteral("rowBalance")));
    return line;
}

// A name as it stands, not as far as it fits.
QString fsWholeText(const QLabel* label)
{
    // Null for a plain QLabel, whose text() is already whole.
    auto* elided = qobject_cast<const ElidedLabel*>(label);
    return elided ? elided->fullText() : label->text();
}

QLabel* fsSection(QWidget* parent, const QString& title, QRgb color)
{
    return accounting_ui::text(title, 15, 800, color, parent);
}

} // namespace

StatementPage::StatementPage(ProviderContainer& container, const QString& title, const QString& errorPrefix,
                             QWidget* parent)
    : QWidget(parent), m_container(container), m_errorPrefix(errorPrefix)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Busy becomes page 0 and failure page 1, the numbers rebuild() uses. The content is added
    // after them later, so this order has to stay.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(makeBusyPage(title));
    m_error = accounting_ui::text(QString(), 14, 500, AppColors::error, m_stack);
    m_error->setObjectName(QStringLiteral("statementError"));
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 24, 16, 0);
    m_stack->addWidget(m_error);
    // The bar sits above the stack, not on one of its pages, so the reload button stays in view
    // during loading and after a failure.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 4, 8, 0);
    bar->addStretch(1);
    bar->addWidget(new BooksReadLabel(container, accounting::BooksSource::TrialBalance, this));
    bar->addWidget(booksReloadButton(container, this));
    keepBooksFresh(this, container);
    layout->addLayout(bar);
    layout->addWidget(m_stack);
}

// To be called from the subclass constructor, not from the one above: rebuild() may call
// buildContent(), and while the base is being constructed the subclass's version is not yet in
// place. The direct rebuild() covers data that is already loaded, for which no change need be
// reported.
void StatementPage::start()
{
    m_container.listen(trialBalanceProvider, this, [this] { rebuild(); });
    rebuild();
}

// Shows one of three states. Unlike the chart of accounts, a reload goes back to the busy page
// each time, even when a statement was on screen.
void StatementPage::rebuild()
{
    const AsyncValue<QList<accounting::TrialBalanceRow>>& value = m_container.read(trialBalanceProvider);
    if (value.isLoading()) {
        m_view = View::Loading;
        m_stack->setCurrentIndex(0);
        return;
    }
    if (accounting_ui::showFailure(value, m_errorPrefix, m_error, m_stack, 1)) {
        m_view = View::Error;
        return;
    }
    // removeWidget() takes the page out of the stack but does not delete it, hence deleteLater().
    // Without this step each reload would leave one more old statement in the stack.
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
    }
    auto* scroll = new QScrollArea();
    // Lets the content follow the width of the view. Otherwise it would keep its own size, and the
    // columns would not spread with the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The buildContent() methods read value() without a check of their own, so this call has to
    // stay behind the loading and failure tests.
    QWidget* content = buildContent();
    content->setParent(scroll);
    scroll->setWidget(content);
    m_content = scroll;
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
    m_view = View::Content;
}

// The label still holds the last failure's text after a later success, so the view decides.
QString StatementPage::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Finds the first label of that name in the current content and gives its uncut text, or an empty
// string if there is no content or no such label. Content stays in place during a reload or
// failure, so the answer may then come from the statement last built.
QString StatementPage::labelText(const char* name) const
{
    if (!m_content)
        return {};
    auto* label = m_content->findChild<QLabel*>(QLatin1String(name));
    return label ? fsWholeText(label) : QString();
}

// For names that occur once per row, such as "lineDebit"; the list is empty until content has been
// built.
QStringList StatementPage::labelTexts(const char* name) const
{
    QStringList out;
    if (m_content)
        for (QLabel* l : m_content->findChildren<QLabel*>(QLatin1String(name)))
            out << fsWholeText(l);
    return out;
}

// ---- Trial balance

TrialBalanceScreen::TrialBalanceScreen(ProviderContainer& container, QWidget* parent)
    : StatementPage(container, QStringLiteral("Neraca Saldo"), QStringLiteral("Terjadi Kesalahan: "), parent)
{
    setObjectName(QStringLiteral("TrialBalanceScreen"));
    start();
}

QWidget* TrialBalanceScreen::buildContent()
{
    const accounting::TrialBalance tb = accounting::computeTrialBalance(m_container.read(trialBalanceProvider).value());
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    // One flag drives the tint, the icon, the word and the sentence, so the four cannot disagree.
    const bool balanced = tb.isBalanced();
    QColor tint = QColor::fromRgba(balanced ? kFsGreen : kFsRed);
    tint.setAlpha(30);
    QFrame* status = accounting_ui::card(page, QStringLiteral("balanceStatus"), tint.rgba());
    auto* statusRow = new QHBoxLayout(status);
    auto* icon = new QLabel(status);
    icon->setPixmap(appIconPixmap(balanced ? AppIcon::CheckCircle : AppIcon::Warning,
                                  QColor::fromRgba(balanced ? kFsGreen : kFsRed), 32));
    statusRow->addWidget(icon);
    auto* statusText = new QVBoxLayout;
    statusText->addWidget(fsNamed(accounting_ui::text(balanced ? QStringLiteral("Seimbang") : QStringLiteral("Tidak Seimbang"),
                                                      17, 800, balanced ? kFsGreen : kFsRed, status),
                                  QStringLiteral("balanceWord")));
    statusText->addWidget(accounting_ui::text(balanced ? QStringLiteral("Debit dan kredit cocok dengan sempurna.")
                                                       : QStringLiteral("Debit dan kredit tidak cocok."),
                                              13, 400, AppColors::textPrimary, status));
    statusRow->addLayout(statusText, 1);
    column->addWidget(status);

    QFrame* totals = accounting_ui::card(page, QStringLiteral("totalsCard"));
    auto* totalsRow = new QHBoxLayout(totals);
    // The braced list needs both tuples to have one type, so the two must give caption, amount,
    // colour and object name in this same order.
    for (const auto& [caption, amount, color, name] :
         {std::tuple{QStringLiteral("Total Debit"), tb.totalDebit, kFsBlue, QStringLiteral("totalDebit")},
          std::tuple{QStringLiteral("Total Kredit"), tb.totalCredit, kFsRed, QStringLiteral("totalCredit")}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(accounting_ui::text(caption, 12, 600, AppColors::textSecondary, totals));
        box->addWidget(fsNamed(accounting_ui::text(accounting::formatMoney(amount), 17, 800, color, totals), name));
        totalsRow->addLayout(box, 1);
    }
    column->addWidget(totals);

    auto* header = new QHBoxLayout;
    // The stretches 2, 1 and 1 are repeated in the rows below to keep the columns in line: 400
    // pixels to share give about 200, 100 and 100. Change them in both places.
    header->addWidget(accounting_ui::text(QStringLiteral("Akun"), 12, 700, AppColors::textSecondary, page), 2);
    for (const QString& caption : {QStringLiteral("Debit"), QStringLiteral("Kredit")}) {
        QLabel* l = accounting_ui::text(caption, 12, 700, AppColors::textSecondary, page);
        l->setAlignment(Qt::AlignRight);
        header->addWidget(l, 1);
    }
    column->addLayout(header);
    for (const accounting::TrialBalanceLine& line : tb.lines) {
        auto* row = new QWidget(page);
        row->setObjectName(QStringLiteral("trialBalanceLine"));
        auto* rowLayout = new QHBoxLayout(row);
        // No side margins, as the header has none; an indent here would shift the figures away
        // from their captions.
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* names = new QVBoxLayout;
        ElidedLabel* name = accounting_ui::elidedText(line.name, 14, 600, AppColors::textPrimary, row);
        name->setObjectName(QStringLiteral("lineName"));
        names->addWidget(name);
        QLabel* code = accounting_ui::text(line.code, 11, 400, AppColors::textSecondary, row);
        code->setStyleSheet(code->styleSheet() + QStringLiteral("font-family: monospace;"));
        names->addWidget(code);
        rowLayout->addLayout(names, 2);
        QLabel* debit = fsNamed(accounting_ui::text(fsSideAmount(line.debit), 14, 600, AppColors::textPrimary, row),
                                QStringLiteral("lineDebit"));
        QLabel* credit = fsNamed(accounting_ui::text(fsSideAmount(line.credit), 14, 600, AppColors::textPrimary, row),
                                 QStringLiteral("lineCredit"));
        debit->setAlignment(Qt::AlignRight);
        credit->setAlignment(Qt::AlignRight);
        rowLayout->addWidget(debit, 1);
        rowLayout->addWidget(credit, 1);
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // page.
    column->addStretch();
    return page;
}

// ---- Profit and loss

ProfitLossScreen::ProfitLossScreen(ProviderContainer& container, QWidget* parent)
    : StatementPage(container, QStringLiteral("Laba Rugi"), QStringLiteral("Error: "), parent)
{
    setObjectName(QStringLiteral("ProfitLossScreen"));
    start();
}

QWidget* ProfitLossScreen::buildContent()
{
    const accounting::ProfitLoss pl = accounting::computeProfitLoss(m_container.read(trialBalanceProvider).value());
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    // A net profit of exactly zero counts as a gain and gets the green card.
    const bool gain = pl.netProfit() >= accounting::Money();
    const QRgb color = gain ? kFsGreen : kFsRed;
    QFrame* net = accounting_ui::card(page, QStringLiteral("netProfitCard"), color);
    // Keeps the outcome on the card as a property, so it can be read without judging the colour.
    net->setProperty("gain", gain);
    auto* netColumn = new QVBoxLayout(net);
    netColumn->addWidget(accounting_ui::text(QStringLiteral("Laba Bersih"), 14, 600, 0xFFFFFFFF, net));
    netColumn->addWidget(fsNamed(accounting_ui::text(accounting::formatMoney(pl.netProfit()), 28, 800, 0xFFFFFFFF, net),
                                 QStringLiteral("netProfit")));
    QLabel* margin = fsNamed(accounting_ui::text(QStringLiteral("Margin Bersih: ") + pl.marginText() + QStringLiteral("%"),
                                                 12, 700, 0xFFFFFFFF, net),
                             QStringLiteral("netMargin"));
    // Adds the pale pill to the label's present style; setting this alone would lose the white
    // text and its size.
    margin->setStyleSheet(margin->styleSheet() + QStringLiteral("background: rgba(255,255,255,0.2); border-radius: 8px; padding: 2px 8px;"));
    netColumn->addWidget(margin, 0, Qt::AlignLeft);
    column->addWidget(net);

    // Heading and total appear even when there are no rows; the loop then simply adds nothing. The
    // same holds for the expenses below.
    column->addWidget(fsSection(page, QStringLiteral("Pendapatan"), kFsGreen));
    column->addWidget(fsTotalCard(page, QStringLiteral("\u2197 Total Pendapatan"), pl.totalRevenue, kFsGreen,
                                  QStringLiteral("totalRevenue")));
    for (const accounting::TrialBalanceRow& row : pl.revenueRows)
        column->addWidget(fsRowLine(page, row, kFsGreen));
    column->addWidget(fsSection(page, QStringLiteral("Pengeluaran Operasional"), kFsRed));
    column->addWidget(fsTotalCard(page, QStringLiteral("\u2198 Total Pengeluaran"), pl.totalExpenses, kFsRed,
                                  QStringLiteral("totalExpenses")));
    for (const accounting::TrialBalanceRow& row : pl.expenseRows)
        column->addWidget(fsRowLine(page, row, kFsRed));
    column->addStretch();
    return page;
}

// ---- Balance sheet

BalanceSheetScreen::BalanceSheetScreen(ProviderContainer& container, QWidget* parent)
    : StatementPage(container, QStringLiteral("Neraca"), QStringLiteral("Error: "), parent)
{
    setObjectName(QStringLiteral("BalanceSheetScreen"));
    start();
}

QWidget* BalanceSheetScreen::buildContent()
{
    const accounting::BalanceSheet bs = accounting::computeBalanceSheet(m_container.read(trialBalanceProvider).value());
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    // Here each total card stands above its section heading, whereas the profit and loss page puts
    // the heading first.
    column->addWidget(fsTotalCard(page, QStringLiteral("Total Aset"), bs.totalAssets, kFsBlue, QStringLiteral("totalAssets")));
    column->addWidget(fsSection(page, QStringLiteral("Aset"), kFsBlue));
    for (const accounting::TrialBalanceRow& row : bs.assetRows)
        column->addWidget(fsRowLine(page, row, kFsBlue));
    column->addWidget(fsTotalCard(page, QStringLiteral("Total Kewajiban"), bs.totalLiabilities, kFsOrange,
                                  QStringLiteral("totalLiabilities")));
    column->addWidget(fsSection(page, QStringLiteral("Kewajiban"), kFsOrange));
    for (const accounting::TrialBalanceRow& row : bs.liabilityRows)
        column->addWidget(fsRowLine(page, row, kFsOrange));
    column->addWidget(fsTotalCard(page, QStringLiteral("Total Ekuitas"), bs.totalEquity, kFsPurple,
                                  QStringLiteral("totalEquity")));
    column->addWidget(fsSection(page, QStringLiteral("Ekuitas"), kFsPurple));
    for (const accounting::TrialBalanceRow& row : bs.equityRows) {
        // The line is built like the others and then corrected: code "9999" gets
        // bs.currentEarnings as its figure, while a row such as "3100" keeps its own balance.
        // findChild() relies on fsRowLine() having made a label named "rowBalance".
        QWidget* line = fsRowLine(page, row, kFsPurple);
        // The earnings row holds the exact figure; its JSON number is only for the row's shape.
        if (accounting::rowCode(row) == QLatin1String("9999"))
            line->findChild<QLabel*>(QStringLiteral("rowBalance"))->setText(accounting::formatMoney(bs.currentEarnings));
        column->addWidget(line);
    }
    // Closes the page with liabilities and equity as one figure, to be set against "Total Aset" at
    // the top.
    QFrame* closing = accounting_ui::card(page, QStringLiteral("closingBar"), 0xFF1F2937);
    auto* closingRow = new QHBoxLayout(closing);
    closingRow->addWidget(accounting_ui::text(QStringLiteral("Total Kewajiban + Ekuitas"), 14, 700, 0xFFFFFFFF, closing), 1);
    closingRow->addWidget(fsNamed(accounting_ui::text(accounting::formatMoney(bs.liabilitiesAndEquity()), 17, 800, 0xFFFFFFFF, closing),
                                  QStringLiteral("liabilitiesAndEquity")));
    column->addWidget(closing);
    column->addStretch();
    return page;
}
