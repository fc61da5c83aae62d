/*
 * Shows the tax figures as cards and exports a year's report as a PDF. The constructor builds the
 * fixed frame once, with an empty host widget for each of the annual, current month and history
 * cards; a provider listener then refills its host whenever that provider reports a change. Each
 * rebuild reads the provider, clears the host, and draws a spinner, an error or the rows.
 * _refresh() invalidates the providers and sets the m_keep flags, so the old figures stay up while
 * new ones load. The export and the expenses sheet are coroutines that check whether the page
 * still exists after waiting.
 */
#include "features/admin/presentation/admin_tax_report_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/unreadable_label.h"
#include "features/admin/presentation/admin_expenses_sheet.h"
#include "features/admin/presentation/admin_format.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/admin/providers/admin_providers.h"
#include "l10n/app_localizations.h"

using namespace admin_ui;

namespace {

// A card with an icon, a title and a subtitle over its content.
QFrame* taxReportCard(AppIcon icon, const QString& title, QLabel** subtitleOut, const QString& subtitle,
                      QWidget* content, QWidget* parent)
{
    // `content` is moved under the card when it is added to the layout, whatever parent it was
    // created with. The subtitle label is handed back through subtitleOut for a caller that
    // changes its text later; pass nullptr when it stays fixed.
    auto* card = new QFrame(parent);
    card->setProperty("taxCard", true);
    // Selects by the taxCard property, because QLabel and the dividers are QFrames as well: a
    // plain QFrame rule would put a border and rounded corners on them too.
    card->setStyleSheet(QStringLiteral("QFrame[taxCard=\"true\"] { background: white; border: 1px solid %1; border-radius: 16px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 14, 18, 14);
    auto* top = new QHBoxLayout;
    auto* badge = new QLabel(card);
    badge->setPixmap(appIconBadge(icon, QColor(kIndigo), 36));
    top->addWidget(badge);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 15px;"));
    auto* subtitleLabel = new QLabel(subtitle, card);
    subtitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    layout->addWidget(content);
    if (subtitleOut)
        *subtitleOut = subtitleLabel;
    return card;
}

// One line of label and value.
QWidget* taxStatRow(const QString& label, const QString& value, const char* name, QWidget* parent,
                    std::optional<QRgb> color = std::nullopt, bool emphasis = false)
{
    // `name` becomes the object name of the value label, not of the row, so a figure can be looked
    // up directly. Without a colour the value keeps the inherited one; emphasis makes both labels
    // bold.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    auto* left = new QLabel(label, row);
    auto* right = new QLabel(value, row);
    right->setObjectName(QLatin1String(name));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString weight = emphasis ? QStringLiteral("font-weight: 800;") : QString();
    left->setStyleSheet(weight);
    right->setStyleSheet(weight + (color ? QStringLiteral("color: %1;").arg(AppTheme::colorName(*color)) : QString()));
    // The value is read out together with its label, since an amount alone would not tell what it
    // stands for.
    right->setAccessibleName(label + QStringLiteral(": ") + value);
    layout->addWidget(left, 1);
    layout->addWidget(right);
    return row;
}

// Returns a thin line without placing it; the caller adds it to a layout.
QFrame* taxDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::border)));
    return line;
}

// Replaces what a card's content holds.
void taxClear(QWidget* host)
{
    // The host must already have a layout, which taxContentHost() gives it. The layout itself
    // stays and is filled again by the rebuild.
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Handles widgets that sit directly in the layout. Widgets in a nested layout would not be
        // removed here, so the rebuilds wrap each row in a QWidget of its own.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deferred, because a rebuild can be set off by a widget in this host, such as the
            // year box, whose signal is then still being delivered.
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
}

// Draws the loading or the error state into the host and returns false; returns true, with nothing
// drawn, when the caller may go on to value(). Loading is tested first, so an error is not drawn
// while a new load is under way. Expects a host that taxClear() has just emptied, as it adds to
// what is there.
template <class T>
bool taxShowState(QWidget* host, const AsyncValue<T>& value, const char* errorName)
{
    if (value.isLoading()) {
        auto* spinner = new QProgressBar(host);
        // Minimum and maximum both 0 make the bar a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(120);
        spinner->setAccessibleName(admTr()("admLoadingMore"));
        host->layout()->addWidget(spinner);
        spinner->show();
        return false;
    }
    if (value.hasError()) {
        auto* error = new QLabel(admTr()("admFailed") + QStringLiteral(": ") + value.error(), host);
        // Each card passes its own name, so that errors shown in several cards at once can be told
        // apart.
        error->setObjectName(QLatin1String(errorName));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
        host->layout()->addWidget(error);
        error->show();
        return false;
    }
    return true;
}

// Creates the empty container that a rebuild fills. The layout is set here once, and taxClear()
// and taxShowState() use it without a null test.
QWidget* taxContentHost(QWidget* parent, const char* name)
{
    auto* host = new QWidget(parent);
    host->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(2);
    return host;
}

// The button carries an icon and no text, so the label goes into both the tooltip and the
// accessible name.
QToolButton* taxHeaderAction(AppIcon icon, const QString& label, QRgb color, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(appIcon(icon, QColor(color), 20));
    button->setToolTip(label);
    button->setAccessibleName(label);
    QColor tint(color);
    // The background is the icon's own colour at an alpha of 30 out of 255, about 12%. The sheet
    // takes the channels one by one, hence the split into red, green and blue.
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1,%2,%3,30); border: none; border-radius: 10px;"
                                         " padding: 6px; }")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue()));
    return button;
}

} // namespace

// Puts the rate behind the tax's name. The rate is taken as a percentage already and is not
// multiplied: 0.5 gives " (0.5%)" and 11 gives " (11%)". Format 'g' drops trailing zeros, and the
// C locale keeps the decimal point whatever the app's language. A rate of 0 or less leaves the
// name alone.
QString AdminTaxReportScreen::finalTaxLabel(double rate)
{
    const QString base = admTr()("admFinalTax");
    if (rate <= 0)
        return base;
    return base + QStringLiteral(" (%1%)").arg(QLocale::c().toString(rate, 'g', 6));
}

AdminTaxReportScreen::AdminTaxReportScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdminTaxReportScreen"));
    setWindowTitle(admTr()("admTaxReports"));
    auto* actions = new QWidget(this);
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    m_expensesButton = taxHeaderAction(AppIcon::Payment, admTr()("admManageExpenses"), kBlue, "manageExpenses", actions);
    m_exportButton = taxHeaderAction(AppIcon::Printer, admTr()("admExportPdf"), kRed, "exportPdf", actions);
    auto* refresh = taxHeaderAction(AppIcon::Refresh, admTr()("admRefresh"), kBlueGrey, "taxRefresh", actions);
    actionsRow->addWidget(refresh);
    actionsRow->addWidget(m_expensesButton);
    actionsRow->addWidget(m_exportButton);
    PageHeader::of(this)->addAction(actions);
    connect(m_expensesButton, &QToolButton::clicked, this, [this] { _showExpensesSheet(); });
    connect(m_exportButton, &QToolButton::clicked, this, [this] { _exportPDF(); });
    connect(refresh, &QToolButton::clicked, this, &AdminTaxReportScreen::_refresh);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on this page or a widget inside it, so it does not compete with
    // an F5 shortcut elsewhere in the window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &AdminTaxReportScreen::_refresh);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, which the word-wrapped text needs to
    // break at the right place.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(14);
    auto* subtitle = new QLabel(admTr()("admTaxSubtitle"), body);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(subtitle);

    m_annualHost = taxContentHost(body, "annualContent");
    layout->addWidget(taxReportCard(AppIcon::Analytics, admTr()("admAnnualSummary"), nullptr, admTr()("admYearlySummary"),
                                    m_annualHost, body));
    m_liabilityHost = taxContentHost(body, "liabilityContent");
    // The subtitle starts empty and its label is kept in m_liabilitySubtitle, because
    // rebuildLiability() writes the month into it.
    layout->addWidget(taxReportCard(AppIcon::Bank, admTr()("admTaxLiability"), &m_liabilitySubtitle, QString(),
                                    m_liabilityHost, body));

    auto* mission = new QFrame(body);
    mission->setObjectName(QStringLiteral("missionCard"));
    mission->setStyleSheet(QStringLiteral("#missionCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3F51B5,"
                                          " stop:1 #7E57C2); border-radius: 16px; } QLabel { color: white; background: transparent; }"));
    auto* missionLayout = new QVBoxLayout(mission);
    missionLayout->setContentsMargins(18, 14, 18, 14);
    auto* missionTop = new QHBoxLayout;
    auto* help = new QLabel(mission);
    help->setPixmap(appIconPixmap(AppIcon::Help, Qt::white, 22));
    auto* missionTitle = new QLabel(admTr()("admMissionTitle"), mission);
    missionTitle->setStyleSheet(QStringLiteral("font-weight: 800;"));
    missionTop->addWidget(help);
    missionTop->addWidget(missionTitle, 1);
    missionLayout->addLayout(missionTop);
    auto* missionText = new QLabel(admTr()("admMissionText"), mission);
    missionText->setWordWrap(true);
    missionLayout->addWidget(missionText);
    auto* tags = new QHBoxLayout;
    for (const QString& tag : {QStringLiteral("SaaS Benevolence"), QStringLiteral("UMKM 0.5%")}) {
        auto* chip = new QLabel(tag, mission);
        chip->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40); border-radius: 8px; padding: 2px 8px;"
                                           " font-size: 11px; font-weight: 700;"));
        tags->addWidget(chip);
    }
    tags->addStretch();
    missionLayout->addLayout(tags);
    layout->addWidget(mission);

    m_historyHost = taxContentHost(body, "historyContent");
    // The divider sits beside the history host and not in it; inside, the first taxClear() would
    // remove it.
    auto* historyInner = new QWidget(body);
    auto* historyInnerLayout = new QVBoxLayout(historyInner);
    historyInnerLayout->setContentsMargins(0, 0, 0, 0);
    historyInnerLayout->addWidget(taxDivider(historyInner));
    historyInnerLayout->addWidget(m_historyHost);
    layout->addWidget(taxReportCard(AppIcon::MonthCalendar, QStringLiteral("Monthly Tax History"), nullptr,
                                    QStringLiteral("Operational reports"), historyInner, body));

    auto* noteRow = new QHBoxLayout;
    auto* info = new QLabel(body);
    info->setPixmap(appIconPixmap(AppIcon::Info, QColor(AppColors::hint), 16));
    auto* note = new QLabel(admTr()("admTaxNote"), body);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    noteRow->addWidget(info);
    noteRow->addWidget(note, 1);
    layout->addLayout(noteRow);
    layout->addStretch();
    scroll->setWidget(body);
    root->addWidget(scroll);

    // Registered after the cards are built, since the rebuilds use the hosts and
    // m_liabilitySubtitle. The three direct calls below draw the present state of each provider
    // without waiting for a change.
    m_container.listen(annualReportProvider, this, [this] { rebuildAnnual(); });
    m_container.listen(taxPreviewProvider, this, [this] { rebuildLiability(); });
    m_container.listen(monthlyReportsProvider, this, [this] { rebuildHistory(); });
    rebuildAnnual();
    rebuildLiability();
    rebuildHistory();
}

// Redraws the annual card from its provider, including the year box, which is created anew each
// time and takes its selection from selectedYearProvider.
void AdminTaxReportScreen::rebuildAnnual()
{
    const AsyncValue<AnnualTaxReport>& value = m_container.read(annualReportProvider);
    // After _refresh() the old figures stay until the load ends. Without the flag, as after a
    // change of year, loading falls through to the spinner.
    if (value.isLoading() && m_keepAnnual)
        return;
    // Used up by the first result, whether figures or an error, so the next load shows the spinner
    // unless _refresh() sets it again.
    m_keepAnnual = false;
    taxClear(m_annualHost);
    // The box is about to be deleted with the host's content. The pointer stays null while the
    // card shows a spinner or an error, so test it before use.
    m_yearBox = nullptr;
    if (!taxShowState(m_annualHost, value, "annualError"))
        return;
    const AnnualTaxReport& report = value.value();
    QLayout* layout = m_annualHost->layout();
    auto* yearRow = new QWidget(m_annualHost);
    auto* yearLayout = new QHBoxLayout(yearRow);
    yearLayout->setContentsMargins(0, 0, 0, 4);
    auto* yearLabel = new QLabel(admTr()("admSelectYear"), yearRow);
    m_yearBox = new QComboBox(yearRow);
    m_yearBox->setObjectName(QStringLiteral("yearBox"));
    yearLabel->setBuddy(m_yearBox);
    const int thisYear = appClock().now().date().year();
    // Offers the current year and the four before it: in 2025 that is 2025 down to 2021.
    for (int i = 0; i < 5; ++i)
        m_yearBox->addItem(QString::number(thisYear - i));
    const QString selected = m_container.read(selectedYearProvider);
    // A selected year outside the list gives -1, which leaves the box without a selection; with
    // 2025 to 2021 on offer, 2019 would do so.
    const int index = m_yearBox->findText(selected);
    m_yearBox->setCurrentIndex(index);
    // textActivated is sent for the user's choice and not for setCurrentIndex(), so rebuilding the
    // box does not write the year back to the provider.
    connect(m_yearBox, &QComboBox::textActivated, this, [this](const QString& year) {
        if (year.isEmpty())
            return;
        setState(m_container, selectedYearProvider, year);
    });
    yearLayout->addWidget(yearLabel);
    yearLayout->addStretch();
    yearLayout->addWidget(m_yearBox);
    layout->addWidget(yearRow);
    layout->addWidget(taxStatRow(admTr()("admGrossSales"), admin_format::simpleCurrency(report.totalRevenue), "annualRevenue", m_annualHost));
    layout->addWidget(taxStatRow(admTr()("admTotalExpenses"), admin_format::simpleCurrency(report.totalExpenses), "annualExpenses", m_annualHost));
    layout->addWidget(taxDivider(m_annualHost));
    // Worked out here as revenue less expenses and not held at 0: sales of 10,000,000 against
    // expenses of 12,500,000 show as "-Rp 2.500.000".
    layout->addWidget(taxStatRow(admTr()("admTaxableIncome"), admin_format::simpleCurrency(report.totalRevenue - report.totalExpenses),
                                 "taxableIncome", m_annualHost, std::nullopt, true));
    // The amount comes from the report as it is; the rate is used for the label and nothing is
    // calculated from it here.
    layout->addWidget(taxStatRow(finalTaxLabel(report.taxRate), admin_format::simpleCurrency(report.taxAmount), "annualTax",
                                 m_annualHost, kRed, true));
    for (QWidget* w : m_annualHost->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
}

// Redraws the current month's card, in the same order as rebuildAnnual(): keep, clear, state, then
// rows.
void AdminTaxReportScreen::rebuildLiability()
{
    const QLocale english = AppLocalizations::dateFormatterLocale();
    // Set before the early return below, so the heading follows the clock on each call, even while
    // the old figures are kept.
    m_liabilitySubtitle->setText(english.toString(appClock().now(), QStringLiteral("MMMM yyyy")));
    const AsyncValue<TaxPreview>& value = m_container.read(taxPreviewProvider);
    if (value.isLoading() && m_keepLiability)
        return;
    m_keepLiability = false;
    taxClear(m_liabilityHost);
    if (!taxShowState(m_liabilityHost, value, "liabilityError"))
        return;
    const TaxPreview& preview = value.value();
    QLayout* layout = m_liabilityHost->layout();
    layout->addWidget(taxStatRow(admTr()("admGrossSales"), admin_format::simpleCurrency(preview.totalRevenue), "previewRevenue", m_liabilityHost));
    layout->addWidget(taxStatRow(admTr()("admTotalExpenses"), admin_format::simpleCurrency(preview.totalExpenses), "previewExpenses", m_liabilityHost));
    layout->addWidget(taxDivider(m_liabilityHost));
    layout->addWidget(taxStatRow(finalTaxLabel(preview.taxRate), admin_format::simpleCurrency(preview.taxAmount), "previewTax",
                                 m_liabilityHost, kRed, true));
    for (QWidget* w : m_liabilityHost->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
}

// Redraws the list of months in the order the provider gives them. An empty list with nothing
// unreadable leaves the host empty.
void AdminTaxReportScreen::rebuildHistory()
{
    const AsyncValue<RecordList<MonthlyTaxReport>>& value = m_container.read(monthlyReportsProvider);
    if (value.isLoading() && m_keepHistory)
        return;
    m_keepHistory = false;
    taxClear(m_historyHost);
    if (!taxShowState(m_historyHost, value, "historyError"))
        return;
    QLayout* layout = m_historyHost->layout();
    // Records that could not be read are announced above the ones that could, so a short list is
    // not taken for the full one.
    if (!value.value().unreadable.isEmpty()) {
        QLabel* note = makeUnreadableLabel(QStringLiteral("unreadableMonths"), m_historyHost);
        showUnreadable(note, QStringLiteral("laporan bulanan"), value.value().unreadable);
        layout->addWidget(note);
    }
    bool first = true;
    for (const MonthlyTaxReport& report : value.value()) {
        // Dividers go between months and not before the first: three months get two.
        if (!first)
            layout->addWidget(taxDivider(m_historyHost));
        first = false;
        auto* row = new QWidget(m_historyHost);
        row->setProperty("monthRow", true);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        auto* period = new QLabel(report.period, row);
        period->setObjectName(QStringLiteral("monthPeriod"));
        period->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* sales = new QLabel(admTr()("admTotalSales") + QStringLiteral(": ") + admin_format::simpleCurrency(report.totalRevenue), row);
        sales->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        texts->addWidget(period);
        texts->addWidget(sales);
        rowLayout->addLayout(texts, 1);
        auto* tax = new QLabel(admin_format::simpleCurrency(report.taxAmount), row);
        tax->setObjectName(QStringLiteral("monthTax"));
        tax->setStyleSheet(QStringLiteral("font-weight: 800; color: %1;").arg(AppTheme::colorName(kRed)));
        rowLayout->addWidget(tax);
        layout->addWidget(row);
    }
    for (QWidget* w : m_historyHost->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
}

void AdminTaxReportScreen::_refresh()
{
    // Set before the invalidations, so that a listener called in the course of them already finds
    // its flag and keeps the old content.
    m_keepHistory = m_keepLiability = m_keepAnnual = true;
    m_container.invalidate(monthlyReportsProvider);
    m_container.invalidate(taxPreviewProvider);
    m_container.invalidate(annualReportProvider);
    // No card here listens to the expenses; they are dropped too, so that they are as fresh as the
    // totals they count towards.
    m_container.invalidate(expensesProvider);
}

// Fetches the report, checks it, writes it to the downloads folder and tells the user. `written`
// and `error` carry the outcome: at most one of them is filled. If the page or the container goes
// away during the request, it ends without a file, a message or a signal.
QCoro::Task<> AdminTaxReportScreen::_exportPDF()
{
    QPointer<AdminTaxReportScreen> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    // Read once before the wait, so the request and the file name agree even if the selection
    // changes meanwhile.
    const QString year = container.read(selectedYearProvider);

    // A progress card that a click beside it does not close.
    QPointer<QDialog> progress = new QDialog(this);
    progress->setObjectName(QStringLiteral("pdfProgress"));
    progress->setWindowTitle(admTr()("admExportPdf"));
    progress->setModal(true);
    auto* progressLayout = new QVBoxLayout(progress);
    auto* bar = new QProgressBar(progress);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    progressLayout->addWidget(bar);
    progressLayout->addWidget(new QLabel(admTr()("admDownloadingPdf"), progress));
    // open() returns at once, unlike exec(), so the request below starts while the card is up.
    progress->open();
    // The dialog is a child of the page and dies with it; the QPointer is then null and nothing is
    // done. close() merely hides it, so it is deleted as well.
    auto closeProgress = [&progress] {
        if (progress) {
            progress->close();
            progress->deleteLater();
        }
    };

    RequestOptions options;
    options.method = QStringLiteral("GET");
    options.path = QStringLiteral("/admin/tax-reports/export");
    options.query.addQueryItem(QStringLiteral("year"), year);
    // The body is wanted as the bytes that were sent: they are tested for the PDF mark and written
    // to the file unchanged.
    options.decodeAnswer = false;
    std::shared_ptr<HttpClient> client = container.read(dioProvider);
    auto task = client->request(std::move(options));
    const HttpResult answer = co_await std::move(task);
    if (!self || !*containerAlive) {
        // Needed for the case where the container is gone but the page is not: the dialog would
        // otherwise stay open.
        closeProgress();
        co_return;
    }
    closeProgress();

    QString error;
    QString written;
    if (!answer) {
        // The failure's own description, as the transport gives it.
        error = answer.error().message.isEmpty() ? QStringLiteral("Unknown error") : answer.error().message;
    } else {
        // Only a PDF document is written; anything else the server sends, an empty answer too,
        // is refused and said: the owner would otherwise see the progress close on nothing.
        if (!answer->body.startsWith("%PDF-")) {
            error = admTr()("admNotPdf");
        } else {
            const QString folder = container.read(downloadsFolderProvider);
            const QString path = QDir(folder).filePath(QStringLiteral("TaxReport_%1.pdf").arg(year));
            // QSaveFile writes to a temporary file and replaces the target on commit(), so a
            // failed export leaves an earlier report of the same year as it was.
            QSaveFile file(path);
            // The folder has to exist before open(); mkpath() also succeeds when it is already
            // there. The conditions that follow run in order and stop at the first failure, so a
            // short write is not committed.
            if (!QDir().mkpath(folder))
                error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
            else if (!file.open(QIODevice::WriteOnly) || file.write(answer->body) != answer->body.size() || !file.commit())
                error = file.errorString();
            else
                written = path;
        }
    }
    if (!error.isEmpty()) {
        // A user who has moved on gets no message, but the signal at the end is still sent.
        if (isPageStillShown(this))
            showMessage(this, admTr()("admDownloadFailed") + QStringLiteral(": ") + error, SnackBarKind::Error);
    } else if (!written.isEmpty() && isPageStillShown(this)) {
        SnackBarOptions bar;
        bar.text = admTr()("admPdfSaved") + QDir::toNativeSeparators(written);
        bar.kind = SnackBarKind::Success;
        bar.durationMs = 5000;
        bar.actionLabel = admTr()("admOpen");
        ProviderContainer* c = &container;
        // The button may be pressed after this coroutine has ended and the page is gone, so the
        // action holds copies and not `this`. The container is a bare pointer; the shared flag
        // tells whether it may still be used.
        bar.onAction = [c, containerAlive, written] {
            if (*containerAlive)
                c->read(fileOpenerProvider)(written);
        };
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(bar);
    }
    // Carries the path of the saved file, or an empty string when the export failed.
    Q_EMIT exportFinished(written);
}

// Opens the expenses sheet over the page and waits for it to close. The page may be destroyed
// meanwhile, so `self` is tested before _refresh() is called.
QCoro::Task<> AdminTaxReportScreen::_showExpensesSheet()
{
    QPointer<AdminTaxReportScreen> self(this);
    auto* sheet = new AdminExpensesSheet(m_container);
    BottomSheetOptions options;
    options.title = admTr()("admManageExpenses");
    options.maxWidth = 900;
    auto task = showModalBottomSheet(this, sheet, options);
    const QVariant result = co_await std::move(task);
    // Only the sheet's own close button refreshes the figures.
    if (self && result.toBool())
        _refresh();
}
