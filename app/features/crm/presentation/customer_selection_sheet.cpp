/*
 * Builds a bottom-sheet picker over a shared customer list, and a dialog that adds a customer to
 * it. Typing in the search field asks customerListProvider for a new fetch, and a change of that
 * provider runs syncState(), which puts one of three stacked pages in front. The choice leaves
 * through selectedCustomerProvider rather than a return value: choose(), the no-customer button
 * and AddCustomerDialog::save() write it first and close afterwards. Coroutines that use their
 * widget after a wait check a QPointer first, because the widget may have been destroyed
 * meanwhile.
 */
#include "features/crm/presentation/customer_selection_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/crm/presentation/customer_list_model.h"
#include "features/crm/providers/customer_providers.h"

namespace {

// The buddy ties the label to its field, so assistive tools can name a field that sets no
// accessible name itself. With a buddy set, a single "&" in the text would turn into a keyboard
// shortcut instead of being shown.
QLabel* crmFieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Looks up the messenger from the anchor widget; when there is none, the message is dropped
// without any other report.
void crmErrorBar(QWidget* anchor, const QString& text)
{
    if (auto* messenger = ScaffoldMessenger::of(anchor))
        messenger->showSnackBar(SnackBarOptions{.text = text, .kind = SnackBarKind::Error, .durationMs = 4000});
}

} // namespace

// ---- CustomerSelectionSheet

CustomerSelectionSheet::CustomerSelectionSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CustomerSelectionSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);

    // The sheet itself shows the title "Pilih Pelanggan".
    auto* header = new QHBoxLayout();
    header->addStretch(1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("customerSheetAdd"));
    add->setIcon(appIcon(AppIcon::Person, kCrmAccent));
    add->setToolTip(QStringLiteral("Tambah Pelanggan Baru"));
    add->setAccessibleName(QStringLiteral("Tambah Pelanggan Baru"));
    // The returned Task is dropped on purpose of the signal handler: a QCoro coroutine starts at
    // once and runs on without its Task.
    connect(add, &QToolButton::clicked, this, [this] { _showAddCustomerDialog(); });
    header->addWidget(add);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("customerSheetClose"));
    closeButton->setIcon(appIcon(AppIcon::Close, QColor(0x61, 0x61, 0x61)));
    closeButton->setToolTip(QStringLiteral("Tutup"));
    closeButton->setAccessibleName(QStringLiteral("Tutup"));
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("customerSheetSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cari nama atau telepon..."));
    m_search->setAccessibleName(QStringLiteral("Cari nama atau telepon"));
    m_search->addAction(appIcon(AppIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    // textEdited fires for typing only, not for setText(), so filling the field from code starts
    // no fetch. Each edit sends the whole current text, with no delay added here.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_container.read(customerListProvider).fetchCustomers(true, text);
    });
    column->addWidget(m_search);

    // syncState() addresses the pages by number, so the order of the addWidget() calls matters: 0
    // is the busy page, 1 the error text, 2 the list.
    m_stack = new QStackedWidget(this);
    auto* busy = new QProgressBar(m_stack);
    // A range of 0 to 0 makes Qt draw a moving busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAccessibleName(QStringLiteral("Memuat pelanggan"));
    auto* busyPage = new QWidget(m_stack);
    auto* busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addStretch(1);
    busyLayout->addWidget(busy);
    busyLayout->addStretch(1);
    m_stack->addWidget(busyPage);
    m_error = new QLabel(m_stack);
    m_error->setObjectName(QStringLiteral("customerSheetError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("customerSheetList"));
    m_list->setAccessibleName(QStringLiteral("Pelanggan"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view measures one row and reuses its size for the others, so the delegate must give rows
    // the same height.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new CustomerListModel(m_container, CustomerListModel::Mode::Picker, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerRowDelegate(CustomerListModel::Mode::Picker, m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    // Lets the keyboard choose too: Enter on the current row goes the same way as a click.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    m_noCustomer = new QPushButton(appIcon(AppIcon::Person, QColor(0x61, 0x61, 0x61)),
                                   QStringLiteral("Tanpa Pelanggan (Umum)"), this);
    m_noCustomer->setObjectName(QStringLiteral("customerSheetNone"));
    m_noCustomer->setFlat(true);
    // Writes an empty optional, which clears an earlier selection. The close button in the header
    // differs: it leaves the selection as it was.
    connect(m_noCustomer, &QPushButton::clicked, this, [this] {
        setState(m_container, selectedCustomerProvider, std::optional<Customer>());
        close();
    });
    column->addWidget(m_noCustomer);

    // The direct call after listen() picks the page for the state the shared list already has,
    // without waiting for its next change.
    m_container.listen(customerListProvider, this, [this] { syncState(); });
    syncState();
}

// Loading is tested first, so the busy page covers old rows and old errors. An error takes the
// page only while there are no customers: if 20 rows are held and a fetch fails, the rows stay in
// view. An empty result without an error also shows the list page.
void CustomerSelectionSheet::syncState()
{
    const CustomerListState& state = m_container.read(customerListProvider).state();
    if (state.isLoading()) {
        m_stack->setCurrentIndex(0);
    } else if (state.hasError() && state.customers.isEmpty()) {
        m_error->setText(QStringLiteral("Error: ") + state.error);
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
}

// An invalid index has row -1 and is ignored here, as is a row beyond the model's current count.
void CustomerSelectionSheet::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    setState(m_container, selectedCustomerProvider, std::optional<Customer>(m_model->customerAt(row)));
    close();
}

// Hides QWidget::close() for calls made inside this class: it dismisses the surrounding bottom
// sheet rather than closing this widget alone, and does nothing when there is no such sheet.
void CustomerSelectionSheet::close()
{
    if (auto* sheet = ModalBottomSheet::of(this))
        sheet->dismiss();
}

QCoro::Task<void> CustomerSelectionSheet::_showAddCustomerDialog()
{
    QPointer<CustomerSelectionSheet> self(this);
    auto* dialog = new AddCustomerDialog(m_container, this);
    // Emitted before showDialog(), so a listener gets the dialog before it is shown and before
    // this coroutine waits.
    Q_EMIT addDialogOpened(dialog);
    auto task = showDialog(dialog);
    // Only Accepted closes the sheet. After a cancel, or when save() rejects because the stored
    // customer could not be identified, the sheet stays open for a choice from the list.
    const int code = co_await std::move(task);
    // The customer is already selected; the sheet goes with the dialog.
    if (self && code == QDialog::Accepted)
        self->close();
}

// The Task carries no result; a caller reads selectedCustomerProvider after the wait to learn the
// choice.
QCoro::Task<void> CustomerSelectionSheet::show(ProviderContainer& container, QWidget* parent)
{
    // The minimum height is 70 percent of the parent's window less 60 pixels: a window 1000 high
    // gives 700 - 60 = 640. Without a parent no minimum is set.
    auto* content = new CustomerSelectionSheet(container);
    if (QWidget* window = parent ? parent->window() : nullptr)
        content->setMinimumHeight(int(window->height() * 0.7) - 60);
    auto task = showModalBottomSheet(parent, content, BottomSheetOptions{.title = QStringLiteral("Pilih Pelanggan")});
    co_await std::move(task);
}

// ---- AddCustomerDialog

AddCustomerDialog::AddCustomerDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("AddCustomerDialog"));
    setWindowTitle(QStringLiteral("Tambah Pelanggan"));
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(this);
    title->setText(QStringLiteral("Tambah Pelanggan"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    auto* titleRow = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Person, kCrmAccent));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    // Adds a label and its field to the column and returns the field. The order of the calls sets
    // the order on screen and also the Tab order, since Qt follows the order of creation.
    auto line = [this, column](const QString& label, const QString& hint, AppIcon iconKind, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(hint);
        edit->addAction(appIcon(iconKind, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
        column->addWidget(crmFieldLabel(label, edit, this));
        column->addWidget(edit);
        return edit;
    };
    m_name = line(QStringLiteral("Nama Lengkap"), QStringLiteral("Contoh: Budi Santoso"), AppIcon::Person, "addCustomerName");
    m_phone = line(QStringLiteral("Nomor Telepon *"), QStringLiteral("08123..."), AppIcon::Phone, "addCustomerPhone");
    // A hint for on-screen keyboards, not a validator; a physical keyboard can still enter other
    // characters.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = line(QStringLiteral("Email (Opsional)"), QStringLiteral("budi@contoh.com"), AppIcon::Email, "addCustomerEmail");
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_address = new QPlainTextEdit(this);
    m_address->setObjectName(QStringLiteral("addCustomerAddress"));
    m_address->setPlaceholderText(QStringLiteral("Jl. Mawar No. 123..."));
    // Tab moves on to the next control instead of putting a tab character into the address.
    m_address->setTabChangesFocus(true);
    // Room for two lines of text plus 16 pixels: a line spacing of 17 gives 17 * 2 + 16 = 50.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 16);
    column->addWidget(crmFieldLabel(QStringLiteral("Alamat (Opsional)"), m_address, this));
    column->addWidget(m_address);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Batal"), this);
    cancel->setObjectName(QStringLiteral("addCustomerCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // "&&" shows as one "&"; a single one would be taken as a shortcut marker.
    m_save = new QPushButton(QStringLiteral("Simpan && Pilih"), this);
    m_save->setObjectName(QStringLiteral("addCustomerSave"));
    // Enter in one of the single-line fields presses this button; in the address field it starts a
    // new line.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);
    m_name->setFocus();
}

// Checks the required fields, sends one create request, then ends in one of three ways: an error
// keeps the dialog open with its text, a stored but unidentified customer rejects it, an
// identified one is selected and accepts it.
QCoro::Task<void> AddCustomerDialog::save()
{
    // The disabled button stops clicks only; the flag also stops a direct call of this public
    // method while a request is out.
    if (m_saving)
        co_return;
    const QString name = m_name->text();
    const QString phone = m_phone->text();
    if (name.isEmpty() || phone.isEmpty()) {
        crmErrorBar(this, QStringLiteral("Nama dan Nomor Telepon wajib diisi"));
        co_return;
    }
    CustomerFields f;
    f.name = name;
    f.phone = phone;
    f.email = m_email->text();
    f.address = m_address->toPlainText();
    // Set after the field check, so a refused form stays usable, and before the wait, so no second
    // save can slip in.
    m_saving = true;
    m_save->setEnabled(false);
    // Both the dialog and the container can go during the wait. The flag is fetched now because a
    // destroyed container could no longer be asked for it.
    QPointer<AddCustomerDialog> self(this);
    auto alive = m_container.aliveFlag();
    // fresh is moved into addCustomer() below, so its JSON has to be read for the key before that.
    Customer fresh(std::move(f));
    // A repeat of the same customer after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(fresh.toJson())};
    auto task = m_container.read(customerListProvider).addCustomer(std::move(fresh), write);
    const Result<std::optional<Customer>> created = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // Releases the form for all outcomes, so after an error the user can correct the fields and
    // press save again.
    m_saving = false;
    m_save->setEnabled(true);
    if (!created.has_value()) {
        const QString error = created.error();
        crmErrorBar(this, error);
        co_return;
    }
    const std::optional<Customer> customer = created.value();
    if (!customer) {
        // Stored, but it could not be told apart in the list: the cashier picks it there rather
        // than saving it a second time.
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(SnackBarOptions{.text = QStringLiteral("Pelanggan tersimpan, silakan pilih dari daftar"),
                                                    .kind = SnackBarKind::Success,
                                                    .durationMs = 4000});
        // Rejects although the customer was stored: accepting would close the sheet, where the
        // cashier still has to pick.
        reject();
        co_return;
    }
    // Selected before accept(), so whoever resumes when the dialog ends already finds the new
    // customer.
    setState(m_container, selectedCustomerProvider, customer);
    accept();
}
