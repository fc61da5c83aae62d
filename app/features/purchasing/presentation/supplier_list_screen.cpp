/*
 * Shows suppliers as cards under a search field and lets the user add, edit and delete them. A
 * reload passes the search text to the repository and lets the list page turn the answer into
 * cards, whose buttons carry their own copy of the supplier into the editor or the delete
 * question. The editor sheet serves both new and existing suppliers and reports back through a
 * callback that reloads the list. Deleting and saving suspend while they wait, so they keep a
 * guarded pointer and the container's alive flag in locals and test both before touching members
 * again.
 */
#include "features/purchasing/presentation/supplier_list_screen.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/purchasing/data/supplier_repository.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

namespace {

// Absent and empty text count alike, so a phone stored as "" gets no row. The text is not trimmed:
// a single blank still counts as shown.
bool supplierTextShown(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

// The stock hub's "Suppliers" action.
static const InventoryHubScreen supplierHubScreen(InventoryHubLink::Suppliers, [](ProviderContainer& c) -> QWidget* {
    // Created without a parent, so the caller of this factory has to place the widget and own it.
    return new SupplierListScreen(c);
});

SupplierListScreen::SupplierListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("SupplierListScreen"));
    setWindowTitle(purchasingText("supplierTitle"));

    // Called without a supplier, which opens the editor in its "add" form. The returned task is
    // dropped; a QCoro task starts at once and runs on without its handle.
    purchasing_ui::addHeaderAction(this, AppIcon::Plus, purchasingText("supplierAdd"), QStringLiteral("supplierAddAction"),
                                   [this] { _showSupplierEditor(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("supplierSearch"));
    m_search->setPlaceholderText(purchasingText("supplierSearch"));
    m_search->setAccessibleName(purchasingText("supplierSearch"));
    m_search->addAction(appIcon(AppIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:#F5F5F5;border:none;border-radius:12px;padding:10px;}"));
    // Typing alone does nothing; Enter loads.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { reload(); });
    column->addWidget(m_search);

    m_page = new purchasing_ui::ListPage(purchasingText("supplierLoading"), QStringLiteral("supplierListError"),
                                         QStringLiteral("supplierListEmpty"), purchasingText("supplierNoneFound"),
                                         QMargins(0, 16, 0, 16), this);
    m_page->setUnreadableNoun(QStringLiteral("pemasok"));
    m_page->scroll()->setObjectName(QStringLiteral("supplierList"));
    // The stretch of 1 gives the list all the height the search field leaves over.
    column->addWidget(m_page, 1);

    // Comes last because reload() reads m_search and m_page, which must both exist by then.
    reload();
}

QString SupplierListScreen::errorText() const
{
    return m_page->errorText();
}

// Reads the search field at the moment of the call, not at the last Enter. A reload after a save
// or delete therefore also applies text that was typed but not yet confirmed.
QCoro::Task<void> SupplierListScreen::reload()
{
    auto repository = m_container.read(supplierRepositoryProvider);
    auto loading = m_page->load(m_container.aliveFlag(), repository->getSuppliers(m_search->text()), m_suppliers,
                                [this](const Supplier& s) { return buildCard(s); });
    // When this yields false the coroutine ends without touching the screen again, and loaded() is
    // not emitted.
    const bool shown = co_await std::move(loading);
    if (shown)
        Q_EMIT loaded();
}

// Builds one card from top to bottom: name with status pill, contact rows, divider, buttons. The
// list page calls it through the builder given in reload().
QWidget* SupplierListScreen::buildCard(const Supplier& supplier)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    // One line cut with "…": a long name must not push the pill or the buttons off a till screen.
    auto* name = new ElidedLabel(body);
    name->setObjectName(QStringLiteral("supplierName"));
    name->setStyleSheet(purchasing_ui::boldStyle());
    name->setFullText(supplier.name());
    top->addWidget(name, 1);
    QWidget* pill = supplier.isActive()
        ? purchasing_ui::statusPill(purchasingText("supplierActive"), QColor::fromRgba(purchasing_ui::kGreen), AppIcon::CheckCircle, body)
        : purchasing_ui::statusPill(purchasingText("supplierInactive"), QColor::fromRgba(purchasing_ui::kGrey), AppIcon::Clock, body);
    pill->setObjectName(QStringLiteral("supplierStatus"));
    top->addWidget(pill);
    column->addLayout(top);
    // The order here is the order on the card. A supplier with only a phone and an address gets
    // two rows, phone first.
    const std::pair<AppIcon, std::optional<QString>> rows[] = {{AppIcon::Person, supplier.contactName()},
                                                                {AppIcon::Phone, supplier.phone()},
                                                                {AppIcon::Email, supplier.email()},
                                                                {AppIcon::Pin, supplier.address()}};
    for (const auto& [icon, text] : rows)
        if (supplierTextShown(text)) {
            // The optional may be dereferenced here only because supplierTextShown() has just
            // ruled out an absent value.
            QWidget* row = purchasing_ui::infoRow(icon, *text, body, true);
            row->setObjectName(QStringLiteral("supplierInfoRow"));
            column->addWidget(row);
        }
    column->addWidget(purchasing_ui::divider(body));
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* edit = new QPushButton(appIcon(AppIcon::Pencil, QColor(0x42, 0x42, 0x42)), purchasingText("supplierEditButton"), body);
    edit->setObjectName(QStringLiteral("supplierEdit"));
    edit->setFlat(true);
    // The supplier is captured by value: the reference passed to buildCard() is good only for that
    // call, while the click comes later, possibly after m_suppliers has been refilled.
    connect(edit, &QPushButton::clicked, this, [this, supplier] { _showSupplierEditor(supplier); });
    actions->addWidget(edit);
    auto* del = new QPushButton(appIcon(AppIcon::Delete, QColor::fromRgba(purchasing_ui::kRed)), purchasingText("supplierDeleteButton"), body);
    del->setObjectName(QStringLiteral("supplierDelete"));
    del->setFlat(true);
    del->setStyleSheet(QStringLiteral("color:#E53935;"));
    connect(del, &QPushButton::clicked, this, [this, supplier] { _deleteSupplier(supplier); });
    actions->addWidget(del);
    column->addLayout(actions);
    QWidget* card = purchasing_ui::card(body, 16, m_page->listPage());
    card->setObjectName(QStringLiteral("supplierCard"));
    // Ties the card to its supplier by id, so it can be found without relying on its position or
    // on a name that two suppliers may share.
    card->setProperty("supplierId", supplier.id());
    return card;
}

// An empty optional means a new supplier; a filled one is edited.
QCoro::Task<void> SupplierListScreen::_showSupplierEditor(std::optional<Supplier> supplier)
{
    // The sheet's callback can run after this screen is gone, so it holds a guarded pointer that
    // turns null instead of a bare this.
    QPointer<SupplierListScreen> self(this);
    auto* content = new SupplierEditorSheet(m_container, supplier, [self] {
        if (self)
            self->reload();
    });
    // Emitted before the sheet is shown, so listeners get the content widget first.
    Q_EMIT sheetOpened(content);
    BottomSheetOptions options;
    options.maxWidth = 640;
    auto task = showModalBottomSheet(this, content, options);
    // Nothing follows the wait. The list is refreshed by the callback alone, so closing the sheet
    // without saving reloads nothing.
    co_await std::move(task);
}

QCoro::Task<void> SupplierListScreen::_deleteSupplier(Supplier supplier)
{
    // One press, one question, one request.
    if (m_deleting.contains(supplier.id()))
        co_return;
    // Must be set before the first co_await: the event loop runs while the question is open, and a
    // second press would otherwise pass the check above. Keyed by id, so another supplier's delete
    // is not blocked.
    m_deleting.insert(supplier.id());
    QPointer<SupplierListScreen> self(this);
    // Fetched before suspending, because m_container is a member and cannot be read once the
    // screen has been destroyed.
    auto alive = m_container.aliveFlag();
    auto ask = showConfirmDialog(this, purchasingText("supplierDeleteTitle"),
                                 purchasingText("supplierDeleteQuestion").arg(supplier.name()),
                                 purchasingText("supplierDeleteButton"), purchasingText("supplierCancel"), true);
    const bool yes = co_await std::move(ask);
    if (!*alive || !self)
        co_return;
    if (!yes) {
        // Cancelling frees the id, so the same supplier can be asked about again.
        m_deleting.remove(supplier.id());
        co_return;
    }
    auto repository = m_container.read(supplierRepositoryProvider);
    // A local of the coroutine, so it outlives the request and can still be asked afterwards
    // whether the outcome is unknown.
    const KeyedWrite write;
    auto task = repository->deleteSupplier(supplier.id(), write);
    const Result<bool> result = co_await std::move(task);
    if (!*alive || !self || !isPageStillShown(self))
        co_return;
    // Freed before the result is examined, so a refused delete can be tried again.
    m_deleting.remove(supplier.id());
    if (!result) {
        purchasing_ui::snack(this, result.error(), SnackBarKind::Error);
        // Only the answer may have been lost: show the list as the back office now holds it, not a
        // supplier whose second delete would be refused.
        if (write.outcomeUnknown())
            reload();
        co_return;
    }
    // The list is fetched again rather than the card being taken out here, so it also picks up
    // changes made elsewhere.
    reload();
}

// ---- SupplierEditorSheet

SupplierEditorSheet::SupplierEditorSheet(ProviderContainer& container, std::optional<Supplier> supplier,
                                         std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), m_container(container), m_supplier(std::move(supplier)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("SupplierEditorSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);
    m_close = new QPushButton(appIcon(AppIcon::Close, QColor(0x61, 0x61, 0x61)), QString(), this);
    m_close->setObjectName(QStringLiteral("supplierEditorClose"));
    m_close->setFlat(true);
    m_close->setAccessibleName(purchasingText("supplierClose"));
    m_close->setToolTip(purchasingText("supplierClose"));
    // The enclosing sheet is looked up at the click, since during construction this widget has not
    // yet been put into one. Outside a sheet the button does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (auto* sheet = ModalBottomSheet::of(this))
            sheet->dismiss();
    });
    // Whether m_supplier is set picks the heading here and, in _save(), the choice between update
    // and create.
    QWidget* header = purchasing_ui::sectionHeader(purchasingText(m_supplier ? "supplierEdit" : "supplierAdd"), QString(), m_close, this);
    header->setObjectName(QStringLiteral("supplierEditorHeader"));
    column->addWidget(header);

    // Adds the label and the field to the column as well as returning the field, so the order of
    // the calls is the order on screen.
    auto addField = [this, column](const char* labelKey, AppIcon icon, const char* name) {
        QLabel* label = nullptr;
        QLineEdit* edit = purchasing_ui::iconField(purchasingText(labelKey), icon, this, &label);
        edit->setObjectName(QLatin1String(name));
        column->addWidget(label);
        column->addWidget(edit);
        return edit;
    };
    m_nameController = addField("supplierName", AppIcon::Store, "supplierNameField");
    m_nameController->setPlaceholderText(purchasingText("supplierName"));
    // Created between two addField calls so that it sits directly under the name field. It stays
    // hidden until _save() finds the name empty.
    m_nameError = new QLabel(this);
    m_nameError->setObjectName(QStringLiteral("supplierNameError"));
    m_nameError->setStyleSheet(QStringLiteral("color:#E53935;"));
    m_nameError->hide();
    column->addWidget(m_nameError);
    m_contactController = addField("supplierContact", AppIcon::Person, "supplierContactField");
    m_phoneController = addField("supplierPhone", AppIcon::Phone, "supplierPhoneField");
    // A hint steers the on-screen keyboard but does not validate: a hardware keyboard can still
    // enter other characters, and _save() takes the text as it is.
    m_phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_emailController = addField("supplierEmail", AppIcon::Email, "supplierEmailField");
    m_emailController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_addressController = addField("supplierAddress", AppIcon::Pin, "supplierAddressField");
    // Absent values become empty text, so the form cannot tell the two apart. _save() flattens the
    // stored supplier in the same way before comparing.
    if (m_supplier) {
        m_nameController->setText(m_supplier->name());
        m_contactController->setText(m_supplier->contactName().value_or(QString()));
        m_phoneController->setText(m_supplier->phone().value_or(QString()));
        m_emailController->setText(m_supplier->email().value_or(QString()));
        m_addressController->setText(m_supplier->address().value_or(QString()));
    }

    m_save = purchasing_ui::filledButton(purchasingText("supplierSave"), purchasing_ui::kBrand, this);
    m_save->setObjectName(QStringLiteral("supplierSave"));
    connect(m_save, &QPushButton::clicked, this, [this] { _save(); });
    column->addSpacing(8);
    column->addWidget(m_save);
    m_nameController->setFocus();
}

// Checks the name, builds a record from the form, then creates it directly or, for an existing
// supplier, reads the current one and merges first. On success the sheet closes and the list
// reloads; on failure it stays open with the text typed.
QCoro::Task<void> SupplierEditorSheet::_save()
{
    // The button is disabled while a save runs; a second press that slips through is ignored.
    if (m_saving)
        co_return;
    // Not trimmed: a name of blanks passes, as the back office decides.
    if (m_nameController->text().isEmpty()) {
        m_nameError->setText(purchasingText("supplierRequired"));
        m_nameError->show();
        m_nameController->setFocus();
        co_return;
    }
    // Clears the message a previous attempt may have left.
    m_nameError->hide();
    // Set before the first co_await so that a second press meets the guard. The return for an
    // empty name comes earlier and so has nothing to undo.
    m_saving = true;
    purchasing_ui::setButtonBusy(m_save, true, purchasingText("supplierSave"));
    SupplierFields f;
    // A new supplier has no id yet and carries 0.
    f.id = m_supplier ? m_supplier->id() : 0;
    f.name = m_nameController->text();
    f.contactName = m_contactController->text();
    f.phone = m_phoneController->text();
    f.email = m_emailController->text();
    f.address = m_addressController->text();
    // The form has no field for this, so an edit keeps the supplier's value and a new supplier
    // starts active.
    f.isActive = m_supplier ? m_supplier->isActive() : true;
    const Supplier record(std::move(f));
    QPointer<SupplierEditorSheet> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(supplierRepositoryProvider);
    QJsonObject content = record.toJson();
    // With the id included, two suppliers with identical fields still give different bodies for
    // the key, while a second press on an unchanged form gives the same one.
    content.insert(QStringLiteral("id"), record.id());
    const KeyedWrite write{m_key.forBody(content)};
    // Only a starting value: both branches below overwrite it or leave the coroutine.
    Result<Supplier> result = Err(QString());
    if (m_supplier) {
        // Only what the user changed goes, over the supplier as head office holds it now.
        const auto formOf = [](const Supplier& s) {
            // Puts a supplier through the same flattening as the form. One stored without a phone
            // shows "" in the field and "" here, so an untouched field does not look like an edit.
            SupplierFields g;
            g.id = s.id();
            g.name = s.name();
            g.contactName = s.contactName().value_or(QString());
            g.phone = s.phone().value_or(QString());
            g.email = s.email().value_or(QString());
            g.address = s.address().value_or(QString());
            g.isActive = s.isActive();
            return Supplier(std::move(g)).toJson();
        };
        const qint64 id = m_supplier->id();
        auto reading = repository->getSuppliers(QString());
        const Result<RecordList<Supplier>> all = co_await std::move(reading);
        if (!*alive || !self)
            co_return;
        // Starts as an error and is replaced only by a match. A failed read keeps its own message;
        // a successful read without this id means the supplier is gone.
        Result<QJsonObject> current = Err(all ? purchasingText("supplierGone") : all.error());
        // A failed read loops over an empty list and so leaves the error in place.
        for (const Supplier& s : all ? *all : RecordList<Supplier>())
            if (s.id() == id)
                current = formOf(s);
        // Translates JSON keys into the form's labels: "phone" gives the supplierPhone text. A key
        // not listed comes back unchanged.
        const EditFieldNames names{[](const QString& key) {
                                       return key == QLatin1String("contact_name") ? purchasingText("supplierContact")
                                              : key == QLatin1String("phone")      ? purchasingText("supplierPhone")
                                              : key == QLatin1String("email")      ? purchasingText("supplierEmail")
                                              : key == QLatin1String("address")    ? purchasingText("supplierAddress")
                                                                                   : key;
                                   },
                                   {}};
        // The order matters: the supplier as the sheet opened, as typed, and as just read.
        // Comparing the first two gives the user's changes; only the third shows what was changed
        // elsewhere meanwhile.
        auto merging = editToSend(this, formOf(*m_supplier), record.toJson(), current, names);
        const EditToSend edit = co_await std::move(merging);
        if (!*alive || !self)
            co_return;
        // Without a body nothing is sent. The refusal text is shown if there is one, otherwise a
        // general "not saved" message.
        if (!edit.body) {
            const QString why = edit.refusal.isEmpty() ? purchasingText("supplierNotSaved") : edit.refusal;
            // _save() does not clear m_saving itself; it hands the flag over together with the
            // button here and again after the request.
            purchasing_ui::saveCameBack(this, std::optional<QString>(why), m_save, purchasingText("supplierSave"), m_saving);
            co_return;
        }
        QJsonObject merged = *edit.body;
        // Set explicitly before parsing, so the update names the supplier this sheet was opened
        // for.
        merged.insert(QStringLiteral("id"), id);
        const Result<Supplier> toSend = Supplier::fromJson(merged);
        auto task = repository->updateSupplier(toSend ? *toSend : record, write);
        result = co_await std::move(task);
    } else {
        // A new supplier has no stored version to merge with, so the form's record goes as it is.
        auto task = repository->createSupplier(record, write);
        result = co_await std::move(task);
    }
    if (!*alive || !self)
        co_return;
    if (!purchasing_ui::saveCameBack(this, result, m_save, purchasingText("supplierSave"), m_saving)) {
        // The answer alone may have been lost: the list behind shows what the back office holds,
        // so a closed sheet does not leave a stale list that invites adding the supplier again.
        if (!result && write.outcomeUnknown() && m_onSaved)
            m_onSaved();
        co_return;
    }
    // The sheet and the callback are fetched before dismissing, because closing may destroy this
    // widget and its members with it.
    auto* sheet = ModalBottomSheet::of(this);
    const std::function<void()> onSaved = m_onSaved;
    if (sheet)
        sheet->dismiss();
    // Runs from the local copy and touches no member, so it works even if this widget is already
    // gone.
    if (onSaved)
        onSaved();
}
