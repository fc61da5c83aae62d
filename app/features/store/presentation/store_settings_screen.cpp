/*
 * Builds the store settings page from cards on three tabs, fills it from the signed-in user's
 * store and saves the edits back. fillFromStore keeps what it last showed in m_loaded,
 * m_loadedSwitches and m_filledFrom, and runs again whenever the user profile changes, so edits
 * can be told from stored values. The check boxes write straight into m_switches, while texts stay
 * in their fields until a save. A save checks the numbers, uploads a picked logo, reads the
 * server's store, merges the three versions and sends the result. Choosing a system mode is sent
 * at once on its own path; both paths share m_busy so that they do not overlap. The coroutines
 * look again at a guarded page pointer after a wait, because the page may be closed meanwhile.
 */
#include "features/store/presentation/store_settings_screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/web_address.h"
#include "core/theme/app_theme.h"
#include "core/utils/image_utils.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/crm/presentation/membership_level_screen.h"
#include "features/store/data/store_repository.h"
#include "features/store/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian text, in that order. The keys are
// plain strings repeated at the call sites, so renaming one here means renaming it there too.
const L10nTable storeSettingsTexts({
    {"storeSettingsTitle", "Store Settings", "Pengaturan Toko"},
    {"storeSettingsCheckNumbers", "Some fields need a number. Check the marked fields.",
     "Beberapa isian harus berupa angka. Periksa isian yang ditandai."},
    {"storeSettingsTabGeneral", "General", "Umum"},
    {"storeSettingsTabFinancial", "Financial", "Keuangan"},
    {"storeSettingsTabSystem", "System", "Sistem"},
    {"storeSettingsSave", "Save", "Simpan"},
    {"storeSettingsSaving", "Saving", "Menyimpan"},
    {"storeSettingsProfile", "Store Profile", "Profil Toko"},
    {"storeSettingsProfileSub", "Update your store name and logo", "Perbarui nama toko dan logo Anda"},
    {"storeSettingsChangeLogo", "Change logo", "Ganti logo"},
    {"storeSettingsLogo", "Store logo", "Logo toko"},
    {"storeSettingsName", "Store Name", "Nama Toko"},
    {"storeSettingsCompany", "Company Name (for receipt)", "Nama Perusahaan (untuk struk)"},
    {"storeSettingsCompanyHint", "e.g. PT. Your Company Name", "misal: PT. Nama Perusahaan Anda"},
    {"storeSettingsAddress", "Store Address", "Alamat Toko"},
    {"storeSettingsAddressHint", "e.g. Jl. Example No. 123, Jakarta", "misal: Jl. Contoh No. 123, Jakarta"},
    {"storeSettingsNpwp", "NPWP (Tax ID)", "NPWP (ID Pajak)"},
    {"storeSettingsNpwpHint", "15 or 16 digits", "15 atau 16 digit"},
    {"storeSettingsNpwpHelp", "Old: 00.000.000.0-000.000 | New: 0000.0000.0000.0000",
     "Lama: 00.000.000.0-000.000 | Baru: 0000.0000.0000.0000"},
    {"storeSettingsMode", "System Mode", "Mode Sistem"},
    {"storeSettingsModeLine", "Choose how your store operates:", "Pilih cara operasional toko Anda:"},
    {"storeSettingsRetail", "Retail / Standard", "Ritel / Standar"},
    {"storeSettingsRetailLine", "Traditional POS. Individual branch settings for taxes/fees.",
     "POS Tradisional. Pengaturan pajak/biaya per cabang."},
    {"storeSettingsFoodCourt", "Food Court", "Pujasera (Food Court)"},
    {"storeSettingsFoodCourtLine", "Centralized Cashier. Uses global store settings for taxes/fees.",
     "Kasir Terpusat. Menggunakan pengaturan toko global untuk pajak/biaya."},
    {"storeSettingsLaundry", "Laundry", "Laundry"},
    {"storeSettingsLaundryLine", "Optimized for laundry services. Track washing, drying, and ironing progress.",
     "Optimalkan untuk layanan laundry. Pantau progres cuci, kering, dan setrika."},
    {"storeSettingsProRetail", "Pro-Retail Mode", "Mode Pro-Retail"},
    {"storeSettingsProRetailLine", "Optimized for scanning. Minimized product grid and large cart list.",
     "Dioptimalkan untuk pemindaian. Grid produk minimal dan daftar keranjang besar."},
    {"storeSettingsFinance", "Financial Configuration", "Konfigurasi Keuangan"},
    {"storeSettingsFinanceSub", "Tax & Fees", "Pajak & Biaya"},
    {"storeSettingsFoodCourtNotice", "Tax, fees, and table/shift management are managed globally by the Food Court management.",
     "Pajak, biaya, serta manajemen meja/shift dikelola secara global oleh manajemen Pujasera."},
    {"storeSettingsPb1", "PB1 (Tax)", "PB1"},
    {"storeSettingsPpn", "PPN Tax (%)", "Pajak PPN (%)"},
    {"storeSettingsServiceFee", "Service Fee (Fixed)", "Biaya Layan (Tetap)"},
    {"storeSettingsFixed", "Fixed", "Tetap"},
    {"storeSettingsEnterAmount", "Enter amount", "Masukkan jumlah"},
    {"storeSettingsPayroll", "Payroll Configuration", "Konfigurasi Penggajian"},
    {"storeSettingsPayrollSub", "Set default penalties for attendance", "Atur penalti default untuk kehadiran"},
    {"storeSettingsLate", "Late Deduction (Fixed)", "Potongan Terlambat (Tetap)"},
    {"storeSettingsAbsent", "Absent Deduction (Fixed)", "Potongan Absen (Tetap)"},
    {"storeSettingsFeatures", "System Features", "Fitur Sistem"},
    {"storeSettingsFeaturesSub", "Enable or disable store features", "Aktifkan atau nonaktifkan fitur toko"},
    {"storeSettingsTable", "Table Management", "Manajemen Meja"},
    {"storeSettingsCommission", "Owner Commission", "Komisi Pemilik"},
    {"storeSettingsShift", "Shift Management", "Manajemen Shift"},
    {"storeSettingsRetailQuestionTitle", "Optimize for Retail?", "Optimalkan untuk Retail?"},
    {"storeSettingsRetailQuestion",
     "Would you like to automatically disable F&B features like Table Management and Owner Commission for a cleaner Retail experience?",
     "Apakah Anda ingin menonaktifkan fitur F&B secara otomatis seperti Manajemen Meja dan Komisi Owner agar pengalaman Retail lebih bersih?"},
    {"storeSettingsJustSwitch", "Just Switch Mode", "Ganti Mode Saja"},
    {"storeSettingsOptimize", "Optimize & Switch", "Optimalkan & Ganti"},
    {"storeSettingsLogoFailed", "Logo Upload Failed", "Gagal Mengunggah Logo"},
    {"storeSettingsSaved", "Settings saved successfully", "Pengaturan berhasil disimpan"},
    {"storeSettingsSystemUpdated", "System updated", "Sistem diperbarui"},
    {"storeSettingsPickLogo", "Choose a logo", "Pilih logo"},
    {"storeSettingsImages", "Images (*.png *.jpg *.jpeg *.webp *.bmp)", "Gambar (*.png *.jpg *.jpeg *.webp *.bmp)"},
});

// The language is looked up at each call, so a label built with this text keeps the language that
// was current when it was built.
QString storeSettingsText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// A setting's label, for the question about a setting changed on both sides.
QString storeFieldLabel(const QString& key)
{
    // The map is built once and holds text keys, not texts, so the label still follows the current
    // language. A switch and its value share one label: both "tax_ppn" and "is_ppn_enabled" give
    // the PPN label.
    static const QHash<QString, const char*> labels{
        {QStringLiteral("name"), "storeSettingsName"},        {QStringLiteral("company_name"), "storeSettingsCompany"},
        {QStringLiteral("address"), "storeSettingsAddress"},  {QStringLiteral("npwp"), "storeSettingsNpwp"},
        {QStringLiteral("tax_ppn"), "storeSettingsPpn"},      {QStringLiteral("is_ppn_enabled"), "storeSettingsPpn"},
        {QStringLiteral("tax_pb1"), "storeSettingsPb1"},      {QStringLiteral("is_pb1_enabled"), "storeSettingsPb1"},
        {QStringLiteral("service_fee"), "storeSettingsServiceFee"},
        {QStringLiteral("is_service_fee_enabled"), "storeSettingsServiceFee"},
        {QStringLiteral("late_deduction_amount"), "storeSettingsLate"},
        {QStringLiteral("absent_deduction_amount"), "storeSettingsAbsent"},
        {QStringLiteral("is_table_management_enabled"), "storeSettingsTable"},
        {QStringLiteral("is_commission_enabled"), "storeSettingsCommission"},
        {QStringLiteral("is_shift_enabled"), "storeSettingsShift"},
        {QStringLiteral("is_pro_retail"), "storeSettingsProRetail"},
        {QStringLiteral("logo_url"), "storeSettingsLogo"},
    };
    const auto it = labels.constFind(key);
    // A key without an entry is shown as it stands, so the question about a conflict still names
    // something.
    return it == labels.constEnd() ? key : storeSettingsText(it.value());
}


// Side of the logo in logical pixels; the pixmaps below are drawn at twice that, 192 by 192, to
// stay sharp on dense screens.
constexpr int kLogoSize = 96;

// Strips the currency mark and empty cents from the formatted amount, so "Rp 25.000,00" becomes
// "25.000". Cents other than ",00" are kept.
QString moneyText(double amount)
{
    QString text = CurrencyFormatter::format(amount);
    text.remove(QStringLiteral("Rp "));
    text.remove(QStringLiteral(",00"));
    return text;
}

// Keeps ASCII digits only, which QChar::isDigit would not do, since it also accepts the digits of
// other scripts. "12.345-6" gives "123456", and a text without digits gives an empty string.
QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// Draws the middle square of an image into a circle. The image must not be null; updateLogo tests
// for that before calling.
QPixmap roundLogo(const QImage& image)
{
    const qreal dpr = 2.0;
    QPixmap out(int(kLogoSize * dpr), int(kLogoSize * dpr));
    // With the ratio set, the painter works in logical units, so the coordinates below run to 96
    // although the pixmap has 192 pixels a side. It must be set before the painter is opened.
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kLogoSize, kLogoSize));
    // The clip has to be in place before the image is drawn, as it is what cuts the corners away.
    p.setClipPath(circle);
    // Scales so that the shorter side fills the square, then takes the centre of the longer one. A
    // 400 by 200 image becomes 384 by 192, side is 192 and the source starts at x = (384 - 192) /
    // 2 = 96.
    const QImage scaled = image.scaled(QSize(kLogoSize, kLogoSize) * dpr, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    QRectF source(0, 0, scaled.width(), scaled.height());
    const qreal side = std::min(scaled.width(), scaled.height());
    source = QRectF((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    p.drawImage(QRectF(0, 0, kLogoSize, kLogoSize), scaled, source);
    return out;
}

QPixmap iconLogo(AppIcon icon, QRgb color)
{
    QPixmap out(kLogoSize * 2, kLogoSize * 2);
    out.setDevicePixelRatio(2.0);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xF4, 0xF6));
    p.drawEllipse(QRectF(0, 0, kLogoSize, kLogoSize));
    p.drawPixmap(QRect(kLogoSize / 2 - 24, kLogoSize / 2 - 24, 48, 48), appIconPixmap(icon, QColor(color), 48));
    return out;
}

// The input hint only picks the on-screen keyboard and does not stop other characters. Wrong text
// is caught at save by validateNumberFields.
QLineEdit* numericField(QWidget* parent, const QString& objectName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(storeSettingsText("storeSettingsEnterAmount"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

// Ties the label to its input twice: as buddy for keyboard focus and as accessible name for screen
// readers. The buddy is dereferenced, so it must not be null.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    AppTheme::markFieldLabel(label);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

// The area is returned without a parent; build() hands it to the tab widget, which takes ownership
// of it and of the content inside.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new settings_ui::CentredColumn(content, 900));
    return scroll;
}

// Gives no value both when the dialog is cancelled and when it closes without a selection, so the
// caller has one case to test.
QCoro::Task<std::optional<QString>> pickWithFileDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, storeSettingsText("storeSettingsPickLogo"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(storeSettingsText("storeSettingsImages"));
    const auto files = co_await showDialog(dialog, [](QFileDialog& d) { return d.selectedFiles(); });
    if (!files || files->isEmpty())
        co_return std::nullopt;
    co_return files->first();
}

// The retail question: 1 switches and optimises, 2 only switches, 0 cancels.
QCoro::Task<int> askRetailOptimisation(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("retailQuestionDialog"));
    dialog->setWindowTitle(storeSettingsText("storeSettingsRetailQuestionTitle"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(storeSettingsText("storeSettingsRetailQuestionTitle"), dialog);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto* question = new QLabel(storeSettingsText("storeSettingsRetailQuestion"), dialog);
    question->setWordWrap(true);
    question->setMinimumWidth(360);
    column->addWidget(question);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* switchOnly = new QPushButton(storeSettingsText("storeSettingsJustSwitch"), dialog);
    switchOnly->setObjectName(QStringLiteral("switchOnlyButton"));
    switchOnly->setProperty("textButton", true);
    // A button in a dialog normally becomes the default one when it gets the focus. Switched off
    // here, Enter keeps choosing the button marked as default below.
    switchOnly->setAutoDefault(false);
    // A single "&" in a button text marks a shortcut letter and vanishes; doubled, it is drawn as
    // one "&".
    auto* optimise = new QPushButton(storeSettingsText("storeSettingsOptimize").replace(QLatin1Char('&'), QStringLiteral("&&")), dialog);
    optimise->setObjectName(QStringLiteral("optimizeButton"));
    optimise->setDefault(true);
    // The codes passed to done() are the answers described above. Closing the dialog rejects it
    // with 0, so neither button may use that number.
    QObject::connect(switchOnly, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
    QObject::connect(optimise, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    row->addWidget(switchOnly);
    row->addWidget(optimise);
    column->addLayout(row);
    const int code = co_await showDialog(dialog);
    // Any code other than the two buttons' own counts as a cancel.
    co_return code == 1 || code == 2 ? code : 0;
}

} // namespace

// The picker sits behind a provider, so _pickImage runs whichever function the container holds
// instead of being tied to the file dialog.
const Provider<StoreLogoPicker> storeLogoPickerProvider(QStringLiteral("storeLogoPickerProvider"),
                                                        [](Ref&) -> StoreLogoPicker { return pickWithFileDialog; });

// ---- NPWP

TextEditingValue NpwpInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                      const TextEditingValue& newValue) const
{
    // The text is rebuilt from its digits on each edit, so the earlier value has no part in the
    // result.
    Q_UNUSED(oldValue);
    QString digits = digitsOf(newValue.text);
    // Digits beyond the sixteenth are dropped, also when a longer number is pasted.
    if (digits.size() > 16)
        digits.truncate(16);
    const QString text = digits.size() == 16 ? _formatNewNpwp(digits) : _formatOldNpwp(digits);
    // The caret goes to the end of the text, also after an edit in the middle.
    return TextEditingValue::collapsed(text, int(text.size()));
}

void NpwpInputFormatter::attach(QLineEdit* field) const
{
    // The handler keeps its own copy, because callers attach a temporary formatter that is gone
    // once the statement ends.
    const NpwpInputFormatter formatter = *this;
    // textEdited comes from the user's typing and not from setText, so the setText below does not
    // call this handler again. For the same reason a stored number filled in by fillFromStore is
    // shown as stored and grouped at the first edit.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, formatter](const QString& text) {
        const TextEditingValue result =
            formatter.formatEditUpdate(TextEditingValue{}, TextEditingValue::collapsed(text, field->cursorPosition()));
        // An unchanged text is left alone, because setText clears the undo history.
        if (result.text != text)
            field->setText(result.text);
        field->setCursorPosition(result.selectionExtent);
    });
}

// Puts a dot before the digits at index 4, 8 and 12. Separators come before a digit and not after
// one, so the result never ends in a dot.
QString NpwpInputFormatter::_formatNewNpwp(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == 4 || i == 8 || i == 12)
            out.append(QLatin1Char('.'));
        out.append(digits.at(i));
    }
    return out;
}

QString NpwpInputFormatter::_formatOldNpwp(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // The indexes count digits, not characters of the output, so separators already added do
        // not shift them.
        if (i == 2 || i == 5 || i == 8 || i == 12)
            out.append(QLatin1Char('.'));
        else if (i == 9)
            out.append(QLatin1Char('-'));
        out.append(digits.at(i));
    }
    return out;
}

// ---- Screen

StoreSettingsScreen::StoreSettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("StoreSettingsScreen"));
    // The widgets must exist first: filling, applyType and updateLogo below all write into members
    // that build() sets.
    build();

    const auto& user = m_container.read(currentUserProvider);
    const std::optional<auth::Store> store = user ? user->store() : std::nullopt;
    // Without a store the fields get starting values here, and fillFromStore returns without
    // recording anything. If a store arrives later, that fill still counts as the first one and
    // replaces these values.
    if (!store) {
        for (QLineEdit* edit : {_ppnController, _pb1Controller, _serviceFeeController, _lateDeductionController,
                                _absentDeductionController, _commissionRateController})
            edit->setText(QStringLiteral("0"));
        // The same number stands in for an empty point rate in _saveSettings, so the two must be
        // changed together.
        _membershipPointRateController->setText(QStringLiteral("1000"));
    }
    fillFromStore(store);

    // A profile changed elsewhere (the setup wizard writes the store's name, address and NPWP)
    // reaches the working copy, except for the fields the user has edited here: a later save must
    // not send the old values back.
    m_container.listen(currentUserProvider, this, [this] {
        const auto& changed = m_container.read(currentUserProvider);
        // When the user or the store is gone, fillFromStore changes nothing and the fields keep
        // their content, while applyType and updateLogo fall back to the retail layout and the
        // store icon.
        fillFromStore(changed ? changed->store() : std::nullopt);
        applyType();
        updateLogo();
    });
    applyType();
    updateLogo();
}

StoreSettingsScreen::~StoreSettingsScreen()
{
    // A logo picked but never uploaded leaves nothing behind in the temp folder.
    if (m_pickedLogo)
        ImageUtils::removeCompressed(m_pickedSource, *m_pickedLogo);
}

// Merges a store into the page instead of overwriting it. A value the user has not touched since
// the last fill follows the store, and an edited one stays. It can be called again at any time
// after build().
void StoreSettingsScreen::fillFromStore(const std::optional<auth::Store>& store)
{
    if (!store)
        return;
    const auth::Store& s = *store;
    // An empty m_loaded means that no store has been shown yet, so there are no edits of a stored
    // value to protect.
    const bool first = m_loaded.isEmpty();
    // The whole store is kept, also where a field below holds on to the user's text, as
    // _saveSettings compares the edits with it.
    m_filledFrom = s;
    // Stored rates are shown as they are: rounding them here would change them on the next save.
    const QList<std::pair<QObject*, QString>> values{
        {_nameController, s.name()},
        {_companyNameController, s.companyName().value_or(QString())},
        {_addressController, s.address().value_or(QString())},
        {_npwpController, s.npwp().value_or(QString())},
        {_ppnController, decimalTextPlain(s.taxPpn())},
        {_pb1Controller, decimalTextPlain(s.taxPb1())},
        {_serviceFeeController, amountFieldText(s.serviceFee())},
        {_lateDeductionController, moneyText(s.lateDeductionAmount())},
        {_absentDeductionController, moneyText(s.absentDeductionAmount())},
        {_commissionRateController, decimalTextPlain(s.commissionRate())},
        {_membershipPointRateController, amountFieldText(s.membershipPointRate())},
    };
    // With "Toko A" loaded, "Toko B" typed and "Toko C" arriving, the shown text differs from both
    // others, so the field is skipped and m_loaded stays at "Toko A". Had the user typed nothing,
    // the field would become "Toko C".
    for (const auto& [field, value] : values) {
        // The list mixes two widget types, and exactly one of these casts succeeds for each entry:
        // the address is the plain text edit, the others are line edits. Another widget type in
        // the list would lead to a null pointer below.
        auto* line = qobject_cast<QLineEdit*>(field);
        auto* text = qobject_cast<QPlainTextEdit*>(field);
        const QString shown = line ? line->text() : text->toPlainText();
        // A field the user has changed since it was filled keeps the user's text.
        if (shown != value && !first && shown != m_loaded.value(field))
            continue;
        // Setting an equal text again would only lose the caret position and the undo history.
        if (shown != value) {
            if (line)
                line->setText(value);
            else
                text->setPlainText(value);
        }
        // Recorded also when the shown text already matched, for instance when the store now holds
        // what the user typed; the field then counts as untouched again.
        m_loaded.insert(field, value);
    }

    // The values are matched by position, so their order has to follow the order in which Switches
    // declares its members.
    const Switches fresh{s.isPpnEnabled(),   s.isPb1Enabled(),        s.isServiceFeeEnabled(),
                         s.isTableManagementEnabled(), s.isShiftEnabled(), s.isCommissionEnabled(),
                         s.isMembershipEnabled(),      s.isProRetail()};
    // On the first fill there is no earlier state, so the fresh one serves as its own baseline.
    const Switches before = m_loadedSwitches.value_or(fresh);
    // Member pointers let one loop treat the switches alike. A new switch needs an entry here, or
    // it would not follow the store.
    static constexpr bool Switches::*kSwitches[] = {&Switches::ppn,        &Switches::pb1,      &Switches::serviceFee,
                                                    &Switches::tableManagement, &Switches::shift, &Switches::commission,
                                                    &Switches::membership, &Switches::proRetail};
    // Takes the store's value unless the user has flipped the switch since the last fill: loaded
    // on, flipped off and still on in the store stays off.
    for (bool Switches::*member : kSwitches) {
        if (first || m_switches.*member == before.*member)
            m_switches.*member = fresh.*member;
    }
    // The baseline can move for all switches, unlike the texts. With two possible values, a
    // flipped switch whose stored value also changed now equals the store, so no edit is lost.
    m_loadedSwitches = fresh;
    // Brings the check boxes in line with m_switches through the pointer that _buildSwitchTile
    // left on each. A box without that property yields null and is passed over. setChecked fires
    // toggled, which also shows or hides the fields and boxes that hang on the switch.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (auto* value = static_cast<bool*>(box->property("switchValue").value<void*>()))
            if (box->isChecked() != *value)
                box->setChecked(*value);
    }
}

// Answers with the saved type and not with the marked radio button. Without a user or a store it
// is empty, which applyType treats as retail.
QString StoreSettingsScreen::systemType() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->store() ? user->store()->systemType() : QString();
}

// Order matters here: the tabs create the fields, and the wiring at the end needs them both
// created and placed under the page.
void StoreSettingsScreen::build()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    setWindowTitle(storeSettingsText("storeSettingsTitle"));
    PageHeader* header = PageHeader::of(this);
    m_saveButton = makeHeaderIconButton(AppIcon::Check, storeSettingsText("storeSettingsSave"), header);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setIcon(appIcon(AppIcon::Check, QColor(AppColors::primary)));
    connect(m_saveButton, &QToolButton::clicked, this, [this] { _saveSettings(); });
    m_busyIndicator = new QProgressBar(header);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // Equal limits of 0 make the bar run without a percentage, as the length of a save is not
    // known.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->setFixedSize(48, 8);
    m_busyIndicator->setAccessibleName(storeSettingsText("storeSettingsSaving"));
    m_busyIndicator->hide();
    header->addAction(m_busyIndicator);
    header->addAction(m_saveButton);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("storeSettingsTabs"));
    m_tabs->setDocumentMode(true);
    // The general tab creates _npwpController and the financial tab m_npwpFinancial; both must
    // exist before the mirroring below connects them.
    m_tabs->addTab(scrolling(buildGeneralTab()), storeSettingsText("storeSettingsTabGeneral"));
    m_tabs->addTab(scrolling(buildFinancialTab()), storeSettingsText("storeSettingsTabFinancial"));
    m_tabs->addTab(scrolling(buildSystemTab()), storeSettingsText("storeSettingsTabSystem"));
    page->addWidget(m_tabs, 1);

    // The NPWP is one value shown on two tabs.
    const auto mirror = [this](QLineEdit* from, QLineEdit* to) {
        // The field's current text, not the signal's: the formatter may have replaced it since.
        connect(from, &QLineEdit::textChanged, this, [this, from, to] {
            // Each field writes to the other, so the flag and the comparison stop the echo:
            // setText on one fires its own textChanged, which would otherwise write back.
            if (m_syncingNpwp || to->text() == from->text())
                return;
            m_syncingNpwp = true;
            to->setText(from->text());
            m_syncingNpwp = false;
        });
    };
    // Only _npwpController is filled and saved; these two connections carry a filled value to the
    // financial tab and an edit made there back again.
    mirror(_npwpController, m_npwpFinancial);
    mirror(m_npwpFinancial, _npwpController);

    // validateNumberFields writes its refusal under the input, so each field it is given gets its
    // message line first.
    for (QLineEdit* edit : numberFields())
        settings_ui::addFieldMessage(edit);

    // Enter in a one-line field saves, as the check button does.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (!m_busy)
                _saveSettings();
        });
}

// Returns the box, not the tile around it; callers place box->parentWidget(). The handlers keep
// the value pointer, so it must live as long as the box, which members of m_switches do. A field
// passed in is moved into the tile and shown while the switch is on.
QCheckBox* StoreSettingsScreen::_buildSwitchTile(const QString& title, bool* value, QLineEdit* field,
                                                 const QString& suffix, const QString& objectName,
                                                 const QString& subtitle)
{
    // A lone "&" would be taken as a shortcut mark ("Membership & Loyalitas").
    auto* box = new QCheckBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    box->setObjectName(objectName);
    QFont f = box->font();
    f.setWeight(QFont::DemiBold);
    box->setFont(f);
    // Stored as void* because fillFromStore reads it back as exactly that type; with another
    // pointer type the lookup would give null and the box would no longer follow the store.
    box->setProperty("switchValue", QVariant::fromValue(static_cast<void*>(value)));
    connect(box, &QCheckBox::toggled, this, [value](bool on) { *value = on; });
    auto* tile = new QWidget();
    tile->setObjectName(objectName + QStringLiteral("Tile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    // Adding the box to the layout makes the tile its parent, and callers rely on that to reach
    // the tile.
    column->addWidget(box);
    if (!subtitle.isEmpty()) {
        auto* line = new QLabel(subtitle, tile);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1; margin-left: 26px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        box->setAccessibleDescription(subtitle);
        column->addWidget(line);
    }
    // The field may have been created on a card; setParent takes it from there so that it hides
    // together with its row.
    if (field) {
        auto* row = new QWidget(tile);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(26, 0, 0, 0);
        field->setParent(row);
        field->setAccessibleName(title);
        layout->addWidget(field, 1);
        layout->addWidget(new QLabel(suffix, row));
        column->addWidget(row);
        // A new check box is off, so the row starts hidden to match. From then on toggled alone
        // keeps the two in step.
        row->setVisible(false);
        // A hidden field keeps its text; it is sent anyway.
        connect(box, &QCheckBox::toggled, row, &QWidget::setVisible);
    }
    return box;
}

QWidget* StoreSettingsScreen::buildGeneralTab()
{
    auto* tab = new QWidget();
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);

    auto* profile = new settings_ui::Card(storeSettingsText("storeSettingsProfile"), storeSettingsText("storeSettingsProfileSub"), tab);
    auto* logoRow = new QHBoxLayout();
    logoRow->addStretch(1);
    auto* logoBox = new QWidget(profile);
    // The eight extra pixels leave room for the camera button, which overlaps the lower right of
    // the logo: it runs from 96 - 28 = 68 to 100 inside a box of 104.
    logoBox->setFixedSize(kLogoSize + 8, kLogoSize + 8);
    m_logo = new QLabel(logoBox);
    m_logo->setObjectName(QStringLiteral("logoView"));
    m_logo->setGeometry(0, 0, kLogoSize, kLogoSize);
    m_logo->setAccessibleName(storeSettingsText("storeSettingsLogo"));
    auto* camera = new QToolButton(logoBox);
    camera->setObjectName(QStringLiteral("pickLogoButton"));
    camera->setIcon(appIcon(AppIcon::Camera, Qt::white, 18));
    camera->setToolTip(storeSettingsText("storeSettingsChangeLogo"));
    camera->setAccessibleName(storeSettingsText("storeSettingsChangeLogo"));
    camera->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 16px; }").arg(AppTheme::colorName(AppColors::primary)));
    camera->setGeometry(kLogoSize - 28, kLogoSize - 28, 32, 32);
    connect(camera, &QToolButton::clicked, this, [this] { _pickImage(); });
    logoRow->addWidget(logoBox);
    logoRow->addStretch(1);
    profile->content()->addLayout(logoRow);

    _nameController = new QLineEdit(profile);
    _nameController->setObjectName(QStringLiteral("nameField"));
    profile->content()->addWidget(fieldLabel(storeSettingsText("storeSettingsName"), _nameController, profile));
    profile->content()->addWidget(_nameController);
    _companyNameController = new QLineEdit(profile);
    _companyNameController->setObjectName(QStringLiteral("companyNameField"));
    _companyNameController->setPlaceholderText(storeSettingsText("storeSettingsCompanyHint"));
    profile->content()->addWidget(fieldLabel(storeSettingsText("storeSettingsCompany"), _companyNameController, profile));
    profile->content()->addWidget(_companyNameController);
    _addressController = new QPlainTextEdit(profile);
    _addressController->setObjectName(QStringLiteral("addressField"));
    _addressController->setPlaceholderText(storeSettingsText("storeSettingsAddressHint"));
    // Without this the Tab key would insert a tab into the address instead of moving to the next
    // field.
    _addressController->setTabChangesFocus(true);
    // Room for two lines of the current font plus a fixed 34 pixels, so the height follows the
    // font size.
    _addressController->setFixedHeight(_addressController->fontMetrics().lineSpacing() * 2 + 34);
    profile->content()->addWidget(fieldLabel(storeSettingsText("storeSettingsAddress"), _addressController, profile));
    profile->content()->addWidget(_addressController);

    const auto npwpField = [this](QWidget* parent, const QString& objectName, QVBoxLayout* into) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(objectName);
        edit->setPlaceholderText(storeSettingsText("storeSettingsNpwpHint"));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        NpwpInputFormatter().attach(edit);
        into->addWidget(fieldLabel(storeSettingsText("storeSettingsNpwp"), edit, parent));
        into->addWidget(edit);
        auto* help = new QLabel(storeSettingsText("storeSettingsNpwpHelp"), parent);
        help->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        edit->setAccessibleDescription(help->text());
        into->addWidget(help);
        return edit;
    };
    _npwpController = npwpField(profile, QStringLiteral("npwpField"), profile->content());
    column->addWidget(profile);

    auto* mode = new settings_ui::Card(storeSettingsText("storeSettingsMode"), QString(), tab);
    // The card is made without a subtitle; applyType later writes the name of the saved mode into
    // this label.
    m_modeSubtitle = mode->subtitleLabel();
    m_modeSubtitle->setObjectName(QStringLiteral("modeSubtitle"));
    m_modeSubtitle->show();
    mode->content()->addWidget(new QLabel(storeSettingsText("storeSettingsModeLine"), mode));
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    // The order sets the button ids 0, 1 and 2, which applyType uses to mark the right one. The
    // type strings are what is sent as the store's system type and what systemType() is compared
    // with.
    const struct {
        const char* type;
        const char* title;
        const char* line;
    } options[] = {
        {"retail", "storeSettingsRetail", "storeSettingsRetailLine"},
        {"food_court", "storeSettingsFoodCourt", "storeSettingsFoodCourtLine"},
        {"laundry", "storeSettingsLaundry", "storeSettingsLaundryLine"},
    };
    int id = 0;
    for (const auto& option : options) {
        auto* radio = new QRadioButton(storeSettingsText(option.title), mode);
        radio->setObjectName(QStringLiteral("mode_") + QLatin1String(option.type));
        QFont f = radio->font();
        f.setWeight(QFont::DemiBold);
        radio->setFont(f);
        radio->setAccessibleDescription(storeSettingsText(option.line));
        m_modes->addButton(radio, id++);
        mode->content()->addWidget(radio);
        auto* line = new QLabel(storeSettingsText(option.line), mode);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1; margin-left: 26px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        mode->content()->addWidget(line);
        const QString type = QLatin1String(option.type);
        // clicked fires on a user's click and not on setChecked, so applyType can move the mark
        // without starting another change. The type is captured by value because the loop variable
        // is gone by then.
        connect(radio, &QRadioButton::clicked, this, [this, type] {
            // The marks always follow the store's saved type; a choice takes effect once saved.
            applyType();
            _updateSystemType(type);
        });
    }
    // The divider and the switch share one wrapper, so that applyType can hide both at once in
    // food court mode.
    m_proRetailRow = new QWidget(mode);
    auto* proColumn = new QVBoxLayout(m_proRetailRow);
    proColumn->setContentsMargins(0, 0, 0, 0);
    proColumn->addWidget(settings_ui::makeDivider(m_proRetailRow));
    QCheckBox* proRetail = _buildSwitchTile(storeSettingsText("storeSettingsProRetail"), &m_switches.proRetail, nullptr, QString(),
                                            QStringLiteral("proRetailSwitch"), storeSettingsText("storeSettingsProRetailLine"));
    proColumn->addWidget(proRetail->parentWidget());
    mode->content()->addWidget(m_proRetailRow);
    column->addWidget(mode);
    column->addStretch(1);
    return tab;
}

QWidget* StoreSettingsScreen::buildFinancialTab()
{
    auto* tab = new QWidget();
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);

    auto* finance = new settings_ui::Card(storeSettingsText("storeSettingsFinance"), storeSettingsText("storeSettingsFinanceSub"), tab);
    {
        // A second input for the same number as on the general tab; the mirroring in build() keeps
        // them equal, and a save reads the other one.
        auto* edit = new QLineEdit(finance);
        edit->setObjectName(QStringLiteral("npwpFinancialField"));
        edit->setPlaceholderText(storeSettingsText("storeSettingsNpwpHint"));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        NpwpInputFormatter().attach(edit);
        finance->content()->addWidget(fieldLabel(storeSettingsText("storeSettingsNpwp"), edit, finance));
        finance->content()->addWidget(edit);
        auto* help = new QLabel(storeSettingsText("storeSettingsNpwpHelp"), finance);
        help->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        edit->setAccessibleDescription(help->text());
        finance->content()->addWidget(help);
        m_npwpFinancial = edit;
    }
    finance->content()->addWidget(settings_ui::makeDivider(finance));

    // The three inputs start out on the card and are moved into their tiles by _buildSwitchTile
    // further down.
    _ppnController = numericField(finance, QStringLiteral("ppnField"));
    _pb1Controller = numericField(finance, QStringLiteral("pb1Field"));
    // The marks decide how a text is read: "2.5" in a percentage is two and a half, while "2.500"
    // in an amount is 2500. They apply both to the check before a save and to the reading of the
    // number.
    settings_ui::markPercentField(_ppnController);
    settings_ui::markPercentField(_pb1Controller);
    _serviceFeeController = numericField(finance, QStringLiteral("serviceFeeField"));
    settings_ui::markAmountField(_serviceFeeController);

    // This group and the standard one below are alternatives, and applyType shows one of them. The
    // hidden group's values still belong to a save, so switching the mode does not drop them.
    m_foodCourtFinance = new QWidget(finance);
    m_foodCourtFinance->setObjectName(QStringLiteral("foodCourtFinance"));
    auto* fc = new QVBoxLayout(m_foodCourtFinance);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->addWidget(settings_ui::makeInfoBox(storeSettingsText("storeSettingsFoodCourt"), {storeSettingsText("storeSettingsFoodCourtNotice")},
                                           m_foodCourtFinance));
    fc->addWidget(settings_ui::makeDivider(m_foodCourtFinance));
    fc->addWidget(_buildSwitchTile(storeSettingsText("storeSettingsPb1"), &m_switches.pb1, _pb1Controller, QStringLiteral("%"),
                                   QStringLiteral("pb1Switch"))
                      ->parentWidget());
    finance->content()->addWidget(m_foodCourtFinance);

    m_standardFinance = new QWidget(finance);
    m_standardFinance->setObjectName(QStringLiteral("standardFinance"));
    auto* st = new QVBoxLayout(m_standardFinance);
    st->setContentsMargins(0, 0, 0, 0);
    st->addWidget(_buildSwitchTile(storeSettingsText("storeSettingsPpn"), &m_switches.ppn, _ppnController, QStringLiteral("%"),
                                   QStringLiteral("ppnSwitch"))
                      ->parentWidget());
    st->addWidget(settings_ui::makeDivider(m_standardFinance));
    st->addWidget(_buildSwitchTile(storeSettingsText("storeSettingsServiceFee"), &m_switches.serviceFee, _serviceFeeController,
                                   storeSettingsText("storeSettingsFixed"), QStringLiteral("serviceFeeSwitch"))
                      ->parentWidget());
    finance->content()->addWidget(m_standardFinance);
    column->addWidget(finance);

    auto* payroll = new settings_ui::Card(storeSettingsText("storeSettingsPayroll"), storeSettingsText("storeSettingsPayrollSub"), tab);
    // Builds a payroll input with its label and unit. The mark serves the check before a save,
    // while the formatter works on the text as the user types; the save then reads these two with
    // AmountInputFormatter::read.
    const auto moneyField = [payroll](const QString& label, const QString& objectName) {
        auto* edit = new QLineEdit(payroll);
        edit->setObjectName(objectName);
        settings_ui::markAmountField(edit);
        AmountInputFormatter::withoutSymbol().attach(edit);
        payroll->content()->addWidget(fieldLabel(label, edit, payroll));
        auto* row = new QHBoxLayout();
        row->addWidget(edit, 1);
        row->addWidget(new QLabel(QStringLiteral("Rp"), payroll));
        payroll->content()->addLayout(row);
        return edit;
    };
    _lateDeductionController = moneyField(storeSettingsText("storeSettingsLate"), QStringLiteral("lateDeductionField"));
    _absentDeductionController = moneyField(storeSettingsText("storeSettingsAbsent"), QStringLiteral("absentDeductionField"));
    column->addWidget(payroll);
    column->addStretch(1);
    return tab;
}

QWidget* StoreSettingsScreen::buildSystemTab()
{
    auto* tab = new QWidget();
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    auto* features = new settings_ui::Card(storeSettingsText("storeSettingsFeatures"), storeSettingsText("storeSettingsFeaturesSub"), tab);

    // Created ahead of the switches because _buildSwitchTile takes the finished input and moves it
    // into its tile.
    _commissionRateController = numericField(features, QStringLiteral("commissionRateField"));
    _membershipPointRateController = numericField(features, QStringLiteral("membershipPointRateField"));
    settings_ui::markPercentField(_commissionRateController);
    settings_ui::markAmountField(_membershipPointRateController);

    // A switch followed by an info box that shows while it is on.
    const auto withInfo = [features](QCheckBox* box, const QString& title, const QStringList& lines,
                                     QVBoxLayout* into) {
        // The box must come from _buildSwitchTile, as its parent is placed here as the tile.
        into->addWidget(box->parentWidget());
        auto* info = settings_ui::makeInfoBox(title, lines, features);
        info->setObjectName(box->objectName() + QStringLiteral("Info"));
        // Takes over the present state first, because toggled reports changes only. At this point
        // the box is still off, so the info starts hidden.
        info->setVisible(box->isChecked());
        QObject::connect(box, &QCheckBox::toggled, info, &QWidget::setVisible);
        into->addWidget(info);
        return info;
    };

    // Table management and commission share a wrapper, so that applyType can show them for a food
    // court only.
    m_foodCourtFeatures = new QWidget(features);
    m_foodCourtFeatures->setObjectName(QStringLiteral("foodCourtFeatures"));
    auto* fc = new QVBoxLayout(m_foodCourtFeatures);
    fc->setContentsMargins(0, 0, 0, 0);
    // This switch and the commission one are kept as members because _updateSystemType turns them
    // off when the user chooses the optimised retail mode.
    m_tableSwitch = _buildSwitchTile(storeSettingsText("storeSettingsTable"), &m_switches.tableManagement, nullptr, QString(),
                                     QStringLiteral("tableManagementSwitch"));
    withInfo(m_tableSwitch, QStringLiteral("Manajemen Meja"),
             {QStringLiteral("Memungkinkan Kasir untuk memilih nomor meja saat memesan."),
              QStringLiteral("Aktifkan denah lantai (Floor Plan) untuk visualisasi meja.")},
             fc);
    fc->addWidget(settings_ui::makeDivider(m_foodCourtFeatures));
    m_commissionSwitch = _buildSwitchTile(storeSettingsText("storeSettingsCommission"), &m_switches.commission,
                                          _commissionRateController, QStringLiteral("%"),
                                          QStringLiteral("commissionSwitch"));
    withInfo(m_commissionSwitch, QStringLiteral("Komisi Platform"),
             {QStringLiteral("Potongan otomatis dari total penjualan Tenant/Cabang."),
              QStringLiteral("Membantu pemilik Food Court mengelola bagi hasil.")},
             fc);
    fc->addWidget(settings_ui::makeDivider(m_foodCourtFeatures));
    features->content()->addWidget(m_foodCourtFeatures);

    QCheckBox* shift = _buildSwitchTile(storeSettingsText("storeSettingsShift"), &m_switches.shift, nullptr, QString(),
                                        QStringLiteral("shiftSwitch"));
    withInfo(shift, QStringLiteral("Manajemen Shift"),
             {QStringLiteral("Kasir wajib Buka & Tutup Shift setiap periode kerja."),
              QStringLiteral("Laporan saldo akhir akan dicatat setiap kali shift ditutup.")},
             features->content());
    features->content()->addWidget(settings_ui::makeDivider(features));

    QCheckBox* membership = _buildSwitchTile(QStringLiteral("Membership & Loyalitas"), &m_switches.membership,
                                             _membershipPointRateController, QStringLiteral("IDR/Poin"),
                                             QStringLiteral("membershipSwitch"));
    features->content()->addWidget(membership->parentWidget());
    auto* levels = new QPushButton(QStringLiteral("Atur Level Membership"), features);
    levels->setObjectName(QStringLiteral("membershipLevelsButton"));
    // Starts hidden like the membership switch starts off; when fillFromStore turns the switch on,
    // toggled brings the button and the info box into view.
    levels->setVisible(false);
    connect(membership, &QCheckBox::toggled, levels, &QWidget::setVisible);
    connect(levels, &QPushButton::clicked, this, [this] {
        // A page that is not inside a navigator gives null here, and the click then does nothing.
        if (auto* nav = Navigator::of(this))
            nav->push(new MembershipLevelScreen(m_container));
    });
    features->content()->addWidget(levels);
    auto* info = settings_ui::makeInfoBox(QStringLiteral("Membership"),
                                          {QStringLiteral("Pelanggan mendapatkan poin berdasarkan jumlah belanja."),
                                           QStringLiteral("Diskon otomatis diterapkan sesuai level membership.")},
                                          features);
    info->setObjectName(QStringLiteral("membershipSwitchInfo"));
    info->setVisible(false);
    connect(membership, &QCheckBox::toggled, info, &QWidget::setVisible);
    features->content()->addWidget(info);
    column->addWidget(features);
    column->addStretch(1);
    return tab;
}

// Lays the page out for the saved type. It changes visibility and the marked button, not the
// settings, so it can run after any profile change.
void StoreSettingsScreen::applyType()
{
    // An empty or unknown type matches neither test below and so ends up as retail, with button 0
    // marked.
    const QString type = systemType();
    const bool foodCourt = type == QLatin1String("food_court");
    const bool laundry = type == QLatin1String("laundry");
    m_modeSubtitle->setText(laundry ? storeSettingsText("storeSettingsLaundry")
                                    : foodCourt ? storeSettingsText("storeSettingsFoodCourt") : storeSettingsText("storeSettingsRetail"));
    // The numbers are the ids from buildGeneralTab: 0 retail, 1 food court, 2 laundry. setChecked
    // does not fire clicked, so no change of mode is sent.
    m_modes->button(foodCourt ? 1 : laundry ? 2 : 0)->setChecked(true);
    // Hiding the row leaves m_switches.proRetail as it is, and a save in food court mode still
    // includes it.
    m_proRetailRow->setVisible(!foodCourt);
    m_foodCourtFinance->setVisible(foodCourt);
    m_standardFinance->setVisible(!foodCourt);
    m_foodCourtFeatures->setVisible(foodCourt);
}

// Picks what the logo shows in a fixed order: the image picked here, then the store's web image,
// then the store icon. A picked image wins until the page closes, so a profile change does not
// replace it.
void StoreSettingsScreen::updateLogo()
{
    if (m_pickedLogo) {
        // The picked image is null when the compressed file could not be read, and the warning
        // icon then takes its place.
        m_logo->setPixmap(m_pickedImage.isNull() ? iconLogo(AppIcon::Warning, AppColors::error)
                                                 : roundLogo(m_pickedImage));
        return;
    }
    const auto& user = m_container.read(currentUserProvider);
    const QString url = user && user->store() ? user->store()->logoUrl().value_or(QString()) : QString();
    if (url.isEmpty()) {
        // Forgetting the address makes a reply that is still on its way fail the comparison below,
        // so it cannot replace the icon.
        m_loadedLogoUrl.clear();
        m_logo->setPixmap(iconLogo(AppIcon::Store, AppColors::hint));
        return;
    }
    // Profile changes call this often, and an address already requested is not fetched again. That
    // includes one whose load failed, until the address changes.
    if (url == m_loadedLogoUrl)
        return;
    m_loadedLogoUrl = url;
    // Only a web address is fetched: a file:, ftp: or data: address from the server is not ours to open.
    if (!web_address::isWebUrl(QUrl(url))) {
        m_logo->setPixmap(iconLogo(AppIcon::Warning, AppColors::error));
        return;
    }
    // A network image: a progress mark while it loads, an error mark when it fails.
    m_logo->setPixmap(iconLogo(AppIcon::Clock, AppColors::hint));
    // One network manager, owned by the page, serves the later loads too.
    auto* nam = findChild<QNetworkAccessManager*>();
    if (!nam)
        nam = new QNetworkAccessManager(this);
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(url)));
    QPointer<QLabel> logo(m_logo);
    // With the page as context, the handler is dropped when the page is destroyed before the reply
    // arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, logo, url] {
        reply->deleteLater();
        // A late reply is ignored if the user has picked an image since, or if the store's logo
        // address has changed.
        if (!logo || m_pickedLogo || url != m_loadedLogoUrl)
            return;
        // Stays null after a network error as well as after data that is not an image, so one test
        // covers both.
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        logo->setPixmap(image.isNull() ? iconLogo(AppIcon::Warning, AppColors::error) : roundLogo(image));
    });
}

// Swaps the check button for the running bar and sets the flag that _saveSettings and
// _updateSystemType test first. An exit that leaves the page open must reset it, or both would
// return at once from then on.
void StoreSettingsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_saveButton->setVisible(!busy);
    m_busyIndicator->setVisible(busy);
}

// Prepares a logo for the next save; nothing is uploaded here. The compressed copy belongs to the
// page from then on and is removed when replaced, after an upload, or by the destructor.
QCoro::Task<> StoreSettingsScreen::_pickImage()
{
    const StoreLogoPicker picker = m_container.read(storeLogoPickerProvider);
    QPointer<StoreSettingsScreen> self(this);
    QCoro::Task<std::optional<QString>> picking = picker(this);
    const std::optional<QString> picked = co_await picking;
    // The pointer is null once the page has been closed while the dialog was open; members must
    // not be touched then.
    if (!self || !picked)
        co_return;
    QCoro::Task<Result<QString>> compressing = ImageUtils::compressImage(*picked);
    const Result<QString> compressed = co_await compressing;
    if (!self) {
        // The destructor has already run and did not know this copy, so it has to be removed here.
        if (compressed)
            ImageUtils::removeCompressed(*picked, *compressed);
        co_return;
    }
    if (!compressed) {
        settings_ui::showMessage(this, compressed.error(), true);
        co_return;
    }
    // A second pick replaces the first, whose copy would otherwise stay behind. The paths are
    // compared because removing an equal one would delete the file just made.
    if (m_pickedLogo && *m_pickedLogo != *compressed)
        ImageUtils::removeCompressed(m_pickedSource, *m_pickedLogo);
    // The copy and its source always change together: the source is needed to remove the copy, and
    // to make it again after an upload.
    m_pickedLogo = *compressed;
    m_pickedSource = *picked;
    QImageReader reader(*compressed);
    // Applies the orientation stored in the photo; without it a picture taken on its side would be
    // shown lying down.
    reader.setAutoTransform(true);
    m_pickedImage = reader.read();
    updateLogo();
}

// Used both for adding the message lines and for the check before a save, so a new number input
// has to be listed here to get either. The NPWP is absent because it is grouped digits and not an
// amount.
QList<QLineEdit*> StoreSettingsScreen::numberFields() const
{
    return {_ppnController, _pb1Controller, _serviceFeeController, _commissionRateController,
            _membershipPointRateController, _lateDeductionController, _absentDeductionController};
}

QCoro::Task<> StoreSettingsScreen::_saveSettings()
{
    // Enter in a field, the check button and a change of mode can all come in while a save is
    // running; the second one is dropped here.
    if (m_busy)
        co_return;
    // Runs before setBusy, so a refusal can return without anything to reset.
    if (!settings_ui::validateNumberFields(numberFields())) {
        settings_ui::showMessage(this, storeSettingsText("storeSettingsCheckNumbers"), true);
        co_return;
    }
    setBusy(true);
    auto repository = m_container.read(storeRepositoryProvider);
    QPointer<StoreSettingsScreen> self(this);

    // Stays without a value when no logo was picked, so the update then carries no new logo
    // address.
    std::optional<QString> logoUrl;
    if (m_pickedLogo) {
        const QString source = m_pickedSource;
        // Starts as the copy made by _pickImage and turns into an error only if the file has to be
        // shrunk again and that fails.
        Result<QString> upload = *m_pickedLogo;
        if (!QFileInfo::exists(*upload)) {
            // The copy of an earlier upload is gone: shrink the picked file again.
            QCoro::Task<Result<QString>> compressing = ImageUtils::compressImage(source);
            upload = co_await compressing;
            if (!self) {
                if (upload)
                    ImageUtils::removeCompressed(source, *upload);
                co_return;
            }
        }
        // Begins as a failure that carries the compression error, so a failed compression and a
        // failed upload are both reported by the same branch below.
        Result<QString> uploaded = Err(upload ? QString() : upload.error());
        if (upload) {
            QCoro::Task<Result<QString>> uploading = repository->uploadStoreLogo(*upload);
            uploaded = co_await uploading;
            // Gone whatever the answer; a later save shrinks the picked file again.
            ImageUtils::removeCompressed(source, *upload);
        }
        if (!self)
            co_return;
        // A failed upload ends the save before the other settings are sent; the edits stay in the
        // fields for another try.
        if (!uploaded) {
            settings_ui::showMessage(this, storeSettingsText("storeSettingsLogoFailed") + QStringLiteral(": ") + uploaded.error(), true);
            setBusy(false);
            co_return;
        }
        logoUrl = *uploaded;
    }

    // The fallback covers empty fields, which pass the check: an empty tax rate is sent as 0, and
    // an empty point rate as 1000.
    const auto decimal = [](const QLineEdit* edit, double fallback) {
        return settings_ui::fieldNumber(edit).value_or(fallback);
    };
    StoreUpdate update;
    const QString name = _nameController->text().trimmed();
    // An empty name is left out of the update, so a store cannot lose its name here. The address,
    // company name and NPWP below are set even when empty, which lets the user clear them.
    if (!name.isEmpty())
        update.name = name;
    update.logoUrl = logoUrl;
    update.address = _addressController->toPlainText().trimmed();
    update.companyName = _companyNameController->text().trimmed();
    update.npwp = _npwpController->text().trimmed();
    update.isPpnEnabled = m_switches.ppn;
    update.taxPpn = decimal(_ppnController, 0);
    update.isPb1Enabled = m_switches.pb1;
    update.taxPb1 = decimal(_pb1Controller, 0);
    update.isServiceFeeEnabled = m_switches.serviceFee;
    update.serviceFee = decimal(_serviceFeeController, 0);
    update.isTableManagementEnabled = m_switches.tableManagement;
    update.isShiftEnabled = m_switches.shift;
    update.isCommissionEnabled = m_switches.commission;
    update.commissionRate = decimal(_commissionRateController, 0);
    // The two deductions are shown through moneyText and read back as grouped amounts, so "25.000"
    // is sent as 25000 and an empty field as 0.
    update.lateDeductionAmount = AmountInputFormatter::read(_lateDeductionController->text()).value_or(0);
    update.absentDeductionAmount = AmountInputFormatter::read(_absentDeductionController->text()).value_or(0);
    update.isMembershipEnabled = m_switches.membership;
    update.membershipPointRate = decimal(_membershipPointRateController, 1000);
    update.isProRetail = m_switches.proRetail;

    // Only what the user changed goes, over the store as head office holds it now: a setting
    // changed there since this screen filled is not put back.
    const QJsonObject mine = update.toJson();
    // The starting point of the comparison is the store as this page last showed it. If no store
    // was ever shown it is an empty object, with no earlier values to compare against.
    const QJsonObject opened = m_filledFrom ? StoreUpdate::ofStore(*m_filledFrom).toJson() : QJsonObject();
    QCoro::Task<Result<auth::Store>> reading = repository->getServerStore();
    const Result<auth::Store> there = co_await reading;
    if (!self)
        co_return;
    // Turns the server's store into the same JSON form as the other two so that they can be
    // compared key by key. A failed read is passed on as an error for editToSend to handle.
    const Result<QJsonObject> current = there ? Result<QJsonObject>(StoreUpdate::ofStore(*there).toJson())
                                              : Result<QJsonObject>(Err(there.error()));
    // Supplies the names for a question about a setting changed on both sides; without it the user
    // would see raw keys.
    const EditFieldNames names{[](const QString& key) { return storeFieldLabel(key); }, {}};
    auto merging = editToSend(this, opened, mine, current, names);
    const EditToSend edit = co_await std::move(merging);
    if (!self)
        co_return;
    // No body means there is nothing to send. A refusal text is shown if there is one; an empty
    // one ends the save silently.
    if (!edit.body) {
        if (!edit.refusal.isEmpty())
            settings_ui::showMessage(this, edit.refusal, true);
        setBusy(false);
        co_return;
    }
    // From here on the update holds just the merged settings and no longer everything read from
    // the page.
    update = StoreUpdate::fromJson(*edit.body);

    QCoro::Task<Result<auth::Store>> saving = repository->updateStore(update);
    const Result<auth::Store> saved = co_await saving;
    if (!self)
        co_return;
    if (saved) {
        // The store returned by the server is published first, so the app already uses it while
        // the profile is read again.
        showSavedStore(m_container, *saved);
        // Not awaited: the page leaves its busy state without waiting for the profile, and the
        // message appears once that read has ended.
        _refreshAndShowSuccess(storeSettingsText("storeSettingsSaved"));
    } else {
        settings_ui::showMessage(this, saved.error(), true);
    }
    setBusy(false);
}

// The type is taken by value, because a reference could outlive its string while the coroutine
// waits for an answer.
QCoro::Task<> StoreSettingsScreen::_updateSystemType(QString type)
{
    if (m_busy)
        co_return;
    const auto& user = m_container.read(currentUserProvider);
    // Choosing the mode the store already has does nothing, and neither does a choice without a
    // signed-in user.
    if (!user || (user->store() && user->store()->systemType() == type))
        co_return;
    QPointer<StoreSettingsScreen> self(this);
    bool optimise = false;
    if (type == QLatin1String("retail")) {
        const int answer = co_await askRetailOptimisation(this);
        // Cancelling needs no undo: the click handler has already put the mark back on the saved
        // type, and nothing has been sent.
        if (!self || answer == 0)
            co_return;
        optimise = answer == 1;
    }
    setBusy(true);
    // Carries just the type and, if asked for, the two switches. Other edits on the page are not
    // sent and wait for the check button.
    StoreUpdate update;
    update.systemType = type;
    if (optimise) {
        update.isTableManagementEnabled = false;
        update.isCommissionEnabled = false;
    }
    auto repository = m_container.read(storeRepositoryProvider);
    QCoro::Task<Result<auth::Store>> saving = repository->updateStore(update);
    const Result<auth::Store> saved = co_await saving;
    if (!self)
        co_return;
    if (saved) {
        // setChecked goes through the toggled handlers, which write false into m_switches and hide
        // the fields and info boxes that belong to them.
        if (optimise) {
            // Off here too, or the next save would turn them back on.
            m_tableSwitch->setChecked(false);
            m_commissionSwitch->setChecked(false);
        }
        // The new type rules the till at once (taxes, labels, this screen's layout), also when
        // the profile cannot be read again now.
        showSavedStore(m_container, *saved);
        _refreshAndShowSuccess(storeSettingsText("storeSettingsSystemUpdated"));
    } else {
        // The mark still stands on the old mode after a failure, so the page needs no correction
        // beyond the message.
        settings_ui::showMessage(this, saved.error(), true);
    }
    setBusy(false);
}

// Reads the profile again and then reports success. The message is taken by value so that it
// survives the wait.
QCoro::Task<> StoreSettingsScreen::_refreshAndShowSuccess(QString message)
{
    QPointer<StoreSettingsScreen> self(this);
    auto auth = m_container.read(authRepositoryProvider);
    QCoro::Task<Result<User>> refreshing = auth->getMe();
    // The outcome is not looked at, because the save itself has already succeeded; the message
    // also appears when this read fails.
    co_await refreshing;
    if (self)
        settings_ui::showMessage(this, message);
}
