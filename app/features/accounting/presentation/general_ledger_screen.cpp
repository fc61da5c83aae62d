/*
 * Shows one account's movements as a summary card followed by month headings and item cards. Two
 * providers drive it: the chart of accounts fills the picker through rebuildSelector(), and the
 * journal feeds _buildLedgerContent(), which turns it into a Ledger for the selected account and
 * redraws the host widget. A choice in the picker goes through selectAccount(), which stores the
 * account and redraws. The view state and the current page of the stack are set together, so the
 * page order laid down in the constructor must match the indexes used later.
 */
#include "features/accounting/presentation/accounting_screen.h"
#include "features/accounting/presentation/general_ledger_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <tuple>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/elided_label.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_summary_tab.h"
#include "features/accounting/presentation/journal_entries_tab.h"


namespace {

constexpr QRgb kGlBlue = 0xFF3B82F6;
constexpr QRgb kGlRed = 0xFFEF4444;

// Formats one side of an item. Zero and below come out as "-", so an item with a debit of 50,000
// and no credit reads as an amount beside a dash.
QString glAmount(accounting::Money m)
{
    return m > accounting::Money() ? accounting::formatMoney(m) : QStringLiteral("-");
}

} // namespace

GeneralLedgerScreen::GeneralLedgerScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("GeneralLedgerScreen"));
    setWindowTitle(QStringLiteral("Buku Besar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("ledgerHeader"));
    // The selector names this frame because QLabel is itself a QFrame; without the name, labels
    // inside the header would take the border too.
    header->setStyleSheet(QStringLiteral("QFrame#ledgerHeader { background: white; border-bottom: 1px solid %1; }")
                              .arg(accounting_ui::colorName(AppColors::border)));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 10, 16, 12);
    auto* caption = new QHBoxLayout;
    auto* wallet = new QLabel(header);
    wallet->setPixmap(appIconPixmap(AppIcon::Wallet, QColor::fromRgba(AppColors::primary), 18));
    caption->addWidget(wallet);
    QLabel* captionText = accounting_ui::text(QStringLiteral("Akun Aktif"), 12, 600, AppColors::textSecondary, header);
    caption->addWidget(captionText, 1);
    caption->addWidget(new BooksReadLabel(container, accounting::BooksSource::Journal, header));
    headerColumn->addLayout(caption);
    keepBooksFresh(this, container);
    m_chartLoading = new QProgressBar(header);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    m_chartLoading->setRange(0, 0);
    m_chartLoading->setFixedHeight(4);
    m_chartLoading->setTextVisible(false);
    m_chartLoading->setAccessibleName(QStringLiteral("Memuat akun"));
    headerColumn->addWidget(m_chartLoading);
    m_picker = new AccountPicker(QStringLiteral("Pilih Akun"), header);
    m_picker->setAccessibleName(QStringLiteral("Akun Aktif"));
    captionText->setBuddy(m_picker);
    headerColumn->addWidget(m_picker);
    layout->addWidget(header);
    // The picker already holds the choice when it emits this. selectAccount() calls its select()
    // again, which emits nothing, so no loop arises.
    connect(m_picker, &AccountPicker::accountChosen, this, [this](qint64 id) { selectAccount(id); });

    // _buildLedgerContent() addresses these pages by number: 0 no selection, 1 busy, 2 error, 3 no
    // activity, 4 ledger. A page inserted in between shifts the later numbers.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(accounting_ui::messagePage(m_stack, QStringLiteral("ledgerNoSelection"),
                                                  QStringLiteral("Siap untuk Menjelajah"),
                                                  QStringLiteral("Pilih akun di atas untuk menganalisis\nriwayat transaksi dan performa.")));
    m_stack->addWidget(makeBusyPage(QStringLiteral("Buku Besar")));
    m_error = accounting_ui::text(QString(), 14, 500, AppColors::error, m_stack);
    m_error->setObjectName(QStringLiteral("ledgerError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);
    m_stack->addWidget(accounting_ui::messagePage(m_stack, QStringLiteral("ledgerNoActivity"),
                                                  QStringLiteral("Tidak Ada Aktivitas Akun"),
                                                  QStringLiteral("Belum ada transaksi tercatat\nuntuk akun ini.")));
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_ledgerHost = new QWidget(scroll);
    auto* hostColumn = new QVBoxLayout(m_ledgerHost);
    hostColumn->setContentsMargins(16, 16, 16, 24);
    // Rebuilt content goes into this inner layout, so emptying it leaves the stretch below it
    // alone; that stretch keeps a short ledger at the top of the scroll area.
    m_ledgerLayout = new QVBoxLayout;
    m_ledgerLayout->setSpacing(10);
    hostColumn->addLayout(m_ledgerLayout);
    hostColumn->addStretch();
    scroll->setWidget(m_ledgerHost);
    m_stack->addWidget(scroll);
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableJournals"), this);
    layout->addWidget(m_unreadableLabel);
    layout->addWidget(m_stack, 1);

    // Both load from the start, so the journal is ready by the time an account is picked.
    m_container.listen(coaProvider, this, [this] { rebuildSelector(); });
    m_container.listen(journalsProvider(accounting::JournalsKey{}), this, [this] { _buildLedgerContent(); });
    // Draws the state as it is now rather than waiting for the next change.
    rebuildSelector();
    _buildLedgerContent();
}

// The bar and the picker are switched independently, so a chart that has a value while loading
// again shows both. The accounts go in before the selection, because select() looks the id up in
// the list the picker holds.
void GeneralLedgerScreen::rebuildSelector()
{
    const AsyncValue<RecordList<accounting::Account>>& chart = m_container.read(coaProvider);
    m_chartLoading->setVisible(chart.isLoading());
    m_picker->setVisible(chart.hasValue());
    if (chart.hasValue()) {
        m_picker->setAccounts(chart.value());
        if (m_selected)
            m_picker->select(m_selected->id);
    }
}

// Stores the account with this id and redraws. Without a chart value there is no list to look the
// id up in, so the call leaves the screen as it was.
void GeneralLedgerScreen::selectAccount(qint64 accountId)
{
    const AsyncValue<RecordList<accounting::Account>>& chart = m_container.read(coaProvider);
    if (!chart.hasValue())
        return;
    for (const accounting::Account& account : chart.value())
        if (account.id == accountId)
            m_selected = account;
    m_picker->select(accountId);
    _buildLedgerContent();
}

// Empty unless the error page is the current view, so text left in the label by an earlier failure
// is not reported.
QString GeneralLedgerScreen::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Picks the page by a chain of checks that return early: no account, journal loading, journal
// failed, no movements, and last the ledger itself. Loading is tested before failure and value, so
// a reload puts the busy page in place of the ledger until the result arrives.
void GeneralLedgerScreen::_buildLedgerContent()
{
    if (!m_selected) {
        m_view = View::NoSelection;
        m_stack->setCurrentIndex(0);
        return;
    }
    // The same default key as in the constructor, so that the state read here is the state
    // listened to.
    const AsyncValue<RecordList<accounting::JournalEntry>>& journals = m_container.read(journalsProvider(accounting::JournalsKey{}));
    // Updated ahead of the checks below so that it also happens on the loading and failure paths;
    // without a value an empty list is passed.
    showUnreadable(m_unreadableLabel, QStringLiteral("jurnal"), journals.hasValue() ? journals.value().unreadable : QStringList());
    if (journals.isLoading()) {
        m_view = View::Loading;
        m_stack->setCurrentIndex(1);
        return;
    }
    if (accounting_ui::showFailure(journals, QStringLiteral("Terjadi Kesalahan: "), m_error, m_stack, 2)) {
        m_view = View::Error;
        return;
    }
    const accounting::Ledger ledger = accounting::buildLedger(m_selected->id, journals.value());
    if (ledger.isEmpty()) {
        m_view = View::NoActivity;
        m_stack->setCurrentIndex(3);
        return;
    }
    // takeAt() hands over the layout item, and the widget stays a child of the host, so both are
    // disposed of here. Hiding keeps the widget off the screen until deleteLater() takes effect.
    while (QLayoutItem* item = m_ledgerLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Without its name, an old month label or item card is no longer found by
            // monthLabels() and itemCards(), which search the host by object name.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    // Summary.
    QFrame* summary = accounting_ui::card(m_ledgerHost, QStringLiteral("ledgerSummary"));
    auto* summaryColumn = new QVBoxLayout(summary);
    auto* sides = new QHBoxLayout;
    // Puts a caption above a figure in the given row. The object name is what summaryText() finds
    // the figure by.
    auto addFigure = [summary](QHBoxLayout* into, const QString& caption, const QString& value, QRgb color,
                               const QString& name) {
        auto* box = new QVBoxLayout;
        box->addWidget(accounting_ui::text(caption, 11, 700, AppColors::textSecondary, summary));
        QLabel* figure = accounting_ui::text(value, 17, 800, color, summary);
        figure->setObjectName(name);
        box->addWidget(figure);
        into->addLayout(box, 1);
    };
    addFigure(sides, QStringLiteral("DEBIT"), accounting::formatMoney(ledger.totalDebit), kGlBlue, QStringLiteral("ledgerDebit"));
    addFigure(sides, QStringLiteral("KREDIT"), accounting::formatMoney(ledger.totalCredit), kGlRed, QStringLiteral("ledgerCredit"));
    summaryColumn->addLayout(sides);
    auto* net = new QHBoxLayout;
    // Formatted directly, because glAmount() would turn a zero or negative change into a dash.
    addFigure(net, QStringLiteral("Perubahan Bersih"), accounting::formatMoney(ledger.netChange()), AppColors::textPrimary,
              QStringLiteral("ledgerNet"));
    summaryColumn->addLayout(net);
    m_ledgerLayout->addWidget(summary);

    for (const accounting::LedgerGroup& group : ledger.groups) {
        QLabel* month = accounting_ui::text(group.label.toUpper(), 13, 800, AppColors::textSecondary, m_ledgerHost);
        month->setObjectName(QStringLiteral("ledgerMonth"));
        m_ledgerLayout->addWidget(month);
        for (const accounting::LedgerItem& item : group.items) {
            QFrame* card = accounting_ui::card(m_ledgerHost, QStringLiteral("ledgerItem"));
            auto* column = new QVBoxLayout(card);
            auto* top = new QHBoxLayout;
            QLabel* day = accounting_ui::text(item.date.toString(QStringLiteral("dd")), 16, 800, AppColors::primary, card);
            day->setObjectName(QStringLiteral("itemDay"));
            top->addWidget(day);
            QLabel* reference = accounting_ui::text(item.reference, 11, 500, AppColors::textSecondary, card);
            // Appended, because setStyleSheet() replaces the whole sheet and would drop the
            // styling the label already has.
            reference->setStyleSheet(reference->styleSheet() + QStringLiteral("font-family: monospace; background: #F3F4F6; padding: 1px 6px;"));
            top->addWidget(reference);
            ElidedLabel* description = accounting_ui::elidedText(item.description, 14, 600, AppColors::textPrimary, card);
            description->setObjectName(QStringLiteral("itemDescription"));
            top->addWidget(description, 1);
            column->addLayout(top);
            auto* divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
            column->addWidget(divider);
            auto* amounts = new QHBoxLayout;
            // One pass for each side. The colour test repeats the rule in glAmount(), so a dash
            // gets the hint colour and a positive amount the primary text colour.
            for (const auto& [caption, value, name] :
                 {std::tuple{QStringLiteral("DEBIT"), item.debit, QStringLiteral("itemDebit")},
                  std::tuple{QStringLiteral("KREDIT"), item.credit, QStringLiteral("itemCredit")}}) {
                auto* box = new QVBoxLayout;
                box->addWidget(accounting_ui::text(caption, 10, 700, AppColors::hint, card));
                QLabel* amount = accounting_ui::text(glAmount(value), 14, 700,
                                                     value > accounting::Money() ? AppColors::textPrimary : AppColors::hint, card);
                amount->setObjectName(name);
                box->addWidget(amount);
                amounts->addLayout(box, 1);
            }
            column->addLayout(amounts);
            m_ledgerLayout->addWidget(card);
        }
    }
    m_view = View::Ledger;
    m_stack->setCurrentIndex(4);
}

// Labels come back in child order, which is the order in which the rebuild created them.
QStringList GeneralLedgerScreen::monthLabels() const
{
    QStringList out;
    for (QLabel* l : m_ledgerHost->findChildren<QLabel*>(QStringLiteral("ledgerMonth")))
        out << l->text();
    return out;
}

QList<QWidget*> GeneralLedgerScreen::itemCards() const
{
    return m_ledgerHost->findChildren<QWidget*>(QStringLiteral("ledgerItem"));
}

// Takes the object name of a figure, such as "ledgerNet". An unknown name, or a host in which no
// ledger has been built yet, gives an empty string.
QString GeneralLedgerScreen::summaryText(const char* name) const
{
    auto* label = m_ledgerHost->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}
