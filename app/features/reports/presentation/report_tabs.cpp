// The tax, commission and product-sales tabs of the reports screen.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/platform/app_paths.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reports/data/reports_repository.h"
#include "features/reports/presentation/report_widgets.h"
#include "features/reports/presentation/reports_screen.h"
#include "l10n/app_localizations.h"

namespace reports {

namespace {

// Turns the answers of three report providers into cards, tables and workbook sheets. When a tab
// renders, it takes the current answer from periodAnswer, builds new widgets and hands them to
// showContent; a null answer builds nothing. The tax and product tabs export by reading their
// provider again inside the callback given to exportFresh. The commission tab mails payouts
// instead: a press marks the branch in m_sending, asks for confirmation, sends, then clears the
// mark. Before that code touches the tab after a wait, it checks an alive flag, because the tab
// can be gone by then.
const L10nTable reportTabTexts({
    {"rep_tax_overview", "Tax Overview", "Ikhtisar Pajak"},
    {"rep_export_excel", "Export Excel", "Ekspor Excel"},
    {"rep_gross_dpp", "Gross Sales (DPP)", "Penjualan Kotor (DPP)"},
    {"rep_total_ppn", "Total PPN", "Total PPN"},
    {"rep_total_pb1", "Total PB1", "Total PB1"},
    {"rep_ppn_vat", "PPN (VAT)", "PPN"},
    {"rep_pb1_tax", "PB1 (Tax)", "PB1"},
    {"rep_service_fee", "Service Fee", "Biaya Layanan"},
    {"rep_tx_id", "Transaction ID", "ID Transaksi"},
    {"rep_order_type", "Order Type", "Tipe Pesanan"},
    {"rep_total_amount", "Total Amount", "Total Pembayaran"},
    {"rep_total_sales", "Total Sales", "Total Penjualan"},
    {"rep_total_commission", "Total Commission", "Total Komisi"},
    {"rep_total_payout", "Total Payout", "Total Pembayaran"},
    {"rep_commission_details", "Commission Details", "Detail Komisi"},
    {"rep_commission", "Commission", "Komisi"},
    {"rep_payout", "Payout", "Pembayaran Komisi"},
    {"rep_action", "Action", "Aksi"},
    {"rep_send_payout_to", "Send Payout Email to ", "Kirim Email Pembayaran ke "},
    {"rep_no_email", "No email configured for this branch", "Tidak ada email yang dikonfigurasi untuk cabang ini"},
    {"rep_local_payout", "Offline figures from this device only: reload when online to send the payout",
     "Angka luring dari perangkat ini saja: muat ulang saat online untuk mengirim pembayaran"},
    {"rep_sending_email", "Sending email to this branch…", "Email sedang dikirim ke cabang ini…"},
    {"rep_confirm_payout", "Confirm Payout", "Konfirmasi Pembayaran"},
    {"rep_send_via", "Send payout report via email to:", "Kirim laporan pembayaran via email ke:"},
    {"rep_period", "Period", "Periode"},
    {"rep_amount", "Amount", "Jumlah"},
    {"rep_send_email", "Send Email", "Kirim Email"},
    {"rep_sending", "Sending email...", "Mengirim email..."},
    {"rep_send_failed", "Failed to send: ", "Gagal mengirim: "},
    {"rep_payout_sent", "Payout email sent to ", "Email pembayaran terkirim ke "},
    {"rep_product_perf", "Product Sales Performance", "Performa Penjualan Produk"},
    {"rep_product_name", "Product Name", "Nama Produk"},
    {"rep_qty_sold", "Qty Sold", "Jml Terjual"},
    {"rep_avg_price", "Avg Price", "Harga Rata-rata"},
    {"rep_total_revenue", "Total Revenue", "Total Pendapatan"},
});

// The locale is made on the first call and kept for the rest of the program, so callers may hold
// the reference.
const QLocale& rtEnglish()
{
    static const QLocale locale = AppLocalizations::dateFormatterLocale();
    return locale;
}

// Looks the user up at the moment of the call. With nobody signed in, or a user without a store,
// the label falls back to the general word, so headers and captions still have a text.
QString rtBranchLabelOf(ProviderContainer& container)
{
    const std::optional<User>& user = container.read(currentUserProvider);
    return user && user->store() ? user->store()->shownBranchLabel() : auth::Store::shownBranchWord(false);
}

// Text columns go through textOf, the same conversion the on-screen tables use for names.
WorkbookCell rtTextCell(const QJsonValue& value)
{
    return WorkbookCell::text(textOf(value));
}

// Money and quantities are written as numbers rather than as formatted currency text, so a
// spreadsheet can add them up.
WorkbookCell rtNumberCell(const QJsonValue& value)
{
    return WorkbookCell::number(numberOf(value));
}

WorkbookRow rtHeaderRow(const QStringList& texts)
{
    WorkbookRow row;
    for (const QString& t : texts)
        row.append(WorkbookCell::text(t));
    return row;
}

// The scroll area takes ownership of the content. Because it is resizable, the content widens with
// the window and a trailing stretch in its layout can take up the spare height.
QWidget* rtScrolled(QWidget* content)
{
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

} // namespace

// ---- TaxReportTab

TaxReportTab::TaxReportTab(ProviderContainer& container, QWidget* parent)
    : PeriodReportTab<QJsonObject>(container, taxReportProvider, parent)
{
    setObjectName(QStringLiteral("TaxReportTab"));
    followPeriod(true);
}

// Both dates go in as eight digits, so 1 to 31 January 2025 gives
// tax_report_20250101_20250131.xlsx. The name depends on the period alone: exporting the same
// period again gives the same name, unlike ProductSalesTab, which uses the time.
QString TaxReportTab::fileName(const QDateTime& start, const QDateTime& end)
{
    return QStringLiteral("tax_report_") + start.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
           + end.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

// Cells are matched to headers by position only, so a column added or moved in a header row must
// be added or moved in the loop below it too. An empty array still gives its sheet, with just the
// header row.
QList<WorkbookSheet> TaxReportTab::workbookSheets(const QJsonArray& details, const QJsonArray& transactions,
                                                  const QString& branchLabel)
{
    WorkbookSheet summary;
    summary.name = QStringLiteral("Summary");
    summary.rows.append(rtHeaderRow({branchLabel, rt("rep_gross_dpp"), rt("rep_ppn_vat"), rt("rep_pb1_tax"),
                                   rt("rep_service_fee"), rt("rep_net_revenue")}));
    for (const QJsonValue& value : details) {
        const QJsonObject d = value.toObject();
        // Here PPN comes before PB1, as in this sheet's header; the transactions sheet has the two
        // the other way round.
        summary.rows.append({rtTextCell(d.value(QStringLiteral("branch_name"))), rtNumberCell(d.value(QStringLiteral("total_dpp"))),
                             rtNumberCell(d.value(QStringLiteral("total_ppn"))), rtNumberCell(d.value(QStringLiteral("total_pb1"))),
                             rtNumberCell(d.value(QStringLiteral("total_service"))), rtNumberCell(d.value(QStringLiteral("total_net")))});
    }
    WorkbookSheet sales;
    sales.name = QStringLiteral("Transactions");
    sales.rows.append(rtHeaderRow({rt("rep_col_date"), rt("rep_tx_id"), branchLabel, rt("rep_order_type"), rt("rep_gross_dpp"),
                                 rt("rep_service_fee"), rt("rep_pb1_tax"), rt("rep_ppn_vat"), rt("rep_total_amount"),
                                 rt("rep_col_status")}));
    for (const QJsonValue& value : transactions) {
        const QJsonObject t = value.toObject();
        // PB1 before PPN, following this sheet's own header. Copying the order of the summary
        // sheet would put each tax under the other's title.
        sales.rows.append({rtTextCell(t.value(QStringLiteral("date"))), rtTextCell(t.value(QStringLiteral("transaction_id"))),
                           rtTextCell(t.value(QStringLiteral("branch_name"))), rtTextCell(t.value(QStringLiteral("order_type"))),
                           rtNumberCell(t.value(QStringLiteral("subtotal"))), rtNumberCell(t.value(QStringLiteral("service_fee"))),
                           rtNumberCell(t.value(QStringLiteral("tax_pb1"))), rtNumberCell(t.value(QStringLiteral("tax_ppn"))),
                           rtNumberCell(t.value(QStringLiteral("total_amount"))), rtTextCell(t.value(QStringLiteral("status")))});
    }
    return {summary, sales};
}

// Runs as the callback of exportFresh and reads the provider for the current key itself, so the
// file holds what the provider has at that moment. Without a value it ends without writing a file.
void TaxReportTab::_exportToExcel()
{
    const AsyncValue<QJsonObject>& answer = m_container.read(taxReportProvider(currentKeyText()));
    if (!answer.hasValue())
        return;
    const EffectiveRange range = shownRange();
    const QJsonObject& report = answer.value();
    // The workbook is built from the per-branch details and the transactions; the summary object
    // that feeds the cards on screen is not used.
    exportWorkbook(this, m_container, fileName(range.start, range.end),
                   workbookSheets(report.value(QStringLiteral("details")).toArray(),
                                  report.value(QStringLiteral("transactions")).toArray(), rtBranchLabelOf(m_container)));
}

void TaxReportTab::renderState()
{
    const QJsonObject* report = periodAnswer();
    if (!report)
        return;
    const QJsonObject summary = report->value(QStringLiteral("summary")).toObject();
    // Builds one whole page, compact or wide, and is called once for each at the end of this
    // method. It holds the summary by reference, which works only because both calls happen before
    // renderState returns; it must not be stored for later. Object names such as taxExport
    // therefore exist twice, and the page names taxMobile and taxDesktop tell them apart.
    const auto view = [this, &summary](bool compact) {
        auto* page = new QWidget();
        page->setObjectName(compact ? QStringLiteral("taxMobile") : QStringLiteral("taxDesktop"));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(12);
        auto* heading = new QHBoxLayout();
        heading->addWidget(sectionTitle(rt("rep_tax_overview"), page));
        heading->addStretch(1);
        // The compact page has an icon-only button and the wide one a labelled button. The common
        // base type lets both share the object name, the click handler and the place in the
        // heading.
        QAbstractButton* export_ = nullptr;
        if (compact) {
            auto* icon = new QToolButton(page);
            icon->setIcon(appIcon(AppIcon::Table, QColor::fromRgb(AppColors::primary), 22));
            icon->setToolTip(rt("rep_export_excel"));
            // The compact button shows no text, so screen readers need the name given here.
            icon->setAccessibleName(rt("rep_export_excel"));
            export_ = icon;
        } else {
            export_ = new QPushButton(appIcon(AppIcon::Table, Qt::white, 18), rt("rep_export_excel"), page);
        }
        export_->setObjectName(QStringLiteral("taxExport"));
        // The handler captures only the tab, not the summary or the page, since it runs long after
        // this render has returned.
        QObject::connect(export_, &QAbstractButton::clicked, this, [this] { exportFresh([this] { _exportToExcel(); }); });
        heading->addWidget(export_);
        layout->addLayout(heading);
        // The card shows gross_sales from the summary. In the workbook the same label heads
        // total_dpp per branch and subtotal per transaction.
        layout->addWidget(figureCard(QStringLiteral("taxGrossCard"), rt("rep_gross_dpp"),
                                     CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("gross_sales")))),
                                     AppIcon::Money, 0xFF3B82F6, compact, false, page));
        auto* pair = new QHBoxLayout();
        pair->addWidget(figureCard(QStringLiteral("taxPpnCard"), rt("rep_total_ppn"),
                                   CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("total_ppn")))),
                                   AppIcon::Bank, 0xFFF97316, compact, false, page));
        pair->addWidget(figureCard(QStringLiteral("taxPb1Card"), rt("rep_total_pb1"),
                                   CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("total_pb1")))),
                                   AppIcon::Store, 0xFFA855F7, compact, false, page));
        layout->addLayout(pair);
        layout->addWidget(figureCard(QStringLiteral("taxNetCard"), rt("rep_net_revenue"),
                                     CurrencyFormatter::format(numberOf(summary.value(QStringLiteral("total_net")))),
                                     AppIcon::Growth, AppColors::primary, compact, true, page));
        layout->addStretch(1);
        return rtScrolled(page);
    };
    // The compact page is the first argument and the wide one the second; ProductSalesTab passes
    // its pages in the same order.
    showContent(new ResponsiveLayout(view(true), view(false)));
}

// ---- CommissionReportTab

CommissionReportTab::CommissionReportTab(ProviderContainer& container, QWidget* parent)
    : PeriodReportTab<QJsonArray>(container, commissionReportProvider, parent)
{
    setObjectName(QStringLiteral("CommissionReportTab"));
    followPeriod(true);
}

// Gives a text such as "01 Jan - 31 Jan 2025", with the year after the end date only. The text is
// shown in the confirmation dialog and is also part of the e-mail's body, so changing the format
// changes what is sent and the body that the repeat key is made for.
QString CommissionReportTab::periodText(const QDateTime& start, const QDateTime& end)
{
    return rtEnglish().toString(start.date(), QStringLiteral("dd MMM")) + QStringLiteral(" - ")
           + rtEnglish().toString(end.date(), QStringLiteral("dd MMM yyyy"));
}

// Goes over the rows twice: first to add up the three totals for the cards, then to fill the table
// and give each branch its e-mail button. The button states are set last, by refreshEmailButtons.
void CommissionReportTab::renderState()
{
    const QJsonArray* answer = periodAnswer();
    if (!answer)
        return;
    // The array is implicitly shared, so this copy is cheap, and the rows stay the same for the
    // whole render even if the provider's answer is replaced.
    const QJsonArray rows = *answer;
    const QString label = rtBranchLabelOf(m_container);
    // The totals add up the whole rupiah each row shows, so they foot with the table: three
    // payouts of 33.333,40 read Rp 33.333 each and Rp 99.999 together. Rounded as the cells are,
    // so a computed 31,4999... that a cell shows as Rp 32 counts 32 here too.
    double gross = 0, commission = 0, payout = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        gross += CurrencyFormatter::roundToRupiah(numberOf(row.value(QStringLiteral("total_gross_sales"))));
        commission += CurrencyFormatter::roundToRupiah(numberOf(row.value(QStringLiteral("total_commission"))));
        payout += CurrencyFormatter::roundToRupiah(numberOf(row.value(QStringLiteral("payout_amount"))));
    }
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("commissionView"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* pair = new QHBoxLayout();
    pair->addWidget(figureCard(QStringLiteral("commissionSalesCard"), rt("rep_total_sales"), CurrencyFormatter::format(gross),
                               AppIcon::Money, 0xFF3B82F6, false, false, page));
    pair->addWidget(figureCard(QStringLiteral("commissionTotalCard"), rt("rep_total_commission"),
                               CurrencyFormatter::format(commission), AppIcon::Growth, 0xFFF97316, false, false, page));
    layout->addLayout(pair);
    layout->addWidget(figureCard(QStringLiteral("commissionPayoutCard"), rt("rep_total_payout"), CurrencyFormatter::format(payout),
                                 AppIcon::Wallet, AppColors::primary, false, true, page));
    layout->addWidget(sectionTitle(rt("rep_commission_details"), page));
    QTableWidget* table = reportTable({label, rt("rep_gross_sales"), rt("rep_commission"), rt("rep_payout"), rt("rep_action")},
                                      {false, true, true, true, true}, 600, page);
    table->setRowCount(int(rows.size()));
    // The height is fixed so that the page scrolls as a whole and the table need not scroll by
    // itself. One row gives 64 + 76 = 140 and is raised to 200; three rows give 3 * 64 + 76 = 268.
    // The 64 must match the section size set on the next line, or rows are cut off or leave a gap.
    table->setFixedHeight(std::max(200, 64 * int(rows.size()) + 76));
    table->verticalHeader()->setDefaultSectionSize(64);
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject row = rows[r].toObject();
        const qint64 branchId = qint64(numberOf(row.value(QStringLiteral("branch_id"))));
        const QString name = textOf(row.value(QStringLiteral("branch_name")));
        const QJsonValue emailValue = row.value(QStringLiteral("branch_email"));
        // Anything but a string, such as null or a missing field, counts as no address, and the
        // button is then disabled.
        const QString email = emailValue.isString() ? emailValue.toString() : QString();
        const double amount = numberOf(row.value(QStringLiteral("payout_amount")));
        setCell(table, r, 0, name, false);
        setCell(table, r, 1, CurrencyFormatter::format(numberOf(row.value(QStringLiteral("total_gross_sales")))), true);
        setCell(table, r, 2, CurrencyFormatter::format(numberOf(row.value(QStringLiteral("total_commission")))), true, true);
        setCell(table, r, 3, CurrencyFormatter::format(amount), true, true, 0xFF16A34A);
        auto* cell = new QWidget(table);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(4, 2, 4, 2);
        cellLayout->addStretch(1);
        auto* button = new QToolButton(cell);
        button->setObjectName(QStringLiteral("payoutEmailButton"));
        // The facts about the row are kept on the button as properties, so refreshEmailButtons can
        // work out its state again later without the report rows or a new render.
        button->setProperty("branchId", branchId);
        button->setProperty("hasEmail", !email.isEmpty());
        // Figures worked out from this till's own sales are not the branch's payout: no statement
        // goes out on them.
        button->setProperty("localFigures", row.value(QStringLiteral("is_offline")).toBool(false));
        // Serves screen readers and is also the tooltip of a usable button. The "to" text ends in
        // a space, so the address can follow it directly.
        button->setAccessibleName(email.isEmpty() ? rt("rep_no_email") : rt("rep_send_payout_to") + email);
        cellLayout->addWidget(button);
        table->setCellWidget(r, 4, cell);
        // The row's values are captured by copy, because the row is gone when the button is
        // pressed. The returned task is not awaited; the coroutine carries on by itself after its
        // first wait.
        connect(button, &QToolButton::clicked, this, [this, branchId, name, email, amount] {
            _confirmAndSendEmail(branchId, name, email, amount);
        });
    }
    layout->addWidget(table);
    layout->addStretch(1);
    showContent(rtScrolled(page));
    // Has to come after showContent, because the buttons are looked up among the tab's children.
    // It also disables the button again for a branch whose sending began before this render.
    refreshEmailButtons();
}

// Works out each button's state afresh from its stored properties and m_sending. It must be called
// after every change to m_sending, since nothing else updates the buttons.
void CommissionReportTab::refreshEmailButtons()
{
    for (QAbstractButton* button : findChildren<QToolButton*>(QStringLiteral("payoutEmailButton"))) {
        const bool hasEmail = button->property("hasEmail").toBool();
        const bool local = button->property("localFigures").toBool();
        const bool sending = m_sending.contains(button->property("branchId").toLongLong());
        const bool usable = hasEmail && !local && !sending;
        button->setEnabled(usable);
        button->setIcon(appIcon(AppIcon::Email, usable ? QColor::fromRgb(AppColors::primary) : QColor(Qt::gray), 22));
        // Several reasons can apply at once, and the first one wins: a branch with no address that
        // also has local figures is told about the missing address.
        button->setToolTip(!hasEmail ? rt("rep_no_email")
                           : local   ? rt("rep_local_payout")
                           : sending ? rt("rep_sending_email")
                                     : button->accessibleName());
    }
}

// The texts are taken by value because the coroutine outlives the click: a new render can delete
// the button, and its captured strings with it, while the dialog is still open. The branch stays
// in m_sending from before the dialog opens until it is cancelled or send has its answer.
QCoro::Task<> CommissionReportTab::_confirmAndSendEmail(qint64 branchId, QString branchName, QString branchEmail, double amount)
{
    // One press, one request: a branch whose e-mail is on its way cannot be sent again meanwhile.
    if (branchEmail.isEmpty() || m_sending.contains(branchId))
        co_return;
    // The period is fixed before the dialog opens, so the text that is confirmed and the text that
    // is sent are the same even if the selected range changes meanwhile.
    const EffectiveRange range = shownRange();
    const QString period = periodText(range.start, range.end);
    const QString label = rtBranchLabelOf(m_container);
    // Marked before the dialog and not just before the request, so a second press cannot open
    // another dialog for the same branch.
    m_sending.insert(branchId);
    refreshEmailButtons();

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("payoutConfirmDialog"));
    dialog->setWindowTitle(rt("rep_confirm_payout"));
    // A long branch name or address is cut inside the dialog instead of pushing its buttons off
    // a till's screen.
    dialog->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(dialog);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(appIcon(AppIcon::Email, QColor::fromRgb(AppColors::primary), 40).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(rt("rep_confirm_payout"), dialog);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(rt("rep_send_via"), dialog));
    auto* block = new QFrame(dialog);
    block->setFrameShape(QFrame::StyledPanel);
    auto* blockLayout = new QVBoxLayout(block);
    // Adds one line with a caption and a value. The caption also goes into the value's object
    // name, so that name follows the language: "dialogValue_Period" in English,
    // "dialogValue_Periode" in Indonesian.
    const auto _buildDialogRow = [block, blockLayout](const QString& name, const QString& value, bool bold, bool isGreen) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(name, block));
        row->addStretch(1);
        auto* v = new ElidedLabel(block);
        v->setFullText(value);
        // Asks for its whole width and is cut only when the dialog has less.
        v->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setObjectName(QStringLiteral("dialogValue_") + name);
        QString style;
        if (bold)
            style += QStringLiteral("font-weight: 700;");
        if (isGreen)
            style += QStringLiteral("color: #16A34A;");
        v->setStyleSheet(style);
        row->addWidget(v);
        blockLayout->addLayout(row);
    };
    _buildDialogRow(label, branchName, true, false);
    _buildDialogRow(QStringLiteral("Email"), branchEmail, false, false);
    _buildDialogRow(rt("rep_period"), period, false, false);
    _buildDialogRow(rt("rep_amount"), CurrencyFormatter::format(amount), true, true);
    layout->addWidget(block);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(rt("rep_cancel"), QDialogButtonBox::RejectRole);
    AppTheme::markSecondaryButton(cancel);
    QPushButton* sendButton = buttons->addButton(rt("rep_send_email"), QDialogButtonBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("sendEmailButton"));
    cancel->setObjectName(QStringLiteral("cancelEmailButton"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // A copy of the shared flag lives in the coroutine, so it can still be read once the tab has
    // been destroyed; reading m_alive itself after the wait would go through a dead object.
    const std::shared_ptr<bool> alive = m_alive;
    auto shown = showDialog(dialog);
    const int code = co_await std::move(shown);
    // With the tab gone, m_sending and the buttons are gone too, so there is nothing to release.
    if (!*alive)
        co_return;
    // The Cancel button, Escape and closing the window all end here. The mark has to be taken
    // back, or the branch could not be mailed from this tab again.
    if (code != QDialog::Accepted) {
        m_sending.remove(branchId);
        refreshEmailButtons();
        co_return;
    }
    // The branch is still marked at this point; send removes the mark once the answer is in.
    auto sending = send(branchId, branchName, branchEmail, period, amount);
    co_await std::move(sending);
}

// Expects the branch to be in m_sending already. It shows a short notice, posts the request under
// a repeat key, then releases the branch and reports the outcome.
QCoro::Task<> CommissionReportTab::send(qint64 branchId, QString branchName, QString email, QString period, double amount)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The container can go away separately from the tab, so its flag is checked as well after the
    // wait.
    const auto alsoAlive = m_container.aliveFlag();
    SnackBarOptions sending;
    sending.text = rt("rep_sending");
    sending.durationMs = 1000;
    // There may be no messenger for this tab; the notice is then skipped and the e-mail still goes
    // out. The messenger is looked up again after the wait rather than kept, as the pointer might
    // no longer be valid.
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(sending);
    // The shared pointer held here keeps the repository alive during the request, even if the
    // provider lets go of it.
    std::shared_ptr<ReportsRepository> repository = m_container.read(reportsRepositoryProvider);
    // The key is asked for with the same body that sendPayoutEmail sends, so both calls must keep
    // getting the same values. The branch's entry stays in m_emailKeys after a failure, which lets
    // a retry go through the same entry; only a success removes it.
    const QString key =
        m_emailKeys[branchId].forBody(ReportsRepository::payoutEmailBody(branchId, branchName, email, period, amount));
    auto request = repository->sendPayoutEmail(branchId, branchName, email, period, amount, key);
    const Result<QString> result = co_await std::move(request);
    if (!*alive || !*alsoAlive)
        co_return;
    // Released after a failure as well as a success, so the user can try again.
    m_sending.remove(branchId);
    // Sent: a later send is a new e-mail.
    if (result)
        m_emailKeys.remove(branchId);
    refreshEmailButtons();
    SnackBarOptions outcome;
    // A failure shows the error behind a fixed prefix. A success shows the server's own message,
    // or our text with the address when that message is empty, so the notice is not blank.
    outcome.text = !result ? rt("rep_send_failed") + result.error()
                   : result->isEmpty() ? rt("rep_payout_sent") + email
                                       : *result;
    outcome.kind = result ? SnackBarKind::Success : SnackBarKind::Error;
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(outcome);
}

// ---- ProductSalesTab

ProductSalesTab::ProductSalesTab(ProviderContainer& container, QWidget* parent)
    : PeriodReportTab<QJsonObject>(container, productSalesReportProvider, parent)
{
    setObjectName(QStringLiteral("ProductSalesTab"));
    followPeriod(false);
}

// A quantity is not money, so it bypasses the currency formatter. The table and the cards both
// take it from here and so read alike.
QString ProductSalesTab::quantityText(const QJsonValue& quantity)
{
    return textOf(quantity);
}

// The SKU is written as textOf gives it; the dash that renderState shows for a missing one is not
// applied here. As in the tax workbook, cells follow the header by position.
QList<WorkbookSheet> ProductSalesTab::workbookSheets(const QJsonArray& products)
{
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Product Sales");
    sheet.rows.append(rtHeaderRow({rt("rep_product_name"), QStringLiteral("SKU"), rt("rep_qty_sold"), rt("rep_avg_price"),
                                 rt("rep_total_revenue")}));
    for (const QJsonValue& value : products) {
        const QJsonObject p = value.toObject();
        sheet.rows.append({rtTextCell(p.value(QStringLiteral("product_name"))), rtTextCell(p.value(QStringLiteral("product_sku"))),
                           rtNumberCell(p.value(QStringLiteral("total_quantity"))),
                           rtNumberCell(p.value(QStringLiteral("average_price"))),
                           rtNumberCell(p.value(QStringLiteral("total_revenue")))});
    }
    return {sheet};
}

void ProductSalesTab::_exportToExcel(const QJsonArray& products)
{
    // Named by the time; two exports within one millisecond still get two files.
    const QString folder = documentsDirectory() + QStringLiteral("/exports/");
    // Counts up from the current time until a name is free: if 1000 and 1001 are taken, the file
    // gets 1002. This helps only as long as the folder tested here is the one exportWorkbook
    // writes to.
    qint64 stamp = appClock().msSinceEpoch();
    while (QFile::exists(folder + QStringLiteral("product_sales_%1.xlsx").arg(stamp)))
        ++stamp;
    exportWorkbook(this, m_container, QStringLiteral("product_sales_%1.xlsx").arg(stamp), workbookSheets(products));
}

void ProductSalesTab::renderState()
{
    const QJsonObject* answer = periodAnswer();
    if (!answer)
        return;
    // A missing "data", or one that is not an array, reads as an empty list and so ends in the
    // same message as a period without sales. No export button is shown then.
    const QJsonArray products = answer->value(QStringLiteral("data")).toArray();
    if (products.isEmpty()) {
        showMessage(QStringLiteral("reportEmpty"), rt("rep_no_data"));
        return;
    }
    // Only a missing or null SKU becomes a dash; an empty text is passed on as it is. Shared by
    // the table and the cards.
    const auto sku = [](const QJsonObject& p) {
        const QJsonValue v = p.value(QStringLiteral("product_sku"));
        return v.isUndefined() || v.isNull() ? QStringLiteral("-") : textOf(v);
    };

    auto* desktop = new QWidget();
    desktop->setObjectName(QStringLiteral("productsDesktop"));
    {
        auto* layout = new QVBoxLayout(desktop);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* heading = new QHBoxLayout();
        heading->addWidget(sectionTitle(rt("rep_product_perf"), desktop));
        heading->addStretch(1);
        auto* exportButton = new QPushButton(appIcon(AppIcon::Table, Qt::white, 18), rt("rep_export_excel"), desktop);
        exportButton->setObjectName(QStringLiteral("productExport"));
        connect(exportButton, &QPushButton::clicked, this, [this] {
            exportFresh([this] {
                // The products are read again when the callback runs, not taken from the list this
                // page was drawn with. If there is no value by then, no file is written.
                const AsyncValue<QJsonObject>& answer = m_container.read(m_family(currentKeyText()));
                if (answer.hasValue())
                    _exportToExcel(answer.value().value(QStringLiteral("data")).toArray());
            });
        });
        heading->addWidget(exportButton);
        layout->addLayout(heading);
        // There is one flag for each header, and the flags agree with those given to setCell
        // below: false for name and SKU, true for the three figures. A new column needs its
        // header, its flag and its cell.
        QTableWidget* table = reportTable({rt("rep_product_name"), QStringLiteral("SKU"), rt("rep_qty_sold"), rt("rep_avg_price"),
                                           rt("rep_total_revenue")},
                                          {false, false, true, true, true}, 800, desktop);
        table->setRowCount(int(products.size()));
        for (int r = 0; r < products.size(); ++r) {
            const QJsonObject p = products[r].toObject();
            setCell(table, r, 0, textOf(p.value(QStringLiteral("product_name"))), false, true);
            setCell(table, r, 1, sku(p), false);
            setCell(table, r, 2, quantityText(p.value(QStringLiteral("total_quantity"))), true);
            setCell(table, r, 3, CurrencyFormatter::format(numberOf(p.value(QStringLiteral("average_price")))), true);
            setCell(table, r, 4, CurrencyFormatter::format(numberOf(p.value(QStringLiteral("total_revenue")))), true, true);
        }
        auto* scroller = new QScrollArea(desktop);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        // The table scrolls its own rows, so a second vertical bar around it would only be in the
        // way. The area is there for moving sideways when the table is wider than the window.
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidget(table);
        // The stretch gives the table all the height left under the heading.
        layout->addWidget(scroller, 1);
    }

    auto* list = new QWidget();
    {
        auto* layout = new QVBoxLayout(list);
        for (const QJsonValue& value : products) {
            const QJsonObject p = value.toObject();
            auto* card = new QFrame(list);
            card->setObjectName(QStringLiteral("productCard"));
            // The selector limits the border and background to the card. Without it the style
            // would pass down to the labels inside, and each would get a frame of its own.
            card->setStyleSheet(QStringLiteral("#productCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                                    .arg(AppTheme::colorName(AppColors::border)));
            auto* row = new QHBoxLayout(card);
            auto* texts = new QVBoxLayout();
            // Cut to the card: a long name must not push the revenue out of a till's window.
            auto* name = new ElidedLabel(card);
            name->setObjectName(QStringLiteral("productName"));
            name->setFullText(textOf(p.value(QStringLiteral("product_name"))));
            name->setStyleSheet(QStringLiteral("font-weight: 700;"));
            texts->addWidget(name);
            auto* subtitle = new ElidedLabel(card);
            // Reads for example "Qty Sold: 12 | SKU: -" for a product without a SKU.
            subtitle->setFullText(rt("rep_qty_sold") + QStringLiteral(": ") + quantityText(p.value(QStringLiteral("total_quantity")))
                                  + QStringLiteral(" | SKU: ") + sku(p));
            subtitle->setObjectName(QStringLiteral("productSubtitle"));
            texts->addWidget(subtitle);
            // The stretch gives the spare width to the texts, while the revenue keeps the width
            // its figure needs.
            row->addLayout(texts, 1);
            auto* revenue = new QLabel(CurrencyFormatter::format(numberOf(p.value(QStringLiteral("total_revenue")))), card);
            revenue->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppTheme::colorName(AppColors::primary)));
            row->addWidget(revenue);
            layout->addWidget(card);
        }
        // Keeps a short list at the top instead of spreading the cards over the height.
        layout->addStretch(1);
    }
    QWidget* mobile = rtScrolled(list);
    // Here the name sits on the scroll area around the cards, whereas productsDesktop names the
    // page itself, which has no outer scroll area.
    mobile->setObjectName(QStringLiteral("productsMobile"));
    showContent(new ResponsiveLayout(mobile, desktop));
}

} // namespace reports
