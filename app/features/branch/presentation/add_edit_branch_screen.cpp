/*
 * Shows the form that adds or edits a branch and sends the result through BranchRepository.
 * build() makes the widgets from m_branch and m_switches, formInput() turns them back into a
 * BranchInput, and m_opened keeps that value as it stood when the record was filled in. _reread()
 * may refresh an untouched form from the server; _save() creates a branch or merges the user's
 * changes over the server's current record. The actions are coroutines and the screen can be
 * destroyed while they wait, so they hold a QPointer and test it afterwards. _save() and _delete()
 * refuse to start while m_busy is set.
 */
#include "features/branch/presentation/add_edit_branch_screen.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/settings/presentation/location_picker_screen.h"
#include "features/store/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds the key, the English text and the Indonesian text. %1 is the store's word for a
// branch, filled in by the caller with label(), so both languages of a row must carry it or the
// word is lost. Keys are plain strings that the compiler does not check against their uses.
const L10nTable branchFormTexts({
    {"branchFormNewTitle", "New %1", "%1 Baru"},
    {"branchFormEditTitle", "Edit Profile", "Edit Profil"},
    {"branchFormDelete", "Delete %1", "Hapus %1"},
    {"branchFormSave", "Save %1", "Simpan %1"},
    {"branchFormSaving", "Saving...", "Menyimpan..."},
    {"branchFormBasicInfo", "Basic Information", "Informasi Dasar"},
    {"branchFormName", "%1 Name", "Nama %1"},
    {"branchFormNameHint", "e.g. Downtown Store", "misal: Toko Pusat Kota"},
    {"branchFormAddress", "Address", "Alamat"},
    {"branchFormAddressHint", "e.g. 123 Main St", "misal: Jl. Utama No. 123"},
    {"branchFormPhone", "Phone", "Telepon"},
    {"branchFormPhoneHint", "e.g. +62 812...", "misal: +62 812..."},
    {"branchFormEmail", "Email", "Email"},
    {"branchFormEmailHint", "branch@example.com", "cabang@contoh.com"},
    {"branchFormEmailVerified", "Email Verified", "Email Terverifikasi"},
    {"branchFormEmailUnverified", "Email Unverified", "Email Belum Terverifikasi"},
    {"branchFormEnterCode", "Enter Code", "Masukkan Kode"},
    {"branchFormTaxFees", "Tax & Fees", "Pajak & Biaya"},
    {"branchFormPpn", "PPN (VAT)", "PPN"},
    {"branchFormRate", "Rate (%)", "Rate (%)"},
    {"branchFormServiceFee", "Service Fee", "Biaya Layanan"},
    {"branchFormServiceFeeAmount", "Amount (Rp)", "Jumlah (Rp)"},
    {"branchFormFoodCourtNotice", "Tax, fees, and table/shift management are managed globally by the Food Court management.",
     "Pajak, biaya, serta manajemen meja/shift dikelola secara global oleh manajemen Pujasera."},
    {"branchFormFeatures", "Features", "Fitur"},
    {"branchFormShift", "Shift Management", "Manajemen Shift"},
    {"branchFormShiftLine", "Track cash register shifts and sales", "Pantau shift kasir dan penjualan"},
    {"branchFormAdvanced", "Advanced Features", "Advanced Features"},
    {"branchFormKitchen", "Kitchen Display System", "Sistem Layar Dapur"},
    {"branchFormKitchenLine", "Enable real-time order screen for kitchen", "Aktifkan layar pesanan real-time untuk dapur"},
    {"branchFormCommission", "Override Commission", "Timpa Komisi"},
    {"branchFormCommissionRate", "Commission Rate (%)", "Tingkat Komisi (%)"},
    {"branchFormAttendance", "Attendance Settings", "Pengaturan Absensi"},
    {"branchFormRadius", "Attendance Radius (meters)", "Radius Absensi (meter)"},
    {"branchFormRadiusHint", "e.g. 100", "misal: 100"},
    {"branchFormPickLocation", "Pick location on Map", "Pick location on Map"},
    {"branchFormLatitude", "Latitude", "Latitude"},
    {"branchFormLatitudeHint", "e.g. -6.123", "misal: -6.123"},
    {"branchFormLongitude", "Longitude", "Longitude"},
    {"branchFormLongitudeHint", "e.g. 106.123", "misal: 106.123"},
    {"branchFormDeleteQuestion", "Are you sure you want to delete this %1? This action cannot be undone.",
     "Apakah Anda yakin ingin menghapus %1 ini? Tindakan ini tidak dapat dibatalkan."},
    {"branchFormCancel", "Cancel", "Batal"},
    {"branchFormDeleteConfirm", "Delete", "Hapus"},
    {"branchFormVerifyTitle", "Verify Email", "Verifikasi Email"},
    {"branchFormVerifyLine", "Enter the verification code sent to your email:",
     "Masukkan kode verifikasi yang dikirim ke email Anda:"},
    {"branchFormVerifyCode", "Verification Code", "Kode Verifikasi"},
    {"branchFormVerify", "Verify", "Verifikasi"},
});

// Looks the key up in the language current at the time of the call; text already set on a widget
// does not follow a later change of language.
QString branchFormText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// A field's label, for the question about a field changed on both sides.
QString branchFieldLabel(const QString& key)
{
    // A rate and its on/off switch share one label, so tax_ppn and is_ppn_enabled both ask about
    // PPN. The lookup is by exact text, so the keys have to be spelled as in the request body.
    static const QHash<QString, QString> labels{
        {QStringLiteral("tax_ppn"), QStringLiteral("PPN")},          {QStringLiteral("is_ppn_enabled"), QStringLiteral("PPN")},
        {QStringLiteral("tax_pb1"), QStringLiteral("PB1")},          {QStringLiteral("is_pb1_enabled"), QStringLiteral("PB1")},
        {QStringLiteral("service_fee"), branchFormText("branchFormServiceFee")},
        {QStringLiteral("is_service_fee_enabled"), branchFormText("branchFormServiceFee")},
        {QStringLiteral("is_shift_enabled"), branchFormText("branchFormShift")},
        {QStringLiteral("is_kitchen_display_enabled"), branchFormText("branchFormKitchen")},
        {QStringLiteral("attendance_radius"), branchFormText("branchFormRadius")},
        {QStringLiteral("latitude"), branchFormText("branchFormLatitude")},
        {QStringLiteral("longitude"), branchFormText("branchFormLongitude")},
    };
    // A key without an entry comes back as it stands, so a field added later still has some name
    // in the question.
    return labels.value(key, key);
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    // Upper case is applied here, not in the text table, because a text can serve elsewhere too:
    // branchFormTaxFees is also the heading of the food court notice.
    auto* label = new QLabel(text.toUpper(), parent);
    QFont f = label->font();
    f.setPixelSize(13);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; margin-top: 12px;").arg(QColor(AppColors::primaryDark).name()));
    return label;
}

// Places the caption and the edit in `column` but makes both children of `parent`, because the
// column may be a nested layout that belongs to no widget yet, as the latitude and longitude
// columns are.
QLineEdit* addField(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& hint,
                    const QString& objectName)
{
    auto* caption = new QLabel(label, parent);
    AppTheme::markFieldLabel(caption);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    caption->setBuddy(edit);
    // The caption is a separate widget and the placeholder is just an example value, so the edit
    // gets its own name for screen readers.
    edit->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(edit);
    return edit;
}

// Makes the edit without placing it. build() needs the field even in layouts that do not show it;
// where it is shown, switchPanel() gives it a caption and a position.
QLineEdit* decimalEdit(QWidget* parent, const QString& objectName, const QString& accessibleName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // This guides on-screen keyboards and does not restrict the text: letters can still come from
    // a hardware keyboard or the clipboard, which is why _save() validates the number fields.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setAccessibleName(accessibleName);
    return edit;
}

// A switch with its title and an optional line under it.
QCheckBox* switchRow(QVBoxLayout* column, QWidget* parent, const QString& title, const QString& line,
                     const QString& objectName)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(objectName);
    QFont f = box->font();
    f.setWeight(QFont::DemiBold);
    box->setFont(f);
    column->addWidget(box);
    // switchPanel() passes an empty line because its input takes that place; without this test an
    // empty label would leave a gap above it.
    if (!line.isEmpty()) {
        auto* caption = new QLabel(line, parent);
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("color: %1; margin-left: 26px;").arg(QColor(AppColors::textSecondary).name()));
        column->addWidget(caption);
        // The line is a label of its own, so it is attached to the switch as well for screen
        // readers.
        box->setAccessibleDescription(line);
    }
    return box;
}

// A switch whose decimal input, with its caption and the unit beside it, shows while it is on.
QCheckBox* switchPanel(QVBoxLayout* column, QWidget* parent, const QString& title, const QString& inputLabel,
                       const QString& prefix, const QString& suffix, QLineEdit* input, const QString& objectName)
{
    auto* box = switchRow(column, parent, title, QString(), objectName);
    auto* panel = new QWidget(parent);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(26, 0, 0, 0);
    auto* caption = new QLabel(inputLabel, panel);
    AppTheme::markFieldLabel(caption);
    caption->setBuddy(input);
    inner->addWidget(caption);
    auto* row = new QHBoxLayout();
    if (!prefix.isEmpty())
        row->addWidget(new QLabel(prefix, panel));
    // The input was created under the form. Inside the panel it hides and shows with the switch,
    // and a findChildren() on the form still reaches it, because that search goes down through
    // nested widgets.
    input->setParent(panel);
    row->addWidget(input, 1);
    if (!suffix.isEmpty())
        row->addWidget(new QLabel(suffix, panel));
    inner->addLayout(row);
    column->addWidget(panel);
    // A new checkbox is off, so the panel starts hidden. The connection has to exist before the
    // caller sets the stored value: setChecked(true) emits toggled and opens the panel, while
    // setChecked(false) on a fresh box emits nothing and leaves it closed.
    panel->setVisible(false);
    QObject::connect(box, &QCheckBox::toggled, panel, &QWidget::setVisible);
    return box;
}

// The verification code dialog; resolves to the code typed, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askVerificationCode(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("verifyEmailDialog"));
    dialog->setWindowTitle(branchFormText("branchFormVerifyTitle"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(branchFormText("branchFormVerifyLine"), dialog));
    auto* caption = new QLabel(branchFormText("branchFormVerifyCode"), dialog);
    AppTheme::markFieldLabel(caption);
    auto* code = new QLineEdit(dialog);
    code->setObjectName(QStringLiteral("verificationCodeField"));
    code->setAccessibleName(branchFormText("branchFormVerifyCode"));
    caption->setBuddy(code);
    column->addWidget(caption);
    column->addWidget(code);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(branchFormText("branchFormCancel"), QDialogButtonBox::RejectRole);
    AppTheme::markSecondaryButton(cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* verify = buttons->addButton(branchFormText("branchFormVerify"), QDialogButtonBox::AcceptRole);
    verify->setObjectName(QStringLiteral("confirmButton"));
    // As the default button it answers Enter in the code field; its AcceptRole then makes the
    // button box emit accepted, which closes the dialog with a result.
    verify->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // `code` is a child of the dialog, so its text is fetched by the callback, which is handed the
    // dialog, and not after the wait, when the dialog may be gone.
    co_return co_await showDialog(dialog, [code](QDialog&) { return code->text(); });
}

} // namespace

// _pickLocation() reaches the map through this provider, so the form depends on a function that
// takes a starting point and yields a chosen one, not on LocationPickerScreen itself.
const Provider<BranchLocationPicker> branchLocationPickerProvider(
    QStringLiteral("branchLocationPickerProvider"), [](Ref& ref) -> BranchLocationPicker {
        // The picker keeps the container's address and not `ref`, which is just a parameter of
        // this call. The container must therefore outlive a picker taken from it.
        ProviderContainer* container = &ref.container();
        return [container](QWidget* from, std::optional<double> latitude, std::optional<double> longitude) {
            return LocationPickerScreen::pick(*container, from, latitude, longitude);
        };
    });

AddEditBranchScreen::AddEditBranchScreen(ProviderContainer& container, std::optional<Branch> branch, QWidget* parent)
    : QWidget(parent), m_container(container), m_branch(std::move(branch))
{
    setObjectName(QStringLiteral("AddEditBranchScreen"));
    // This comes before build(), which reads m_switches to set the checkboxes. The values go in by
    // position and are all booleans, so two swapped entries would still compile; fillFrom()
    // repeats the same order and has to change with it.
    if (m_branch) {
        const Branch& b = *m_branch;
        m_switches = Switches{b.isPpnEnabled(),          b.isPb1Enabled(),   b.isServiceFeeEnabled(),
                              b.isTableManagementEnabled(), b.isShiftEnabled(), b.isKitchenDisplayEnabled(),
                              b.isCommissionOverride()};
    }
    build();
    // The snapshot goes through formInput(), the same path as the later comparisons, so a value
    // changed by its text formatting does not look like an edit. It is taken before _reread(),
    // which compares the form with it. A new branch has no record to compare with or read again.
    if (m_branch) {
        m_opened = formInput();
        _reread();
    }
}

AddEditBranchScreen::~AddEditBranchScreen() = default;

// The store supplies its own word for a branch. Without a user or a store the static default is
// used, so titles and buttons still have a name to show.
QString AddEditBranchScreen::label() const
{
    const auto& user = m_container.read(currentUserProvider);
    if (user && user->store())
        return user->store()->shownBranchLabel();
    return auth::Store::shownBranchWord(false);
}

void AddEditBranchScreen::build()
{
    // Role and store type are read once, at building time; a later change of user does not alter
    // the widgets already made.
    const auto& user = m_container.read(currentUserProvider);
    const bool isOwner = user && user->isOwner();
    const bool foodCourt = user && user->store() && user->store()->isFoodcourt();
    const QString unit = label();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    setWindowTitle(m_branch ? branchFormText("branchFormEditTitle") : branchFormText("branchFormNewTitle").arg(unit));
    // A new branch has nothing to delete, and among users just the owner gets the button.
    // setBusy() therefore tests m_deleteButton before using it.
    if (m_branch && isOwner) {
        m_deleteButton = makeHeaderIconButton(AppIcon::Delete, branchFormText("branchFormDelete").arg(unit), this);
        m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
        connect(m_deleteButton, &QToolButton::clicked, this, [this] { _delete(); });
        PageHeader::of(this)->addAction(m_deleteButton);
    }

    // The form has no parent yet. It is handed to a CentredColumn and through that to the scroll
    // area once its content is complete.
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(8);

    // 1. Basic information
    column->addWidget(sectionTitle(branchFormText("branchFormBasicInfo"), form));
    _nameController = addField(column, form, branchFormText("branchFormName").arg(unit), branchFormText("branchFormNameHint"),
                               QStringLiteral("nameField"));
    _addressController = addField(column, form, branchFormText("branchFormAddress"), branchFormText("branchFormAddressHint"),
                                  QStringLiteral("addressField"));
    _phoneController = addField(column, form, branchFormText("branchFormPhone"), branchFormText("branchFormPhoneHint"),
                                QStringLiteral("phoneField"));
    _emailController = addField(column, form, branchFormText("branchFormEmail"), branchFormText("branchFormEmailHint"),
                                QStringLiteral("emailField"));
    if (m_branch) {
        _nameController->setText(m_branch->name());
        // An absent text becomes an empty one, as in BranchInput::fromBranch(), so an address the
        // branch never had and an untouched empty field compare equal.
        _addressController->setText(m_branch->address().value_or(QString()));
        _phoneController->setText(m_branch->phone().value_or(QString()));
        _emailController->setText(m_branch->email().value_or(QString()));
    }
    // Without a stored email there is nothing to verify, so no badge is made. A verified address
    // gets the badge alone; an unverified one also gets the button that opens the code dialog.
    if (m_branch && !_emailController->text().isEmpty()) {
        auto* badge = new QFrame(form);
        badge->setObjectName(QStringLiteral("emailBadge"));
        const bool verified = m_branch->isEmailVerified();
        // The background is tied to the object name, so the labels inside take just the text
        // colour and do not draw a rounded box of their own.
        badge->setStyleSheet(verified ? QStringLiteral("#emailBadge { background: #E8F7EF; border-radius: 8px; } "
                                                       "QLabel { color: #15803D; }")
                                      : QStringLiteral("#emailBadge { background: #FFF4E5; border-radius: 8px; } "
                                                       "QLabel { color: #B45309; }"));
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(12, 6, 6, 6);
        auto* symbol = new QLabel(badge);
        symbol->setPixmap(appIconPixmap(verified ? AppIcon::ShieldCheck : AppIcon::Warning,
                                        verified ? QColor(0x15803D) : QColor(0xB45309), 18));
        row->addWidget(symbol);
        auto* text = new QLabel(verified ? branchFormText("branchFormEmailVerified") : branchFormText("branchFormEmailUnverified"), badge);
        text->setObjectName(QStringLiteral("emailBadgeText"));
        row->addWidget(text, 1);
        if (!verified) {
            auto* enter = new QPushButton(branchFormText("branchFormEnterCode"), badge);
            enter->setObjectName(QStringLiteral("verifyEmailButton"));
            enter->setProperty("textButton", true);
            connect(enter, &QPushButton::clicked, this, [this] { _verifyEmail(); });
            row->addWidget(enter);
        }
        column->addWidget(badge);
    }

    // Decimal fields, filled with the stored value unchanged.
    const auto numberText = [this](double (Branch::*get)() const) {
        return m_branch ? decimalTextWithPoint(((*m_branch).*get)()) : QStringLiteral("0");
    };
    // The PPN, PB1, service fee and commission inputs are created in every layout, shown or not,
    // because formInput() and fillFrom() use them without a null check. A hidden one carries the
    // branch's value through a save.
    _ppnController = decimalEdit(form, QStringLiteral("ppnField"), branchFormText("branchFormRate"));
    _ppnController->setText(numberText(&Branch::taxPpn));
    // PB1 has no switch on this form, so its field stays hidden. For a branch with PB1 enabled at
    // 10, this field keeps the 10 and m_switches.pb1 keeps true, and formInput() gives both back.
    _pb1Controller = decimalEdit(form, QStringLiteral("pb1Field"), QStringLiteral("PB1"));
    _pb1Controller->setText(numberText(&Branch::taxPb1));
    _pb1Controller->hide();
    settings_ui::markPercentField(_ppnController);
    settings_ui::markPercentField(_pb1Controller);
    _serviceFeeController = decimalEdit(form, QStringLiteral("serviceFeeField"), branchFormText("branchFormServiceFeeAmount"));
    settings_ui::markAmountField(_serviceFeeController);
    // fillFrom() formats the fee with amountFieldText() too, so the same fee gives the same text
    // whether it came from the list's copy or from the server.
    _serviceFeeController->setText(m_branch ? amountFieldText(m_branch->serviceFee()) : QStringLiteral("0"));
    _commissionRateController = decimalEdit(form, QStringLiteral("commissionRateField"), branchFormText("branchFormCommissionRate"));
    _commissionRateController->setText(numberText(&Branch::commissionRate));
    settings_ui::markPercentField(_commissionRateController);

    // 2. Tax and fees (the food court's management sets them for every tenant)
    if (foodCourt) {
        auto* notice = settings_ui::makeInfoBox(branchFormText("branchFormTaxFees"), {branchFormText("branchFormFoodCourtNotice")}, form);
        notice->setObjectName(QStringLiteral("foodCourtNotice"));
        column->addWidget(notice);
        // These two stay children of the form but sit in no layout, so left visible they would be
        // drawn at its top left corner over other content. Their switches are not built here
        // either; m_switches keeps the branch's stored values for both.
        _ppnController->hide();
        _serviceFeeController->hide();
    } else {
        auto* section = new QWidget(form);
        section->setObjectName(QStringLiteral("taxSection"));
        auto* inner = new QVBoxLayout(section);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(sectionTitle(branchFormText("branchFormTaxFees"), section));
        auto* ppn = switchPanel(inner, section, branchFormText("branchFormPpn"), branchFormText("branchFormRate"), QString(),
                                QStringLiteral("%"), _ppnController, QStringLiteral("ppnSwitch"));
        auto* fee = switchPanel(inner, section, branchFormText("branchFormServiceFee"), branchFormText("branchFormServiceFeeAmount"),
                                QStringLiteral("Rp "), QString(), _serviceFeeController,
                                QStringLiteral("serviceFeeSwitch"));
        ppn->setChecked(m_switches.ppn);
        fee->setChecked(m_switches.serviceFee);
        // Switching off hides the rate but does not clear it: with 11 in the field and the switch
        // off, formInput() gives taxPpn 11 and isPpnEnabled false, so the rate is there again when
        // the switch goes back on.
        connect(ppn, &QCheckBox::toggled, this, [this](bool on) { m_switches.ppn = on; });
        connect(fee, &QCheckBox::toggled, this, [this](bool on) { m_switches.serviceFee = on; });
        column->addWidget(section);
    }

    // 3. Features
    column->addWidget(sectionTitle(branchFormText("branchFormFeatures"), form));
    auto* shift = switchRow(column, form, branchFormText("branchFormShift"), branchFormText("branchFormShiftLine"), QStringLiteral("shiftSwitch"));
    shift->setChecked(m_switches.shift);
    connect(shift, &QCheckBox::toggled, this, [this](bool on) { m_switches.shift = on; });

    // 4. Advanced features
    column->addWidget(sectionTitle(branchFormText("branchFormAdvanced"), form));
    // Shown to food court tenants as well, because hasKitchenDisplay() reads the branch's own
    // switch in every store type.
    auto* kitchen = switchRow(column, form, branchFormText("branchFormKitchen"), branchFormText("branchFormKitchenLine"),
                              QStringLiteral("kitchenDisplaySwitch"));
    kitchen->setChecked(m_switches.kitchenDisplay);
    connect(kitchen, &QCheckBox::toggled, this, [this](bool on) { m_switches.kitchenDisplay = on; });
    // The form offers the override just to the owner of a food court. For other users the stored
    // rate and switch are not shown, yet formInput() still includes them, so saving does not reset
    // them.
    if (foodCourt && isOwner) {
        auto* commission = switchPanel(column, form, branchFormText("branchFormCommission"), branchFormText("branchFormCommissionRate"),
                                       QString(), QStringLiteral("%"), _commissionRateController,
                                       QStringLiteral("commissionOverrideSwitch"));
        commission->setChecked(m_switches.commissionOverride);
        connect(commission, &QCheckBox::toggled, this, [this](bool on) { m_switches.commissionOverride = on; });
    } else {
        _commissionRateController->hide();
    }

    // 5. Attendance
    column->addWidget(sectionTitle(branchFormText("branchFormAttendance"), form));
    _attendanceRadiusController = addField(column, form, branchFormText("branchFormRadius"), branchFormText("branchFormRadiusHint"),
                                           QStringLiteral("attendanceRadiusField"));
    _attendanceRadiusController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _attendanceRadiusController->setText(numberText(&Branch::attendanceRadius));
    auto* pick = new QPushButton(branchFormText("branchFormPickLocation"), form);
    pick->setIcon(appIcon(AppIcon::Map, QColor(AppColors::primary), 20));
    pick->setObjectName(QStringLiteral("pickLocationButton"));
    pick->setAccessibleName(branchFormText("branchFormPickLocation"));
    AppTheme::markSecondaryButton(pick);
    connect(pick, &QPushButton::clicked, this, [this] { _pickLocation(); });
    column->addWidget(pick);
    auto* coordinates = new QHBoxLayout();
    coordinates->setSpacing(12);
    auto* latColumn = new QVBoxLayout();
    auto* lngColumn = new QVBoxLayout();
    _latitudeController = addField(latColumn, form, branchFormText("branchFormLatitude"), branchFormText("branchFormLatitudeHint"),
                                   QStringLiteral("latitudeField"));
    _longitudeController = addField(lngColumn, form, branchFormText("branchFormLongitude"), branchFormText("branchFormLongitudeHint"),
                                    QStringLiteral("longitudeField"));
    // addField() makes plain text inputs, so the number hint is added here. This keyboard includes
    // the minus sign, which a latitude such as -6.123 needs.
    for (QLineEdit* edit : {_latitudeController, _longitudeController})
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _latitudeController->setText(numberText(&Branch::latitude));
    _longitudeController->setText(numberText(&Branch::longitude));
    coordinates->addLayout(latColumn, 1);
    coordinates->addLayout(lngColumn, 1);
    column->addLayout(coordinates);
    column->addStretch(1);

    // Enter in any field saves, as the button does.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // setBusy() disables the buttons but not the fields, so Enter can still arrive while a
            // request is running.
            if (!m_busy)
                _save();
        });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new settings_ui::CentredColumn(form, 800));
    page->addWidget(scroll, 1);

    // The save button sits below the scroll area, not inside it, so it stays in view however long
    // the form is.
    auto* bottom = new QWidget(this);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 8, 20, 16);
    m_saveButton = new QPushButton(branchFormText("branchFormSave").arg(unit), bottom);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    bottomRow->addWidget(m_saveButton);
    page->addWidget(new settings_ui::CentredColumn(bottom, 800));

    // Uses the same list that _save() validates, so a number field added to numberFields() gets
    // both its message and its check.
    for (QLineEdit* edit : numberFields())
        settings_ui::addFieldMessage(edit);
}

// The inputs that must hold a number before a save. PB1 is left out: its field is hidden in every
// layout, so the user could not correct it. The pointers are set in build(), so this must not be
// called earlier.
QList<QLineEdit*> AddEditBranchScreen::numberFields() const
{
    return {_ppnController,          _serviceFeeController, _commissionRateController, _attendanceRadiusController,
            _latitudeController,     _longitudeController};
}

// Shared by _save() and _delete(): m_busy stops the code paths and the disabled buttons show it.
// An exit that leaves the form open has to pass false again, or the user could not retry.
void AddEditBranchScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_saveButton->setEnabled(!busy);
    m_saveButton->setText(busy ? branchFormText("branchFormSaving") : branchFormText("branchFormSave").arg(label()));
    if (m_deleteButton)
        m_deleteButton->setEnabled(!busy);
}

// Validates first, then creates a new branch, or for an existing one reads the server's record,
// merges the user's changes into it and sends the result. A refusal or an error leaves the form
// open with the text still in it.
QCoro::Task<> AddEditBranchScreen::_save()
{
    if (m_busy)
        co_return;
    // A rate typed in words would be saved as 0 % without a word.
    if (!settings_ui::validateNumberFields(numberFields()))
        co_return;
    // Set before the first wait. While the coroutine is suspended the event loop goes on, and a
    // second click or Enter would otherwise start another save.
    setBusy(true);
    if (!m_container.read(authTokenProvider)) {
        setBusy(false);
        co_return;
    }
    // Taken once, before the waits, so typing while a request runs does not change what is sent.
    BranchInput input = formInput();

    // The local shared pointer keeps the repository alive through the waits, even if the screen is
    // destroyed meanwhile.
    auto repository = m_container.read(branchRepositoryProvider);
    // Becomes null when the screen is destroyed. It is tested after a wait and before the next use
    // of a member, because `this` would then point at freed memory.
    QPointer<AddEditBranchScreen> self(this);
    // The result needs some value at this point; both paths below overwrite it before it is read.
    Result<Branch> saved = Err(QString());
    if (m_branch) {
        input.mapAreaSize = m_branch->mapAreaSize();
        input.mapGridSize = m_branch->mapGridSize();
        // Only what the user changed goes, over the branch as head office holds it now.
        QCoro::Task<Result<Branch>> reading = repository->getServerBranch(m_branch->id());
        const Result<Branch> current = co_await reading;
        if (!self)
            co_return;
        // A failed read does not end the save here. Its error travels inside currentBody, and
        // editToSend() settles what comes of it.
        const Result<QJsonObject> currentBody = current ? Result<QJsonObject>(BranchInput::fromBranch(*current).toJson())
                                                        : Result<QJsonObject>(Err(current.error()));
        const EditFieldNames names{[](const QString& key) { return branchFieldLabel(key); }, {}};
        // The three bodies are the form as opened, the form as it is now and the server's record.
        // Example: PPN was 11 on opening and is still 11 in the form, but the server now has 12.
        // The user did not touch it, so the 12 stands. branchFieldLabel() names the field when
        // both sides changed it.
        auto merging = editToSend(this, m_opened.toJson(), input.toJson(), currentBody, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self)
            co_return;
        // No body means there is nothing to send. A refusal text is shown; an empty one ends the
        // save quietly. Either way the form is freed for further editing.
        if (!edit.body) {
            if (!edit.refusal.isEmpty())
                settings_ui::showMessage(this, edit.refusal, true);
            setBusy(false);
            co_return;
        }
        // updateBranch() takes a whole BranchInput, so the merged body is turned back into one. A
        // key missing from it would be sent as the default of its field, not left out.
        QCoro::Task<Result<Branch>> request = repository->updateBranch(m_branch->id(), BranchInput::fromJson(*edit.body));
        saved = co_await request;
    } else {
        // The key is made for this body and comes from a member, so it outlives one press:
        // pressing again after a lost answer with the same content does not make a second branch.
        QCoro::Task<Result<Branch>> request = repository->createBranch(input, KeyedWrite{m_createKey.forBody(input.toJson())});
        saved = co_await request;
    }
    if (!self)
        co_return;
    // The form closes just when it is still the top page; otherwise pop() would take away a page
    // opened over it.
    if (saved) {
        if (auto* nav = Navigator::of(this); nav && nav->top() == this)
            nav->pop();
        co_return;
    }
    // The error text comes from the repository. The fields are left as they are, so the user can
    // correct them or try again.
    settings_ui::showMessage(this, saved.error(), true);
    setBusy(false);
}

// Reads the whole form into a BranchInput. _save() sends it, while the constructor and _reread()
// use it as a snapshot, so a field left out here would be neither saved nor noticed as changed.
BranchInput AddEditBranchScreen::formInput() const
{
    // A field without a readable number counts as 0, which is why _save() validates before it
    // calls this.
    const auto number = [](const QLineEdit* edit) { return settings_ui::fieldNumber(edit).value_or(0); };
    BranchInput input;
    // The form has no inputs for the map size. Without these lines a branch with a 3000 map would
    // show up here with the default 2000. Taking both from m_branch also makes the opened and the
    // current form agree on them.
    if (m_branch) {
        input.mapAreaSize = m_branch->mapAreaSize();
        input.mapGridSize = m_branch->mapGridSize();
    }
    input.name = _nameController->text();
    input.address = _addressController->text();
    input.phone = _phoneController->text();
    input.email = _emailController->text();
    input.taxPpn = number(_ppnController);
    input.isPpnEnabled = m_switches.ppn;
    input.taxPb1 = number(_pb1Controller);
    input.isPb1Enabled = m_switches.pb1;
    input.serviceFee = number(_serviceFeeController);
    input.isServiceFeeEnabled = m_switches.serviceFee;
    // Table management has no switch on this form, so this passes on the value taken from the
    // branch.
    input.isTableManagementEnabled = m_switches.tableManagement;
    input.isShiftEnabled = m_switches.shift;
    input.isKitchenDisplayEnabled = m_switches.kitchenDisplay;
    input.isCommissionOverride = m_switches.commissionOverride;
    input.commissionRate = number(_commissionRateController);
    input.latitude = number(_latitudeController);
    input.longitude = number(_longitudeController);
    input.attendanceRadius = number(_attendanceRadiusController);
    return input;
}

// The form opens on the list's copy of the branch; head office's record, read now, fills it
// while the user has changed nothing yet.
QCoro::Task<> AddEditBranchScreen::_reread()
{
    if (!m_branch)
        co_return;
    // The constructor starts this read and does not wait for it, so the user can type, save or
    // close the screen before the answer comes.
    QPointer<AddEditBranchScreen> self(this);
    auto repository = m_container.read(branchRepositoryProvider);
    QCoro::Task<Result<Branch>> reading = repository->getServerBranch(m_branch->id());
    const Result<Branch> fresh = co_await reading;
    // The answer is dropped when the screen is gone, the read failed, a save or delete is running,
    // or the form differs from its snapshot. Filling in then would overwrite typed text, or swap
    // m_branch under a running request.
    if (!self || !fresh || m_busy || formInput() != m_opened)
        co_return;
    // The stored branch is replaced along with the fields, because formInput() takes the map size
    // from it and not from a widget.
    m_branch = *fresh;
    fillFrom(*fresh);
    // Taken again after filling. Against the old snapshot, the server's newer values would look
    // like edits made by the user.
    m_opened = formInput();
}

// Puts a branch's values into widgets that build() has already made. The texts are formatted the
// same way as there, so an unchanged value gives an unchanged text.
void AddEditBranchScreen::fillFrom(const Branch& b)
{
    _nameController->setText(b.name());
    _addressController->setText(b.address().value_or(QString()));
    _phoneController->setText(b.phone().value_or(QString()));
    _emailController->setText(b.email().value_or(QString()));
    _ppnController->setText(decimalTextWithPoint(b.taxPpn()));
    _pb1Controller->setText(decimalTextWithPoint(b.taxPb1()));
    _serviceFeeController->setText(amountFieldText(b.serviceFee()));
    _commissionRateController->setText(decimalTextWithPoint(b.commissionRate()));
    _attendanceRadiusController->setText(decimalTextWithPoint(b.attendanceRadius()));
    _latitudeController->setText(decimalTextWithPoint(b.latitude()));
    _longitudeController->setText(decimalTextWithPoint(b.longitude()));
    // Set directly and not just through the checkboxes, since some switches have none: PB1 and
    // table management in every layout, PPN and the service fee in a food court.
    m_switches = Switches{b.isPpnEnabled(),          b.isPb1Enabled(),   b.isServiceFeeEnabled(),
                          b.isTableManagementEnabled(), b.isShiftEnabled(), b.isKitchenDisplayEnabled(),
                          b.isCommissionOverride()};
    // A copy, because setChecked() below fires the toggled handlers, which write into m_switches
    // while the loop is running.
    const Switches want = m_switches;
    const QList<std::pair<const char*, bool>> boxes{{"ppnSwitch", want.ppn},
                                                    {"serviceFeeSwitch", want.serviceFee},
                                                    {"shiftSwitch", want.shift},
                                                    {"kitchenDisplaySwitch", want.kitchenDisplay},
                                                    {"commissionOverrideSwitch", want.commissionOverride}};
    // A box that this layout did not build is not found and is skipped. In a food court with PPN
    // on, there is no ppnSwitch, but m_switches.ppn is already true and formInput() still reports
    // it. Where the box exists, its toggled signal also opens or closes the panel under it.
    for (const auto& [name, on] : boxes)
        if (auto* box = findChild<QCheckBox*>(QLatin1String(name)))
            box->setChecked(on);
}

// Asks first, then deletes on the server. A clear failure leaves the form open with its message;
// after a success the form closes to the page below.
QCoro::Task<> AddEditBranchScreen::_delete()
{
    if (!m_branch || m_busy)
        co_return;
    const QString unit = label();
    QPointer<AddEditBranchScreen> self(this);
    // The title uses the unit's name as it is, while the question has it in the middle of a
    // sentence and so in lower case.
    QCoro::Task<bool> asking =
        showConfirmDialog(this, branchFormText("branchFormDelete").arg(unit), branchFormText("branchFormDeleteQuestion").arg(unit.toLower()),
                          branchFormText("branchFormDeleteConfirm"), branchFormText("branchFormCancel"), true);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    // Set after the question, so a cancelled delete leaves the form just as it was.
    setBusy(true);
    if (m_container.read(authTokenProvider)) {
        auto repository = m_container.read(branchRepositoryProvider);
        // Kept as a local so that outcomeUnknown() can be asked after the request. It separates a
        // clear refusal, where the branch still exists and the form stays open, from a lost
        // answer.
        const KeyedWrite write;
        QCoro::Task<Result<bool>> request = repository->deleteBranch(m_branch->id(), write);
        const Result<bool> deleted = co_await request;
        if (!self)
            co_return;
        if (!deleted) {
            settings_ui::showMessage(this, deleted.error(), true);
            setBusy(false);
            // The back office may have deleted it before its answer was lost: the form closes to
            // the list, read again from the back office, rather than offer a delete it would refuse.
            if (!write.outcomeUnknown())
                co_return;
        }
    }
    // A delete with an unknown outcome arrives here too, after its error has been shown.
    if (auto* nav = Navigator::of(this); nav && nav->top() == this)
        nav->pop();
}

// Asks for the code, sends it and reports the outcome in a message. It does not set m_busy and
// does not change the form's fields or its snapshot.
QCoro::Task<> AddEditBranchScreen::_verifyEmail()
{
    QPointer<AddEditBranchScreen> self(this);
    const std::optional<QString> code = co_await askVerificationCode(this);
    // Cancelling gives no value, while confirming an empty field gives an empty text; both end
    // here without a request.
    if (!self || !code || code->isEmpty() || !m_container.read(authTokenProvider))
        co_return;
    auto repository = m_container.read(branchRepositoryProvider);
    QCoro::Task<Result<bool>> request = repository->verifyEmail(*code);
    const Result<bool> verified = co_await request;
    if (!self)
        co_return;
    if (verified)
        settings_ui::showMessage(this, branchFormText("branchFormEmailVerified"));
    else
        settings_ui::showMessage(this, verified.error(), true);
}

// Opens the map at the coordinates now in the form and writes the chosen point back as text.
// Nothing is sent until the user saves.
QCoro::Task<> AddEditBranchScreen::_pickLocation()
{
    // The fields are read as typed, not from m_branch, so a position entered but not yet saved is
    // where the map starts. An optional is passed on, so a text that gives no number is not turned
    // into 0.
    const std::optional<double> latitude = parseDecimalText(_latitudeController->text());
    const std::optional<double> longitude = parseDecimalText(_longitudeController->text());
    const BranchLocationPicker picker = m_container.read(branchLocationPickerProvider);
    QPointer<AddEditBranchScreen> self(this);
    QCoro::Task<std::optional<QPointF>> picking = picker(this, latitude, longitude);
    const std::optional<QPointF> point = co_await picking;
    // Closing the map without a choice leaves both fields as they were.
    if (!self || !point)
        co_return;
    // The point carries the latitude in x and the longitude in y, not the usual map order. A
    // result of (-6.123, 106.123) puts -6.123 in the latitude field; a picker supplied through the
    // provider has to keep that order.
    _latitudeController->setText(decimalTextWithPoint(point->x()));
    _longitudeController->setText(decimalTextWithPoint(point->y()));
}
