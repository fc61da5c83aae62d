/*
 * Shows the customer list with search, paging and refresh, opens a customer's profile, and offers
 * adding, importing and exporting customers. The widgets hold no customer data of their own: user
 * actions call the notifier behind customerListProvider, and every change it reports runs
 * syncState(), which picks the page, footer and retry button to show. Export goes past the shown
 * list and reads every page from the repository into a workbook file. The long actions are
 * coroutines that may outlast their widget or the provider container, so export and save() check
 * both after waiting before they touch either.
 */
#include "features/crm/presentation/customer_list_screen.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/crm/data/customer_repository.h"
#include "features/crm/presentation/customer_detail_screen.h"
#include "features/crm/presentation/customer_list_model.h"
#include "features/crm/presentation/import_customers_dialog.h"
#include "features/crm/providers/customer_providers.h"

namespace {

// Without a messenger above the anchor the message is dropped.
void crmSnack(QWidget* anchor, const QString& text, SnackBarKind kind)
{
    if (auto* messenger = ScaffoldMessenger::of(anchor))
        messenger->showSnackBar(SnackBarOptions{.text = text, .kind = kind});
}

// Every cell is written as text, figures included, so a phone number such as 0812 keeps its
// leading zero.
WorkbookRow exportRow(const QStringList& cells)
{
    WorkbookRow row;
    for (const QString& c : cells)
        row.append(WorkbookCell::text(c));
    return row;
}

} // namespace

// Builds the widgets once and connects them; what they show is decided in syncState(). The click
// handlers drop the tasks they get back, which is fine with QCoro: a task starts at once and runs
// on without being awaited.
CustomerListScreen::CustomerListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CustomerListScreen"));
    setWindowTitle(QStringLiteral("CRM & Pelanggan"));

    auto* add = makeHeaderIconButton(AppIcon::Plus, QStringLiteral("Tambah pelanggan"), this);
    add->setObjectName(QStringLiteral("customerAddAction"));
    connect(add, &QToolButton::clicked, this, [this] { _showAddCustomerDialog(); });
    auto* import = makeHeaderIconButton(AppIcon::Upload, QStringLiteral("Impor pelanggan"), this);
    import->setObjectName(QStringLiteral("customerImportAction"));
    connect(import, &QToolButton::clicked, this, [this] { _showImportDialog(); });
    m_exportButton = makeHeaderIconButton(AppIcon::OutwardArrow, QStringLiteral("Ekspor pelanggan"), this);
    m_exportButton->setObjectName(QStringLiteral("customerExportAction"));
    connect(m_exportButton, &QToolButton::clicked, this, [this] { _exportCustomers(); });
    auto* reload = makeHeaderIconButton(AppIcon::Refresh, QStringLiteral("Segarkan"), this);
    reload->setObjectName(QStringLiteral("customerRefreshAction"));
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    PageHeader* header = PageHeader::of(this);
    header->addAction(add);
    header->addAction(import);
    header->addAction(m_exportButton);
    header->addAction(reload);
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);

    // Search bar
    auto* searchRow = new QHBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("customerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Cari nama atau telepon..."));
    m_search->setAccessibleName(QStringLiteral("Cari nama atau telepon"));
    m_search->addAction(appIcon(AppIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("customerSearchClear"));
    m_clear->setIcon(appIcon(AppIcon::Close, QColor(0x75, 0x75, 0x75)));
    m_clear->setAccessibleName(QStringLiteral("Hapus pencarian"));
    m_clear->setToolTip(QStringLiteral("Hapus pencarian"));
    m_clear->setVisible(false);
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    // textEdited fires for typing only, not for changes made in code. Each edit asks for the list
    // again with the new text; no delay is added here.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        m_container.read(customerListProvider).fetchCustomers(true, text);
    });
    // Since clear() does not fire textEdited, this handler has to hide the button and fetch the
    // unfiltered list itself.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_clear->setVisible(false);
        m_container.read(customerListProvider).fetchCustomers();
    });

    m_exportProgress = new QLabel(this);
    m_exportProgress->setObjectName(QStringLiteral("customerExportProgress"));
    m_exportProgress->setVisible(false);
    column->addWidget(m_exportProgress);
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableCustomers"), this);
    column->addWidget(m_unreadableLabel);

    // Body
    m_stack = new QStackedWidget(this);
    // The order in which pages are added is their index in syncState(): 0 for busy, 1 for the
    // error, 2 for the list. Adding a page before the last one means changing those numbers too.
    auto* busyPage = new QWidget(m_stack);
    auto* busyColumn = new QVBoxLayout(busyPage);
    auto* busy = new QProgressBar(busyPage);
    // An empty range makes the bar run without a percentage, as the length of the load is not
    // known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(240);
    busy->setAccessibleName(QStringLiteral("Memuat pelanggan"));
    busyColumn->addStretch(1);
    busyColumn->addWidget(busy, 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    m_stack->addWidget(busyPage);

    m_error = new QLabel(m_stack);
    m_error->setObjectName(QStringLiteral("customerListError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);

    auto* listPage = new QWidget(m_stack);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("customerList"));
    m_list->setAccessibleName(QStringLiteral("Daftar pelanggan"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size, which holds because the delegate gives
    // every card the same height. A delegate with varying heights would need this off.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new CustomerListModel(m_container, CustomerListModel::Mode::Cards, this);
    // Paging is off by default in the model, so without this line the list would stop after its
    // first page.
    m_model->setLoadMoreEnabled(true);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerRowDelegate(CustomerListModel::Mode::Cards, m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openCustomer(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { openCustomer(index.row()); });
    listColumn->addWidget(m_list, 1);

    // The empty notice shares the page with the list rather than having its own, so the footer and
    // the new-customer button stay in reach when there are no customers.
    m_empty = new QWidget(listPage);
    m_empty->setObjectName(QStringLiteral("customerListEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    auto* emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(appIconBadge(AppIcon::People, QColor(0x9E, 0x9E, 0x9E), 96));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("Belum Ada Pelanggan"), m_empty);
    QFont ef = emptyTitle->font();
    ef.setBold(true);
    emptyTitle->setFont(ef);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignCenter);
    emptyColumn->addWidget(new QLabel(QStringLiteral("Klik tombol + untuk menambah pelanggan baru"), m_empty), 0,
                           Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_empty->hide();
    listColumn->addWidget(m_empty, 1);

    auto* footerRow = new QHBoxLayout();
    m_footer = new QLabel(listPage);
    m_footer->setObjectName(QStringLiteral("customerListFooter"));
    m_footer->setStyleSheet(QStringLiteral("color:#757575;"));
    footerRow->addWidget(m_footer);
    m_retry = new QPushButton(QStringLiteral("Coba lagi"), listPage);
    m_retry->setObjectName(QStringLiteral("customerListRetry"));
    // The only way on after a failed page, because the model refuses to fetch while the state
    // holds an error.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_container.read(customerListProvider).loadMoreCustomers(); });
    footerRow->addWidget(m_retry);
    footerRow->addStretch(1);
    auto* fab = new QPushButton(appIcon(AppIcon::Plus, Qt::white), QStringLiteral("Pelanggan Baru"), listPage);
    fab->setObjectName(QStringLiteral("customerNewButton"));
    fab->setStyleSheet(QStringLiteral("QPushButton{background:#2BB390;color:white;border-radius:18px;padding:8px 16px;"
                                      "font-weight:bold;}"));
    connect(fab, &QPushButton::clicked, this, [this] { _showAddCustomerDialog(); });
    footerRow->addWidget(fab);
    listColumn->addLayout(footerRow);
    m_stack->addWidget(listPage);
    column->addWidget(m_stack, 1);

    // Listening reports later changes only, so the present state is applied once by hand. Both
    // come last because syncState() uses the widgets built above.
    m_container.listen(customerListProvider, this, [this] { syncState(); });
    syncState();
}

// Maps the notifier's state to the widgets and can run any number of times. The busy and error
// pages appear only while there are no customers; once rows exist, a reload or a failed page
// leaves them on screen and is reported in the footer.
void CustomerListScreen::syncState()
{
    const CustomerListNotifier& list = m_container.read(customerListProvider);
    const CustomerListState& state = list.state();
    showUnreadable(m_unreadableLabel, QStringLiteral("pelanggan"), state.unreadable);
    if (state.customers.isEmpty() && state.isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (state.customers.isEmpty() && state.hasError()) {
        m_error->setText(QStringLiteral("Error: ") + state.error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    const bool empty = state.customers.isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    QString footer;
    // The order matters: during a retry, loading wins over an error still held in the state. The
    // end-of-list text is left out for an empty list, which has its own notice.
    if (list.isLoadingMore())
        footer = QStringLiteral("Sedang memuat...");
    else if (state.hasError())
        footer = QStringLiteral("Gagal memuat: ") + state.error;
    else if (!list.hasMore() && !empty)
        footer = QStringLiteral("Tidak ada data lagi");
    m_footer->setText(footer);
    m_retry->setVisible(state.hasError() && !list.isLoadingMore());
    // A short first page leaves the view without a scroll bar: ask for the next page at once.
    if (state.kind == CustomerListState::Kind::Data && m_model->canFetchMore({}) && m_list->isVisible()
        && m_list->verticalScrollBar()->maximum() == 0)
        QMetaObject::invokeMethod(this, [this] {
            // The call is queued so the view can lay out new rows first; until then its scroll bar
            // may still show the old range. Conditions are tested again because they may have
            // changed by the time it runs, and the call is discarded if the screen is destroyed.
            if (m_model->canFetchMore({}) && m_list->verticalScrollBar()->maximum() == 0)
                m_model->fetchMore({});
        }, Qt::QueuedConnection);
}

// Reloads with the text now in the search field, so refreshing keeps the filter. No member is used
// after the wait, so the screen may close meanwhile.
QCoro::Task<void> CustomerListScreen::refresh()
{
    const QString text = m_search->text();
    auto task = m_container.read(customerListProvider).fetchCustomers(true, text);
    co_await std::move(task);
}

// The row is checked against the model because an index can be out of range. The profile screen
// takes the customer by value, so it keeps its own record when the list changes or resets behind
// it.
void CustomerListScreen::openCustomer(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (auto* nav = Navigator::of(this))
        nav->push(new CustomerDetailScreen(m_container, m_model->customerAt(row)));
}

// The signal goes out before the sheet is shown, so a listener has the widget in hand before the
// wait begins. The sheet saves through the notifier itself, so no result is read here.
QCoro::Task<void> CustomerListScreen::_showAddCustomerDialog()
{
    auto* sheet = new NewCustomerSheet(m_container);
    Q_EMIT dialogOpened(sheet);
    auto task = showModalBottomSheet(this, sheet, BottomSheetOptions{.title = QStringLiteral("Pelanggan Baru")});
    co_await std::move(task);
}

QCoro::Task<void> CustomerListScreen::_showImportDialog()
{
    auto* dialog = new ImportCustomersDialog(m_container, this);
    Q_EMIT dialogOpened(dialog);
    auto task = showDialog(dialog);
    co_await std::move(task);
}

// Reads all customers matching the search, writes them to a new workbook in the documents folder
// and tries to open it. Closing the screen does not stop the export: the file is still written,
// and only the messages, the opening and the signal are left out. If the container goes away
// during the read, nothing is written.
QCoro::Task<void> CustomerListScreen::_exportCustomers()
{
    // The flag is tested and set before the first wait, so a second start while an export is
    // running ends here.
    if (m_exporting)
        co_return;
    // Two lifetimes are watched apart: self turns null when the screen is destroyed, and the flag
    // tells whether the container still exists. The repository, the opener and the search text are
    // fetched now, so neither object has to be asked for them after the wait.
    QPointer<CustomerListScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(customerRepositoryProvider);
    const FileOpener opener = m_container.read(fileOpenerProvider);
    const QString search = m_search->text();
    m_exporting = true;
    m_exportButton->setEnabled(false);
    m_exportProgress->setText(QStringLiteral("Mengekspor pelanggan..."));
    m_exportProgress->setVisible(true);
    // Puts the button and progress text back and reports the end; each outcome past the container
    // check goes through it. The path is empty when the export failed. With the screen gone there
    // is nothing to restore and no signal.
    auto finish = [self](const QString& path) {
        if (!self)
            return;
        self->m_exporting = false;
        self->m_exportButton->setEnabled(true);
        self->m_exportProgress->setVisible(false);
        Q_EMIT self->exportFinished(path);
    };

    // Every page of the search, not only those on screen.
    QPointer<QLabel> progress(m_exportProgress);
    // The callback can run after the screen has closed, so it holds a guarded pointer to the label
    // rather than the screen itself.
    auto task = repository->getAllCustomers(kExportPageSize, search, [progress](qsizetype read) {
        if (progress)
            progress->setText(QStringLiteral("Mengekspor pelanggan... %1").arg(read));
    });
    const Result<QList<Customer>> fetched = co_await std::move(task);
    if (!*alive)
        co_return;
    // A failed read ends the export before any file is made, so no workbook with only part of the
    // customers is left behind.
    if (!fetched) {
        // The screen may still exist while another page covers it, so the message needs both
        // checks; the button is restored in either case.
        if (self && isPageStillShown(self))
            crmSnack(self, QStringLiteral("Pelanggan tidak diekspor: ") + fetched.error(), SnackBarKind::Error);
        finish(QString());
        co_return;
    }
    const QList<Customer>& all = *fetched;

    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Sheet1");
    // The columns the customer import reads, so an export can be imported back.
    sheet.rows.append(exportRow({QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("email"),
                                 QStringLiteral("address"), QStringLiteral("balance"), QStringLiteral("membership_points"),
                                 QStringLiteral("membership_status")}));
    // A missing phone, email or address becomes an empty cell, which keeps the later columns in
    // place. Figures are written unrounded and ungrouped, so a balance of 150000 becomes
    // "150000.0".
    for (const Customer& c : std::as_const(all))
        sheet.rows.append(exportRow({c.name(), c.phone().value_or(QString()), c.email().value_or(QString()),
                                     c.address().value_or(QString()), crmDecimalText(c.balance()),
                                     crmDecimalText(c.membershipPoints()), c.membershipStatus()}));
    const QString folder = documentsDirectory();
    // Creates the folder and any missing parents, and succeeds when it is already there.
    QDir().mkpath(folder);
    // The time in milliseconds keeps exports apart: at 1700000000000 the file is
    // pelanggan_ekspor_1700000000000.xlsx.
    const QString path =
        folder + QStringLiteral("/pelanggan_ekspor_") + QString::number(appClock().msSinceEpoch()) + QStringLiteral(".xlsx");
    const VoidResult written = writeWorkbook(path, {sheet});
    if (!written) {
        if (self && isPageStillShown(self))
            crmSnack(self, QStringLiteral("Gagal mengekspor pelanggan: ") + written.error(), SnackBarKind::Error);
        finish(QString());
        co_return;
    }
    qDebug().noquote() << "Customers exported: " + path;
    if (self && isPageStillShown(self)) {
        // Without an opener, or when it reports failure, the export still counts as a success; the
        // message then adds that no application could open the file. Nothing is opened once the
        // user has left the page.
        const bool opened = opener && opener(path);
        crmSnack(self,
                 QStringLiteral("Pelanggan diekspor ke: ") + QDir::toNativeSeparators(path)
                     + (opened ? QString() : QStringLiteral(" (tidak ada aplikasi untuk membukanya)")),
                 SnackBarKind::Success);
    }
    finish(path);
}

// ---- NewCustomerSheet

NewCustomerSheet::NewCustomerSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("NewCustomerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    auto* headerRow = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Person, kCrmAccent, 40));
    headerRow->addWidget(icon);
    // The sheet shows the title "Pelanggan Baru" above.
    headerRow->addWidget(new QLabel(QStringLiteral("Lengkapi data pelanggan Anda"), this), 1);
    column->addLayout(headerRow);

    // Builds one labelled field and adds it to the column. The required flag only adds the red
    // star; which fields must be filled is decided in save(), so the two have to be changed
    // together.
    auto field = [this, column](const QString& label, bool required, AppIcon iconKind, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(QStringLiteral("Masukkan ") + label.toLower());
        edit->addAction(appIcon(iconKind, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
        auto* l = new QLabel(required ? label + QStringLiteral(" <span style='color:#D32F2F'>*</span>") : label, this);
        // The star is HTML, so the label is read as rich text. That suits the fixed labels passed
        // here; text from elsewhere would need escaping first.
        l->setTextFormat(Qt::RichText);
        l->setBuddy(edit);
        // The plain label is used, so a screen reader does not announce the star or its markup.
        edit->setAccessibleName(label);
        column->addWidget(l);
        column->addWidget(edit);
        return edit;
    };
    m_name = field(QStringLiteral("Nama Lengkap"), true, AppIcon::Person, "newCustomerName");
    m_phone = field(QStringLiteral("Nomor Telepon"), true, AppIcon::Phone, "newCustomerPhone");
    // The hint guides on-screen keyboards; save() tests only that the phone is not empty, not how
    // it is written.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = field(QStringLiteral("Email"), false, AppIcon::Email, "newCustomerEmail");
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_address = field(QStringLiteral("Alamat Lengkap"), false, AppIcon::Pin, "newCustomerAddress");

    m_save = new QPushButton(QStringLiteral("Simpan Pelanggan"), this);
    m_save->setObjectName(QStringLiteral("newCustomerSave"));
    m_save->setDefault(true);
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:#2BB390;color:white;padding:10px;border-radius:8px;"
                                         "font-weight:bold;} QPushButton:disabled{background:#9E9E9E;}"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(m_save);
    m_name->setFocus();
}

// Checks the form, sends one request and closes the sheet only when it succeeds. After a failure
// the sheet stays open with the typed text, so the user can correct it or send it again.
QCoro::Task<void> NewCustomerSheet::save()
{
    if (m_saving)
        co_return;
    // This comes before the busy flag is set, so a refused form leaves the button usable.
    if (m_name->text().isEmpty() || m_phone->text().isEmpty()) {
        crmSnack(this, QStringLiteral("Nama dan Nomor Telepon wajib diisi"), SnackBarKind::Error);
        co_return;
    }
    CustomerFields f;
    f.name = m_name->text();
    f.phone = m_phone->text();
    f.email = m_email->text();
    f.address = m_address->text();
    // Set before the wait, so a second click cannot send the customer twice while the first
    // request is running.
    m_saving = true;
    m_save->setEnabled(false);
    QPointer<NewCustomerSheet> self(this);
    auto alive = m_container.aliveFlag();
    Customer fresh(std::move(f));
    // A repeat of the same customer after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(fresh.toJson())};
    auto task = m_container.read(customerListProvider).addCustomer(std::move(fresh), write);
    const Result<std::optional<Customer>> created = co_await std::move(task);
    // The sheet may have been dismissed or the container torn down during the request; neither may
    // be touched then, and the answer is dropped.
    if (!self || !*alive)
        co_return;
    // Restored before the result is looked at, so the form can be sent again after an error.
    m_saving = false;
    m_save->setEnabled(true);
    if (!created) {
        crmSnack(this, created.error(), SnackBarKind::Error);
        co_return;
    }
    // Only success or failure matters here; the customer sent back is not read.
    if (auto* sheet = ModalBottomSheet::of(this))
        sheet->dismiss();
}
