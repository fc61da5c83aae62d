/*
 * Shows the form that creates or edits a promotion, checks it and sends it. The constructor builds
 * the widgets, fills them from a given promotion, and takes a snapshot of the untouched form;
 * saving an edit compares the form with that snapshot and merges the difference over head office's
 * present record. The chosen type drives the form: promoShownFields decides which amount and time
 * fields are visible, validated and sent, so these three stay in step. Rules and dates live in
 * members, and the widgets showing them are refreshed after a change. Work that waits for a dialog
 * or the server holds a LifetimeGuard and tests it before touching the screen again.
 */
#include "features/promotion/presentation/add_edit_promotion_screen.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "features/branch/presentation/decimal_text.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/promotion/data/promotion_repository.h"
#include "features/promotion/presentation/promotion_form_parts.h"
#include "features/promotion/presentation/promotion_rule_dialog.h"
#include "features/promotion/providers/promotion_providers.h"
#include "l10n/app_localizations.h"

using promotion::Promotion;

namespace {

// The columns are the key, the English text and the Indonesian text. Places such as %1 are filled
// by the callers with arg, so both languages of a row must keep the same set of them; their order
// in the sentence may differ.
const L10nTable promotionEditorTexts({
    {"promoEditAddTitle", "Add Promotion", "Tambah Promosi"},
    {"promoEditEditTitle", "Edit Promotion", "Edit Promosi"},
    {"promoEditSave", "Save", "Simpan"},
    {"promoEditBasic", "Basic Information", "Informasi Dasar"},
    {"promoEditName", "Promotion Name", "Nama Promosi"},
    {"promoEditDescription", "Description", "Deskripsi"},
    {"promoEditType", "Promotion Type", "Tipe Promosi"},
    {"promoEditTypePercentage", "Percentage Discount", "Diskon Persentase"},
    {"promoEditTypeFixed", "Fixed Amount Discount", "Diskon Jumlah Tetap"},
    {"promoEditTypeBundle", "Bundle Deal", "Paket Bundling"},
    {"promoEditTypeBuyXGetY", "Buy X Get Y Free", "Beli X Gratis Y"},
    {"promoEditTypeBuyXGetDiscount", "Buy X Get Discount", "Beli X Dapat Diskon"},
    {"promoEditTypeHappyHour", "Happy Hour", "Happy Hour"},
    {"promoEditDetails", "Discount Details", "Detail Diskon"},
    {"promoEditPercent", "Discount Percentage", "Persentase Diskon"},
    {"promoEditValue", "Discount Value", "Nilai Diskon"},
    {"promoEditMaxDiscount", "Maximum Discount", "Diskon Maksimal"},
    {"promoEditMaxDiscountHelp", "Max amount to discount (0 = unlimited)", "Jumlah maksimal diskon (0 = tanpa batas)"},
    {"promoEditMinPurchase", "Minimum Purchase", "Minimal Pembelian"},
    {"promoEditPercentRange", "Enter a percentage from 0 to 100", "Masukkan persentase dari 0 sampai 100"},
    {"promoEditAmountInvalid", "Enter an amount in rupiah, such as 15.000", "Masukkan jumlah rupiah, misalnya 15.000"},
    {"promoEditSchedule", "Schedule", "Jadwal"},
    {"promoEditStartDate", "Start Date", "Tanggal Mulai"},
    {"promoEditEndDate", "End Date", "Tanggal Selesai"},
    {"promoEditStartTime", "Start Time", "Jam Mulai"},
    {"promoEditEndTime", "End Time", "Jam Selesai"},
    {"promoEditRules", "Item Rules", "Aturan Item"},
    {"promoEditAddRule", "Add item rule", "Tambah aturan item"},
    {"promoEditRemoveRule", "Remove rule", "Hapus aturan"},
    {"promoEditNoRules", "No specific item rules. Applies to cart.", "Tidak ada aturan item khusus. Berlaku untuk seluruh keranjang."},
    {"promoEditRulesRequired", "Item rules are required for this promotion type", "Aturan item diperlukan untuk tipe promosi ini"},
    {"promoEditTriggerLine", "Customer must purchase %1 unit(s)", "Pelanggan harus membeli %1 unit"},
    {"promoEditRewardLine", "Reward: %1", "Hadiah: %1"},
    {"promoEditRestrictions", "Restrictions & Settings", "Batasan & Pengaturan"},
    {"promoEditCode", "Promo Code", "Kode Promo"},
    {"promoEditUsageLimit", "Usage Limit", "Batas Penggunaan"},
    {"promoEditUnlimited", "0 = Unlimited", "0 = Tanpa Batas"},
    {"promoEditMembersOnly", "Members Only", "Khusus Member"},
    {"promoEditActive", "Active", "Aktif"},
    {"promoEditLimitPerTransaction", "Limit per Transaction", "Batas per Transaksi"},
    {"promoEditLimitHelp", "Max times this applies in one order (1 = standard).",
     "Maksimal penggunaan dalam satu pesanan (1 = standar)."},
    {"promoEditPickDate", "Choose a date", "Pilih tanggal"},
    {"promoEditCancel", "Cancel", "Batal"},
    {"promoEditOk", "OK", "OK"},
    {"promoEditBothChangedTitle", "Changed at head office", "Diubah di kantor pusat"},
    {"promoEditBothChangedIntro", "Since this page was opened, head office changed fields you changed too:",
     "Sejak halaman ini dibuka, kantor pusat mengubah kolom yang juga Anda ubah:"},
    {"promoEditBothChangedField", "%1: head office %2, yours %3", "%1: kantor pusat %2, Anda %3"},
    {"promoEditBothChangedQuestion", "Save your values over them?", "Simpan nilai Anda di atasnya?"},
    {"promoEditBothChangedConfirm", "Save mine", "Simpan milik saya"},
    {"promoEditFieldBranch", "Branch", "Cabang"},
    {"promoEditFieldDays", "Days", "Hari"},
    {"promoEditFieldPriority", "Priority", "Prioritas"},
    {"promoEditRuleCount", "%1 rule(s)", "%1 aturan"},
    {"promoEditNone", "(none)", "(kosong)"},
    {"promoEditYes", "yes", "ya"},
    {"promoEditNo", "no", "tidak"},
});

// Looks the text up in the language current at the call. The labels set in build therefore keep
// the language the screen was opened in.
QString promoEditText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Pairs a type as it is stored and sent with the key of its label, so the data never depends on
// the display language.
struct PromoTypeItem {
    const char* key;
    const char* textKey;
};

// The order here is the order of the choices in the type box. fieldValue also searches this table
// to name a type in the conflict question.
const PromoTypeItem kPromoTypes[] = {
    {"percentage", "promoEditTypePercentage"}, {"fixed_amount", "promoEditTypeFixed"},
    {"bundle", "promoEditTypeBundle"},         {"buy_x_get_y", "promoEditTypeBuyXGetY"},
    {"buy_x_get_discount", "promoEditTypeBuyXGetDiscount"}, {"happy_hour", "promoEditTypeHappyHour"},
};

// Which of the type-bound fields the form shows for a type; only those are sent.
struct PromoShownFields {
    // Governs the whole discount card, not just the amount field in it.
    bool value = false;
    bool maxDiscount = false;
    bool minPurchase = false;
    // The start and end time of day; where they are shown, applyType hides the item rules card.
    bool times = false;
};

// A percentage shows value, cap and minimum; a fixed amount shows value and minimum; a happy hour
// shows value and times. The remaining types, including one this list does not know, show none of
// them, since their flags stay false. A new type with an amount must be added here, or its amount
// is neither shown nor sent.
PromoShownFields promoShownFields(const QString& type)
{
    const bool percentage = type == QLatin1String("percentage");
    const bool fixed = type == QLatin1String("fixed_amount");
    const bool happyHour = type == QLatin1String("happy_hour");
    return {.value = percentage || fixed || happyHour, .maxDiscount = percentage, .minPurchase = percentage || fixed,
            .times = happyHour};
}

// These types take their effect from item rules, so _savePromotion stops when the rule list is
// empty, and rebuildRules shows the red note for the same case.
bool promoNeedsRules(const QString& type)
{
    return type == QLatin1String("bundle") || type == QLatin1String("buy_x_get_y")
        || type == QLatin1String("buy_x_get_discount");
}

// A stored amount as the rupiah fields show it: "15.000", without "Rp ".
QString promoRupiahText(double amount)
{
    // Cuts the three characters of "Rp " from the front, so "Rp 15.000" becomes "15.000". This
    // depends on the formatter keeping exactly that prefix, because the fields draw the symbol
    // separately.
    return CurrencyFormatter::format(amount).mid(3);
}

// Empty when the text is a rupiah amount of 0 or more by the shared amount reading, else why not.
QString promoRupiahError(const QString& text)
{
    // The shared reading may have a more exact reason for turning the text down, so that one is
    // given first; the general message covers whatever else cannot be read.
    if (const QString why = AmountInputFormatter::refusal(text); !why.isEmpty())
        return why;
    return AmountInputFormatter::read(text) ? QString() : promoEditText("promoEditAmountInvalid");
}

// The same text goes on the date buttons and into the input. It matches the format
// PromotionInput::fromPromotion writes, which the merge needs to compare dates.
QString promoDateText(const QDateTime& dt)
{
    return dt.date().toString(Qt::ISODate);
}

// A card with an icon, a bold title, an optional action at the right and its fields below.
QFrame* promoSectionCard(const QString& title, AppIcon icon, QVBoxLayout** body, QWidget* action, QWidget* parent)
{
    // The caller receives the card as the return value and the layout for its fields through body.
    // Widgets added to that layout become children of the card, so hiding the card hides them too.
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("promoSection"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name. A plain QFrame selector would also draw the border
    // around the labels and the divider inside, as a QLabel is itself a QFrame.
    card->setStyleSheet(QStringLiteral("#promoSection { background: white; border: 1px solid %1; border-radius: 14px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* header = new QHBoxLayout();
    auto* symbol = new QLabel(card);
    symbol->setPixmap(appIconBadge(icon, QColor(AppColors::primary), 30));
    header->addWidget(symbol);
    auto* heading = new QLabel(title, card);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    // The heading takes the spare width, which pushes the optional action button to the right
    // edge.
    header->addWidget(heading, 1);
    if (action)
        header->addWidget(action);
    column->addLayout(header);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #F3F4F6;"));
    column->addWidget(divider);
    *body = column;
    return card;
}

// Names the field and its inner line edit separately: "promoName" gives a line edit called
// "promoNameEdit", so either can be found by object name.
FormField* promoField(const QString& label, const char* objectName, QWidget* parent)
{
    auto* field = new FormField(label, parent);
    field->setObjectName(QLatin1String(objectName));
    field->lineEdit()->setObjectName(QLatin1String(objectName) + QStringLiteral("Edit"));
    return field;
}

QCheckBox* promoSwitch(const QString& label, const char* objectName, const QColor& color, QWidget* parent)
{
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(QLatin1String(objectName));
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border-radius: 3px; }").arg(color.name()));
    return box;
}

} // namespace

// The order matters. The widgets must exist before fill writes to them, and fill sets the type,
// rules and dates which the three refreshing calls then display.
AddEditPromotionScreen::AddEditPromotionScreen(ProviderContainer& container, std::optional<Promotion> promotion,
                                               QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(container.aliveFlag()), m_promotion(std::move(promotion))
{
    setObjectName(QStringLiteral("AddEditPromotionScreen"));
    const QDateTime now = appClock().now().toLocalTime();
    m_startDate = now;
    // 2592000 seconds are 30 days, so a new promotion proposes a run of 30 days from now. An
    // existing promotion overwrites both dates in fill.
    m_endDate = now.addSecs(2592000);
    build();
    if (m_promotion)
        fill(*m_promotion);
    applyType();
    rebuildRules();
    // Taken last, from the finished form rather than from the promotion. Both this snapshot and
    // the later input then go through the same widgets and the same reading, so an untouched field
    // compares equal even where its text is rounded. A new promotion has no snapshot.
    refreshDates();
    if (m_promotion)
        m_startedFrom = buildInput();
}

// Tells coroutines still waiting for a dialog or the server that the screen is gone. They see it
// through their LifetimeGuard and return without using a member.
AddEditPromotionScreen::~AddEditPromotionScreen()
{
    *m_alive = false;
}

// Creates the widgets once, in display order, and leaves type-dependent visibility to applyType.
// One body pointer serves the whole function: a call to promoSectionCard points it at the new
// card's layout, so the fields that follow land in the latest card.
void AddEditPromotionScreen::build()
{
    const QString title = promoEditText(m_promotion ? "promoEditEditTitle" : "promoEditAddTitle");
    setWindowTitle(title);
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Basic information.
    QVBoxLayout* body = nullptr;
    column->addWidget(promoSectionCard(promoEditText("promoEditBasic"), AppIcon::Info, &body, nullptr, page));
    m_name = promoField(promoEditText("promoEditName"), "promoName", page);
    m_name->addValidator(validators::required(QStringLiteral("Required")));
    body->addWidget(m_name);
    auto* descriptionLabel = new QLabel(promoEditText("promoEditDescription"), page);
    m_description = new QPlainTextEdit(page);
    m_description->setObjectName(QStringLiteral("promoDescriptionEdit"));
    // Tab moves on to the next field instead of typing a tab character into the description.
    m_description->setTabChangesFocus(true);
    // Room for two lines of text plus 18 pixels, measured from the font so that a larger font
    // gives a taller box.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 18);
    descriptionLabel->setBuddy(m_description);
    m_description->setAccessibleName(promoEditText("promoEditDescription"));
    body->addWidget(descriptionLabel);
    body->addWidget(m_description);
    auto* typeLabel = new QLabel(promoEditText("promoEditType"), page);
    m_typeBox = promoChoiceBox(page);
    m_typeBox->setObjectName(QStringLiteral("promoTypeBox"));
    m_typeBox->setAccessibleName(promoEditText("promoEditType"));
    typeLabel->setBuddy(m_typeBox);
    // The visible label is translated while the item data holds the stored type. Code that reads
    // the choice must use the data.
    for (const PromoTypeItem& item : kPromoTypes)
        m_typeBox->addItem(promoEditText(item.textKey), QString::fromLatin1(item.key));
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so applyType
    // can set the index without coming back here. The rules are rebuilt as well because the note
    // about required rules depends on the type.
    connect(m_typeBox, &QComboBox::activated, this, [this](int index) {
        m_type = m_typeBox->itemData(index).toString();
        m_value->setError(QString());  // the value's rule follows the type
        applyType();
        rebuildRules();
    });
    body->addWidget(typeLabel);
    body->addWidget(m_typeBox);

    // Discount details.
    m_detailsCard = promoSectionCard(promoEditText("promoEditDetails"), AppIcon::Offer, &body, nullptr, page);
    column->addWidget(m_detailsCard);
    m_value = promoField(promoEditText("promoEditPercent"), "promoValue", page);
    promoDecorate(m_value, &m_valuePrefix, &m_valueSuffix);
    m_value->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The callback is passed instead of a fixed answer because the same field holds a percentage
    // or rupiah, depending on the type at the time.
    promoRupiahEntry(m_value, [this] { return usesRupiahValue(); });
    m_value->addValidator(validators::required(QStringLiteral("Required")));
    // The type is read when the check runs, not when it is installed, so one validator serves the
    // field through later type changes.
    m_value->addValidator([this](const QString& text) {
        // Read in the unit of the type it is saved under: "12.5" left from a percentage is no
        // rupiah amount. A discount is a share of the sale: never above all of it.
        if (m_type != QLatin1String("percentage"))
            return promoRupiahError(text);
        // Both ends are allowed: 0 and 100 pass, while 100.5, a negative number and unreadable
        // text get the range message.
        const std::optional<double> percent = parseDecimalText(text);
        if (!percent || *percent < 0 || *percent > 100)
            return promoEditText("promoEditPercentRange");
        return QString();
    });
    body->addWidget(m_value);
    m_maxDiscount = promoField(promoEditText("promoEditMaxDiscount"), "promoMaxDiscount", page);
    QLabel* maxPrefix = nullptr;
    promoDecorate(m_maxDiscount, &maxPrefix, nullptr, promoEditText("promoEditMaxDiscountHelp"));
    promoSetAffix(maxPrefix, QStringLiteral("Rp "));
    AmountInputFormatter::withoutSymbol().attach(m_maxDiscount);
    body->addWidget(m_maxDiscount);
    m_minPurchase = promoField(promoEditText("promoEditMinPurchase"), "promoMinPurchase", page);
    QLabel* minPrefix = nullptr;
    promoDecorate(m_minPurchase, &minPrefix, nullptr);
    promoSetAffix(minPrefix, QStringLiteral("Rp "));
    AmountInputFormatter::withoutSymbol().attach(m_minPurchase);
    body->addWidget(m_minPurchase);

    // Schedule.
    column->addWidget(promoSectionCard(promoEditText("promoEditSchedule"), AppIcon::Calendar, &body, nullptr, page));
    auto* dates = new QHBoxLayout();
    // Builds one labelled date button. The lambda borrows the local variables by reference and may
    // be used only inside build; the click handler outlives build, so it copies the start flag.
    const auto dateBox = [&](const char* labelKey, const char* objectName, bool start) {
        auto* box = new QVBoxLayout();
        auto* label = new QLabel(promoEditText(labelKey), page);
        label->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
        auto* button = new QPushButton(page);
        button->setObjectName(QLatin1String(objectName));
        button->setAccessibleName(promoEditText(labelKey));
        button->setIcon(appIcon(AppIcon::Calendar, QColor(AppColors::textSecondary), 18));
        button->setMinimumHeight(38);
        // The theme's buttons write white; on this white box the date needs the text colour.
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 10px; border: 1px solid %1;"
                                             " border-radius: 8px; background: white; color: %2; }")
                                  .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(AppColors::textPrimary)));
        label->setBuddy(button);
        // The returned task is not kept. A QCoro task starts at once and goes on after its handle
        // is dropped, so pickDate has to guard itself against the screen closing.
        connect(button, &QPushButton::clicked, this, [this, start] { pickDate(start); });
        box->addWidget(label);
        box->addWidget(button);
        dates->addLayout(box, 1);
        return button;
    };
    m_startButton = dateBox("promoEditStartDate", "promoStartDate", true);
    m_endButton = dateBox("promoEditEndDate", "promoEndDate", false);
    body->addLayout(dates);
    // The two times sit in a widget of their own so that applyType can hide them with one call
    // while the dates stay visible.
    m_times = new QWidget(page);
    auto* times = new QHBoxLayout(m_times);
    times->setContentsMargins(0, 0, 0, 0);
    m_startTime = promoField(promoEditText("promoEditStartTime"), "promoStartTime", m_times);
    m_startTime->setPlaceholder(QStringLiteral("09:00"));
    m_endTime = promoField(promoEditText("promoEditEndTime"), "promoEndTime", m_times);
    m_endTime->setPlaceholder(QStringLiteral("17:00"));
    times->addWidget(m_startTime);
    times->addWidget(m_endTime);
    body->addWidget(m_times);

    // Item rules.
    auto* addRule = new QToolButton(page);
    addRule->setObjectName(QStringLiteral("promoAddRule"));
    addRule->setIcon(appIcon(AppIcon::Plus, QColor(AppColors::primary), 20));
    addRule->setAutoRaise(true);
    addRule->setAccessibleName(promoEditText("promoEditAddRule"));
    addRule->setToolTip(promoEditText("promoEditAddRule"));
    connect(addRule, &QToolButton::clicked, this, [this] { _showAddRuleDialog(); });
    m_rulesCard = promoSectionCard(promoEditText("promoEditRules"), AppIcon::Category, &body, addRule, page);
    column->addWidget(m_rulesCard);
    // Both notes are made once and then shown or hidden by rebuildRules; the rows go into a
    // separate layout below, which can be emptied without touching them.
    m_noRulesNote = new QLabel(promoEditText("promoEditNoRules"), page);
    m_noRulesNote->setObjectName(QStringLiteral("promoNoRulesNote"));
    m_noRulesNote->setWordWrap(true);
    m_noRulesNote->setStyleSheet(QStringLiteral("color: #6B7280; font-style: italic;"));
    body->addWidget(m_noRulesNote);
    m_rulesRequiredNote = new QLabel(promoEditText("promoEditRulesRequired"), page);
    m_rulesRequiredNote->setObjectName(QStringLiteral("promoRulesRequiredNote"));
    m_rulesRequiredNote->setWordWrap(true);
    m_rulesRequiredNote->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::error).name()));
    body->addWidget(m_rulesRequiredNote);
    m_rulesList = new QVBoxLayout();
    m_rulesList->setSpacing(6);
    body->addLayout(m_rulesList);

    // Restrictions and settings.
    column->addWidget(promoSectionCard(promoEditText("promoEditRestrictions"), AppIcon::Shield, &body, nullptr, page));
    m_code = promoField(promoEditText("promoEditCode"), "promoCode", page);
    m_code->setPlaceholder(QStringLiteral("Optional"));
    body->addWidget(m_code);
    m_usageLimit = promoField(promoEditText("promoEditUsageLimit"), "promoUsageLimit", page);
    m_usageLimit->setPlaceholder(promoEditText("promoEditUnlimited"));
    m_usageLimit->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    body->addWidget(m_usageLimit);
    m_memberOnly = promoSwitch(promoEditText("promoEditMembersOnly"), "promoMembersOnly", QColor(AppColors::primary), page);
    body->addWidget(m_memberOnly);
    m_active = promoSwitch(promoEditText("promoEditActive"), "promoActive", QColor(0xFF16A34A), page);
    // A new promotion starts active; fill replaces this with the stored state.
    m_active->setChecked(true);
    body->addWidget(m_active);
    m_limitPerTransaction = promoField(promoEditText("promoEditLimitPerTransaction"), "promoLimitPerTransaction", page);
    m_limitPerTransaction->setPlaceholder(promoEditText("promoEditUnlimited"));
    m_limitPerTransaction->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    promoDecorate(m_limitPerTransaction, nullptr, nullptr, promoEditText("promoEditLimitHelp"));
    // A new promotion applies once per transaction unless the user says otherwise. For an existing
    // one fill shows the stored number, where 0 means no limit of its own.
    m_limitPerTransaction->setText(QStringLiteral("1"));
    body->addWidget(m_limitPerTransaction);

    // The label depends on whether a promotion is being edited. setSaving in _savePromotion makes
    // the same choice when it restores the text, so a change belongs in both places.
    m_save = new QPushButton(promoEditText(m_promotion ? "promoEditSave" : "promoEditAddTitle"), page);
    m_save->setObjectName(QStringLiteral("promoSaveButton"));
    m_save->setMinimumHeight(46);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; font-weight: 700;"
                                         " font-size: 15px; } QPushButton:disabled { background: #9CA3AF; }")
                              .arg(QColor(AppColors::primary).name()));
    connect(m_save, &QPushButton::clicked, this, [this] { _savePromotion(); });
    column->addWidget(m_save);
    column->addStretch(1);
}

// Copies a stored promotion into the widgets and members. It does not adjust visibility, rule rows
// or date buttons; the constructor does that afterwards.
void AddEditPromotionScreen::fill(const Promotion& p)
{
    m_name->setText(p.name);
    m_description->setPlainText(p.description);
    m_type = p.type;
    // The remaining types get decimal text, so a percentage of 12.5 keeps its fraction. For the
    // item rule types the text is not seen, as their value field is hidden.
    const bool rupiah = p.type == QLatin1String("fixed_amount") || p.type == QLatin1String("happy_hour");
    m_value->setText(rupiah ? promoRupiahText(p.value) : decimalTextWithPoint(p.value));
    m_minPurchase->setText(promoRupiahText(p.minSubtotal));
    m_maxDiscount->setText(promoRupiahText(p.maxDiscount));
    m_code->setText(p.code.value_or(QString()));
    m_usageLimit->setText(QString::number(p.usageLimit));
    m_startTime->setText(p.startTime.value_or(QString()));
    m_endTime->setText(p.endTime.value_or(QString()));
    m_limitPerTransaction->setText(QString::number(p.maxApplications));
    m_active->setChecked(p.isActive);
    m_memberOnly->setChecked(p.memberOnly);
    // Read back from the fields after they are set, so it holds exactly what they show.
    // rupiahAmount compares with these texts to tell an untouched amount from an edited one.
    m_loadedRupiah = LoadedRupiah{m_value->text(), m_minPurchase->text(), m_maxDiscount->text()};
    m_startDate = p.startDate;
    m_endDate = p.endDate;
    // The form has no field for the priority or the days. They are kept in members so that
    // buildInput can hand them back unchanged.
    m_priority = p.priority;
    // Splitting an empty text would give a list with one empty entry, so the list is left as it
    // is. buildInput joins the entries with the same comma.
    if (p.daysOfWeek && !p.daysOfWeek->isEmpty())
        m_daysOfWeek = p.daysOfWeek->split(QLatin1Char(','));
    // Goes through PromotionInput so that a rule row gets the product or category name the
    // promotion carries.
    m_rules = PromotionInput::fromPromotion(p).rules;
    // A type the list does not know stays as it came, shown by its own name.
    if (m_typeBox->findData(p.type) < 0)
        m_typeBox->addItem(p.type, p.type);
}

// True for the types without a value field too. Callers that care about visibility ask
// promoShownFields as well.
bool AddEditPromotionScreen::usesRupiahValue() const
{
    return m_type != QLatin1String("percentage");
}

// Brings the form in line with the chosen type without clearing anything. Text in a field that
// gets hidden stays there, so switching back restores it, and buildInput leaves it out in the
// meantime.
void AddEditPromotionScreen::applyType()
{
    // The index is -1 for a type the box does not hold; the box then keeps its selection. fill
    // adds an unknown type beforehand, so such a promotion is found here.
    const int index = m_typeBox->findData(m_type);
    if (index >= 0)
        m_typeBox->setCurrentIndex(index);
    const bool percentage = m_type == QLatin1String("percentage");
    const PromoShownFields shown = promoShownFields(m_type);
    m_detailsCard->setVisible(shown.value);
    m_value->label()->setText(promoEditText(percentage ? "promoEditPercent" : "promoEditValue"));
    // The accessible name follows the label, so that a screen reader announces a percentage or an
    // amount to match what is shown.
    m_value->lineEdit()->setAccessibleName(m_value->label()->text());
    promoSetAffix(m_valuePrefix, percentage ? QString() : QStringLiteral("Rp "));
    promoSetAffix(m_valueSuffix, percentage ? QStringLiteral("%") : QString());
    m_maxDiscount->setVisible(shown.maxDiscount);
    m_minPurchase->setVisible(shown.minPurchase);
    m_times->setVisible(shown.times);
    m_rulesCard->setVisible(!shown.times);
}

// Throws the rows away and builds them anew from the rule list, which is the one source for them.
// It must run after a change to the list or the type.
void AddEditPromotionScreen::rebuildRules()
{
    // Taking an item out of a layout hands over its ownership without deleting its widget, so both
    // are deleted here. Without the first delete, old rows would stay visible under the card.
    while (QLayoutItem* item = m_rulesList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_noRulesNote->setVisible(m_rules.isEmpty());
    // A bundle without rules shows this red note; a percentage without rules does not, since it
    // can apply to the whole cart.
    m_rulesRequiredNote->setVisible(m_rules.isEmpty() && promoNeedsRules(m_type));
    for (int i = 0; i < m_rules.size(); ++i) {
        const PromotionRuleInput& rule = m_rules.at(i);
        auto* row = new QFrame(m_rulesCard);
        row->setObjectName(QStringLiteral("promoRuleRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#promoRuleRow { background: #F9FAFB; border-radius: 10px; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 6, 8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QString title;
        // A product takes precedence over a category, and a rule with neither covers all items.
        // When the name is unknown the id stands in, as in "Product: #12".
        if (rule.productId)
            title = rule.productName.value_or(QStringLiteral("Product: #") + QString::number(*rule.productId));
        else if (rule.categoryId)
            title = rule.categoryName.value_or(QStringLiteral("Category: #") + QString::number(*rule.categoryId));
        else
            title = QStringLiteral("All Items");
        // A long product or category name is cut with "…" so the remove button stays in view.
        auto* heading = new ElidedLabel(row);
        heading->setFullText(title);
        heading->setObjectName(QStringLiteral("promoRuleTitle"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(heading);
        // A condition shows its minimum quantity, while a reward shows what it gives; the two
        // kinds share the same row layout.
        const QString subtitle = rule.isTrigger ? promoEditText("promoEditTriggerLine").arg(rule.minQty)
                                                : promoEditText("promoEditRewardLine").arg(_getRewardLabel(rule));
        auto* detail = new QLabel(subtitle, row);
        detail->setObjectName(QStringLiteral("promoRuleSubtitle"));
        detail->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("promoRemoveRule"));
        remove->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 18));
        remove->setAutoRaise(true);
        remove->setAccessibleName(promoEditText("promoEditRemoveRule"));
        remove->setToolTip(promoEditText("promoEditRemoveRule"));
        // The index is copied when the row is built and stays right because adding or removing a
        // rule rebuilds the rows. With three rules, removing the second makes the third row number
        // 1 again, counting from 0.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < m_rules.size()) {
                m_rules.removeAt(i);
                rebuildRules();
            }
        });
        line->addWidget(remove);
        m_rulesList->addWidget(row);
    }
}

// The buttons hold text only; the dates themselves are in the members, so this has to follow a
// change to either of them.
void AddEditPromotionScreen::refreshDates()
{
    m_startButton->setText(promoDateText(m_startDate));
    m_endButton->setText(promoDateText(m_endDate));
}

// Stores the first moment of the day in local time. The time matters little here, as buildInput
// sends the calendar date alone.
void AddEditPromotionScreen::setStartDay(const QDate& day)
{
    m_startDate = day.startOfDay();
    refreshDates();
}

// Stores the beginning of the last day, not its end. Promotion::isValidAt counts up to the
// following midnight, so the chosen day is still covered in full.
void AddEditPromotionScreen::setEndDay(const QDate& day)
{
    m_endDate = day.startOfDay();
    refreshDates();
}

// Opens a calendar for either date and stores the choice once the dialog closes. The parameter is
// taken by value, so it is still available after the wait.
QCoro::Task<> AddEditPromotionScreen::pickDate(bool start)
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    const QDate today = appClock().now().toLocalTime().date();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("promoDatePicker"));
    dialog->setWindowTitle(promoEditText("promoEditPickDate"));
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("promoCalendar"));
    calendar->setAccessibleName(promoEditText(start ? "promoEditStartDate" : "promoEditEndDate"));
    // A start may lie up to 365 days back. An end cannot be chosen before the current start day,
    // which keeps the period from running backwards when the end is picked.
    const QDate minimum = start ? today.addDays(-365) : m_startDate.date();
    // Two years of 365 days ahead. If the start lies further off than that, the end picker's upper
    // limit would fall below its lower one; the larger of the two is used, which leaves the start
    // day as the one choice.
    const QDate maximum = today.addDays(730);
    // A current date outside the range still opens the picker, on the nearest day it allows.
    calendar->setDateRange(minimum, std::max(minimum, maximum));
    calendar->setSelectedDate((start ? m_startDate : m_endDate).date());
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(promoEditText("promoEditCancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* ok = new QPushButton(promoEditText("promoEditOk"), dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // The callback reads the selected day from the calendar on behalf of showDialog, so the code
    // after the wait works with a plain date and does not touch the dialog.
    auto picking = showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    const std::optional<QDate> day = co_await std::move(picking);
    // The guard is tested first, before a member is used. A dialog closed without a choice gives
    // no day, and both dates stay as they were.
    if (!*alive || !day || !day->isValid())
        co_return;
    if (start)
        setStartDay(*day);
    else
        setEndDay(*day);
}

// Describes a reward for its row in the list. A rule taken from a stored promotion has no reward
// product name, so a free item then reads "Free 1 unit(s) of selected product".
QString AddEditPromotionScreen::_getRewardLabel(const PromotionRuleInput& rule)
{
    const QString type = rule.rewardType.value_or(QString());
    // 12.5 % is given as 12.5 %: a whole-number text would show 13 % over a rule that gives less.
    if (type == QLatin1String("discount_percentage"))
        return QString::number(rule.rewardValue, 'g', 15) + QStringLiteral("% Discount");
    // A fixed discount is an amount in rupiah and uses the currency format, symbol included.
    if (type == QLatin1String("discount_fixed"))
        return CurrencyFormatter::format(rule.rewardValue) + QStringLiteral(" Discount");
    if (type == QLatin1String("free_product"))
        return QStringLiteral("Free ") + QString::number(rule.rewardValue, 'g', 15) + QStringLiteral(" unit(s) of ")
            + rule.rewardProductName.value_or(QStringLiteral("selected product"));
    return QStringLiteral("Unknown Reward");
}

// The way a rule from the dialog enters the form; it appends to the list and redraws, so the row's
// remove button gets a matching index.
void AddEditPromotionScreen::appendRule(const PromotionRuleInput& rule)
{
    m_rules.append(rule);
    rebuildRules();
}

// Gives the amount a rupiah field stands for. While the text is the one fill put there, the stored
// amount is returned unrounded; otherwise the text is read, and unreadable text counts as 0.
// Saving validates the visible fields first, so that 0 is a fallback.
double AddEditPromotionScreen::rupiahAmount(const FormField* field, double loaded) const
{
    const QString text = field->text();
    if (m_loadedRupiah && m_promotion) {
        // A cap of Rp 13.337,5 shows as 13.338: saving the name alone must not move it.
        const QString& shown = field == m_value ? m_loadedRupiah->value
            : field == m_minPurchase            ? m_loadedRupiah->minPurchase
                                                : m_loadedRupiah->maxDiscount;
        // The value field can change its meaning with the type: a "10" loaded as a percentage must
        // be read as Rp 10 once the type is a fixed amount. The minimum and the cap are rupiah
        // whatever the type, so they need no such check.
        const bool valueKeepsItsKind = field != m_value || m_type == m_promotion->type;
        if (valueKeepsItsKind && text == shown)
            return loaded;
    }
    return AmountInputFormatter::read(text).value_or(0);
}

// Names a JSON key for the conflict question. A key that is not in the table is shown as it is, so
// a new field still appears, though without a translated name.
QString AddEditPromotionScreen::fieldLabel(const QString& key) const
{
    static const QHash<QString, const char*> labels{
        {QStringLiteral("name"), "promoEditName"},
        {QStringLiteral("description"), "promoEditDescription"},
        {QStringLiteral("type"), "promoEditType"},
        {QStringLiteral("value"), "promoEditValue"},
        {QStringLiteral("branch_id"), "promoEditFieldBranch"},
        {QStringLiteral("min_subtotal"), "promoEditMinPurchase"},
        {QStringLiteral("max_discount"), "promoEditMaxDiscount"},
        {QStringLiteral("code"), "promoEditCode"},
        {QStringLiteral("usage_limit"), "promoEditUsageLimit"},
        {QStringLiteral("member_only"), "promoEditMembersOnly"},
        {QStringLiteral("start_date"), "promoEditStartDate"},
        {QStringLiteral("end_date"), "promoEditEndDate"},
        {QStringLiteral("start_time"), "promoEditStartTime"},
        {QStringLiteral("end_time"), "promoEditEndTime"},
        {QStringLiteral("days_of_week"), "promoEditFieldDays"},
        {QStringLiteral("is_active"), "promoEditActive"},
        {QStringLiteral("priority"), "promoEditFieldPriority"},
        {QStringLiteral("max_applications"), "promoEditLimitPerTransaction"},
        {QStringLiteral("rules"), "promoEditRules"},
    };
    // The value is called a percentage or an amount according to the type chosen in the form now,
    // as in the form itself.
    if (key == QLatin1String("value") && !usesRupiahValue())
        return promoEditText("promoEditPercent");
    const char* label = labels.value(key, nullptr);
    return label ? promoEditText(label) : key;
}

// Turns one side of a conflict into readable text. The tests go from the JSON kind to the key, and
// what is left over, such as a date, is shown as its own text.
QString AddEditPromotionScreen::fieldValue(const QString& key, const QJsonValue& value) const
{
    // Comes first so that a null code and an empty one both read as "(none)" instead of as a blank
    // in the sentence.
    if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return promoEditText("promoEditNone");
    if (value.isBool())
        return promoEditText(value.toBool() ? "promoEditYes" : "promoEditNo");
    // The rules are the one list in the input; three rules are summed up as "3 rule(s)".
    if (value.isArray())
        return promoEditText("promoEditRuleCount").arg(value.toArray().size());
    const bool rupiah = key == QLatin1String("min_subtotal") || key == QLatin1String("max_discount")
                        || (key == QLatin1String("value") && usesRupiahValue());
    if (rupiah)
        return CurrencyFormatter::format(value.toDouble());
    // Rupiah values have returned above, so this is a percentage. Fifteen significant digits keep
    // 12.5 as "12.5%" and hide the noise of binary fractions.
    if (key == QLatin1String("value"))
        return QString::number(value.toDouble(), 'g', 15) + QStringLiteral("%");
    // A type missing from the table falls through to the end and is shown by its stored name.
    if (key == QLatin1String("type")) {
        for (const PromoTypeItem& item : kPromoTypes)
            if (value.toString() == QLatin1String(item.key))
                return promoEditText(item.textKey);
    }
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Reads the form as it stands, without checking it. The constructor uses it for the snapshot and
// _savePromotion for the input to send; sharing one reading is what makes the two comparable.
PromotionInput AddEditPromotionScreen::buildInput() const
{
    PromotionInput in;
    in.name = m_name->text();
    in.description = m_description->toPlainText();
    in.type = m_type;
    // A field the type does not show keeps its none and so has no key in the JSON. A cap typed
    // before switching from percentage to fixed amount is thereby not sent.
    const PromoShownFields shown = promoShownFields(m_type);
    if (shown.value) {
        // The amount goes through rupiahAmount to keep an untouched stored value exact. A
        // percentage is read from its decimal text directly.
        in.value = usesRupiahValue() ? rupiahAmount(m_value, m_promotion ? m_promotion->value : 0)
                                     : parseDecimalText(m_value->text()).value_or(0);
    }
    if (shown.minPurchase)
        in.minSubtotal = rupiahAmount(m_minPurchase, m_promotion ? m_promotion->minSubtotal : 0);
    if (shown.maxDiscount)
        in.maxDiscount = rupiahAmount(m_maxDiscount, m_promotion ? m_promotion->maxDiscount : 0);
    const QString code = m_code->text();
    // An empty field leaves the code as none, which is sent as null rather than as an empty code.
    if (!code.isEmpty())
        in.code = code;
    in.usageLimit = promoWholeNumber(m_usageLimit->text());
    in.memberOnly = m_memberOnly->isChecked();
    in.startDate = promoDateText(m_startDate);
    in.endDate = promoDateText(m_endDate);
    if (shown.times) {
        in.startTime = m_startTime->text();
        in.endTime = m_endTime->text();
    }
    // Days and priority come from the members that fill set, so saving an edit does not lose them
    // although the form shows neither.
    in.daysOfWeek = m_daysOfWeek.join(QLatin1Char(','));
    in.isActive = m_active->isChecked();
    in.priority = m_priority;
    in.maxApplications = promoWholeNumber(m_limitPerTransaction->text());
    in.rules = m_rules;
    return in;
}

// Checks the form, sends it and closes the screen on success. An edit reads head office's record
// first and merges; a new promotion goes out whole. On failure the screen stays open with what the
// user typed.
QCoro::Task<> AddEditPromotionScreen::_savePromotion()
{
    // The function gives up control at its waits, so a second call could arrive while the first is
    // still running; this flag turns it away.
    if (m_saving)
        co_return;
    // Just the fields visible for the type are checked. Otherwise a bad text left in a hidden
    // field would block the save with a message nobody can see.
    QList<FormField*> checked{m_name};
    const PromoShownFields shown = promoShownFields(m_type);
    if (shown.value)
        checked.append(m_value);
    if (shown.maxDiscount)
        checked.append(m_maxDiscount);
    if (shown.minPurchase)
        checked.append(m_minPurchase);
    if (!validateFields(checked))
        co_return;
    const LifetimeGuard alive{m_alive, m_containerAlive};
    // Uses the screen's members, so after a wait it may be called only once the guard has been
    // tested. The early exits below call it with false, or the button would stay disabled.
    const auto setSaving = [this](bool saving) {
        m_saving = saving;
        m_save->setEnabled(!saving);
        m_save->setText(saving ? QStringLiteral("…")
                               : promoEditText(m_promotion ? "promoEditSave" : "promoEditAddTitle"));
    };
    setSaving(true);
    // The red note in the rule card already says why.
    if (promoNeedsRules(m_type) && m_rules.isEmpty()) {
        setSaving(false);
        co_return;
    }
    // Read before the first wait. What is typed while the server is answering does not get into
    // this save.
    const PromotionInput input = buildInput();
    // The shared pointer held in this coroutine keeps the repository in existence through the
    // waits, whatever happens to its provider.
    std::shared_ptr<PromotionRepository> repository = m_container.read(promotionRepositoryProvider);
    ProviderContainer* container = &m_container;
    // Without a token nothing is sent; the button is released and the form is kept.
    if (!m_container.read(authTokenProvider)) {
        setSaving(false);
        co_return;
    }
    // Receives the answer of either branch, so that failure and success are handled once, below.
    Result<Promotion> saved;
    if (m_promotion) {
        // Only what the user changed goes, over head office's record as it is now; a field
        // changed there too is named first. When the record cannot be read nothing goes.
        PromotionInput toSend = input;
        // The constructor sets the snapshot whenever a promotion is given, so an edit takes this
        // path.
        if (m_startedFrom) {
            QCoro::Task<Result<Promotion>> reading = repository->getServerPromotion(m_promotion->id);
            const Result<Promotion> current = co_await std::move(reading);
            // Tested before m_promotion is used again, because the screen may have been closed
            // while the record was being read.
            if (!*alive)
                co_return;
            if (current) {
                // Two pairs are compared: the form now with the form as it opened gives the user's
                // changes, and head office's record now with the one first loaded gives theirs.
                const PromotionEdit edit = promotionEditOver(*m_startedFrom, input, PromotionInput::fromPromotion(*m_promotion),
                                                             PromotionInput::fromPromotion(*current));
                if (!edit.bothChanged.isEmpty()) {
                    QStringList lines{promoEditText("promoEditBothChangedIntro")};
                    // The three texts are passed to a single arg call, which fills the places in
                    // one go. A percent sign inside a value, such as a promotion name containing
                    // "%1", is therefore not taken for a place to fill.
                    for (const PromotionFieldConflict& c : edit.bothChanged)
                        lines << QStringLiteral("\u2022 ")
                                     + promoEditText("promoEditBothChangedField")
                                           .arg(fieldLabel(c.key), fieldValue(c.key, c.theirs), fieldValue(c.key, c.mine));
                    lines << promoEditText("promoEditBothChangedQuestion");
                    auto asking = showConfirmDialog(this, promoEditText("promoEditBothChangedTitle"),
                                                    lines.join(QLatin1Char('\n')),
                                                    promoEditText("promoEditBothChangedConfirm"), promoEditText("promoEditCancel"));
                    // Suspends again, this time for as long as the user thinks, so the guard has
                    // to be tested once more afterwards.
                    const bool mine = co_await std::move(asking);
                    if (!*alive)
                        co_return;
                    // Refusing sends nothing at all, not even the fields without a conflict. The
                    // form keeps the user's values for another try.
                    if (!mine) {
                        setSaving(false);
                        co_return;
                    }
                }
                // From here on the merged input is sent: the user's changes, with head office's
                // present values in the other fields of the form.
                toSend = edit.input;
            } else {
                // Never the form whole: it would put back what head office changed meanwhile.
                if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
                    messenger->showSnackBar(editUnreadText(current.error()), SnackBarKind::Error);
                setSaving(false);
                co_return;
            }
        }
        // No key: the same change sent again leaves the promotion as it is.
        const KeyedWrite write;
        QCoro::Task<Result<Promotion>> updating = repository->updatePromotion(m_promotion->id, toSend, write);
        saved = co_await std::move(updating);
        // Perhaps changed: the list, and the discount the till takes from it, are read again.
        if (!saved && write.outcomeUnknown() && *alive)
            container->invalidate(promotionsProvider);
    } else {
        // Unlike an update, a create sent twice could make two promotions, so this write carries a
        // key obtained for exactly this body.
        const KeyedWrite write{m_key.forBody(input.toJson())};
        QCoro::Task<Result<Promotion>> creating = repository->createPromotion(input, write);
        saved = co_await std::move(creating);
        // Perhaps made: the list is read again.
        if (!saved && write.outcomeUnknown() && *alive)
            container->invalidate(promotionsProvider);
    }
    if (!*alive)
        co_return;
    // Shows the error and releases the button. The fields are untouched, so the user can correct
    // them or simply try again.
    if (!saved) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(saved.error(), SnackBarKind::Error);
        setSaving(false);
        co_return;
    }
    // Kept before the screen closes, and as the server returned it rather than as it was typed.
    m_saved = *saved;
    // Must come before the pop, which may bring the screen's life to an end; after it no member is
    // used.
    setSaving(false);
    // Outside a navigator there is nothing to close. The true handed back tells the opener that a
    // promotion was saved.
    if (Navigator* navigator = navigatorHolding(this))
        navigator->pop(QVariant(true));
}

// Shows the rule dialog and waits for it to close. The rule does not come back as a result; the
// dialog hands it over through the callback.
QCoro::Task<> AddEditPromotionScreen::_showAddRuleDialog()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    // Becomes null by itself when the screen is destroyed, so a late callback from the dialog does
    // nothing instead of reaching a deleted screen.
    QPointer<AddEditPromotionScreen> self(this);
    auto* dialog = new AddRuleDialog(m_container, [self](const PromotionRuleInput& rule) {
        if (self)
            self->appendRule(rule);
    }, this);
    auto showing = showDialog(dialog);
    co_await std::move(showing);
    // Nothing follows the wait that would need the guard, so it is merely marked as unused.
    Q_UNUSED(alive);
}
