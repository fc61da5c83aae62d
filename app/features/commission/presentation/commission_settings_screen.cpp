/*
 * Shows the commission tiers and lets a user add, edit or delete them, with a short guide on how
 * commission works. The screen listens to commissionTiersProvider and shows one of four pages:
 * loading, error, empty or the list. Each button opens a dialog. The add/edit and delete dialogs
 * send their own request through the repository, then invalidate the provider, and that makes the
 * screen rebuild its cards; no tier is handed back to it. The requests are coroutines that can
 * outlast their dialog, so after a wait they check the container first and the dialog second
 * before touching either.
 */
#include "features/commission/presentation/commission_settings_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/commission/data/commission_repository.h"
#include "features/commission/presentation/commission_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text. The code below reaches these rows
// by key through csText(), so a key must be spelled the same here and at its use; the compiler
// does not check it.
const L10nTable commissionSettingsTexts({
    {"csTitle", "Commission Settings", "Pengaturan Komisi"},
    {"csGuide", "Commission Guide", "Panduan Komisi"},
    {"csAddTier", "Add Tier", "Tambah Tingkatan"},
    {"csEditTier", "Edit Tier", "Edit Tingkatan"},
    {"csError", "Error: ", "Error: "},
    {"csEmptyTitle", "No commission tiers defined", "Belum ada tingkatan komisi yang ditentukan"},
    {"csEmptyLine", "Add tiers to incentivize your staff", "Tambah tingkatan untuk memberi insentif kepada staf Anda"},
    {"csExplainTitle", "Sales Commission", "Komisi Penjualan"},
    {"csExplainText",
     "Configure commission rates based on sales performance. Higher sales goals can trigger higher commission "
     "percentages.",
     "Konfigurasi tingkat komisi berdasarkan performa penjualan. Target penjualan yang lebih tinggi dapat memicu "
     "persentase komisi yang lebih tinggi."},
    {"csActiveTiers", "Active Tiers", "Tingkatan Aktif"},
    {"csMinSales", "Min. Sales: ", "Min. Penjualan: "},
    {"csEdit", "Edit", "Edit"},
    {"csDelete", "Delete", "Hapus"},
    {"csDeleteTitle", "Delete Tier", "Hapus Tingkatan"},
    {"csDeleteQuestion", "Are you sure you want to delete this commission tier?",
     "Apakah Anda yakin ingin menghapus tingkatan komisi ini?"},
    {"csCancel", "Cancel", "Batal"},
    {"csSave", "Save", "Simpan"},
    {"csClose", "Close", "Tutup"},
    {"csName", "Tier Name", "Nama Tingkatan"},
    {"csNameHint", "e.g. Gold Tier", "misal: Tingkat Emas"},
    {"csRate", "Rate (%)", "Persentase (%)"},
    {"csGoal", "Min Sales Goal", "Target Penjualan Min"},
    {"csRequired", "Required", "Wajib diisi"},
    {"csInvalid", "Invalid", "Tidak Valid"},
    {"csRateRange", "Must be between 0 and 100", "Harus antara 0 dan 100"},
    {"csNotNegative", "Must not be negative", "Tidak boleh negatif"},
    {"csGone", "the tier is no longer at head office", "tingkatan tidak ada lagi di kantor pusat"},
    {"csHowItWorks", "How it works", "Bagaimana cara kerjanya"},
    {"csStep1", "Add tiers with a name, commission rate (%), and minimum sales goal.",
     "Tambah tingkatan dengan nama, persentase komisi, dan target penjualan minimum."},
    {"csStep2", "The system monitors sales performance for each staff member.",
     "Sistem memantau performa penjualan untuk setiap anggota staf."},
    {"csStep3", "Staff members earn the commission rate of the highest tier their sales volume qualifies for.",
     "Staf mendapatkan komisi dari tingkatan tertinggi yang berhasil dicapai berdasarkan volume penjualan mereka."},
    {"csGotIt", "Got it", "Got it"},
});

// The language is the one current at the time of the call. A widget keeps the text it was built
// with, so a later change of language reaches only what is built again.
QString csText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// QRgb is laid out as alpha, red, green, blue, so the leading FF makes both colours opaque.
constexpr QRgb kCsRed = 0xFFEF4444;
constexpr QRgb kCsIndigo = 0xFF4F46E5;

// A decimal as the form reads it ("2.5" or "2,5"); none when the text is not one.
std::optional<double> csParseDecimal(const QString& text)
{
    return parseDecimalText(text);
}

// A sales goal in rupiah: the shared amount reading, as every rupiah field ("25,000" and
// "Rp 1.500.000" are amounts; negatives and amounts past the bound are refused).
std::optional<double> csParseGoal(const QString& text)
{
    return AmountInputFormatter::read(text);
}

// Without a messenger for the given widget the text is dropped silently, so callers pass the
// widget under which the message should be looked up.
void csShowError(QWidget* where, const QString& text)
{
    if (auto* messenger = ScaffoldMessenger::of(where))
        messenger->showSnackBar(text, SnackBarKind::Error);
}

QLabel* csDialogTitle(const QString& text, QWidget* parent)
{
    return commission_ui::text(text, 19, 700, AppColors::textPrimary, parent);
}

// The button closes through reject(), the same way as Cancel, so neither counts as an accepted
// dialog. It is a QToolButton and therefore does not compete with the push buttons for the Enter
// key. Being an icon alone, it needs the accessible name to be announced.
QToolButton* csCloseButton(QDialog* dialog)
{
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(appIcon(AppIcon::Close, QColor::fromRgba(AppColors::textSecondary)));
    close->setAccessibleName(csText("csClose"));
    close->setToolTip(csText("csClose"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

} // namespace

// ---- AddEditTierDialog

AddEditTierDialog::AddEditTierDialog(ProviderContainer& container, std::optional<employee::CommissionTier> tier,
                                     QWidget* parent)
    : QDialog(parent), m_container(container), m_tier(std::move(tier))
{
    // Whether m_tier holds a value decides the mode for the life of the dialog: it selects the
    // title here, the starting texts below, and in _save() the choice between an update and a
    // create.
    const QString title = csText(m_tier ? "csEditTier" : "csAddTier");
    setObjectName(QStringLiteral("addEditTierDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedWidth(450);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(csDialogTitle(title, this), 1);
    titleRow->addWidget(csCloseButton(this));
    column->addLayout(titleRow);

    // Each _buildTextField() call stores the line edit it made in the member whose address is
    // passed. The three members are therefore unset until these calls have run, and the object
    // names can only be given after them.
    column->addWidget(_buildTextField(csText("csName"), csText("csNameHint"), m_tier ? m_tier->name : QString(), false,
                                      &m_nameController));
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(_buildTextField(csText("csRate"), QStringLiteral("5.0"),
                                       m_tier ? decimalTextWithPoint(m_tier->commissionPercentage) : QString(), true,
                                       &m_rateController),
                       1);
    // A new tier starts with a goal of 0 already filled in, while its name and rate start empty
    // and must be typed, since validate() refuses empty text. The "5.0" in the rate field is only
    // a placeholder and is never read as a value.
    numbers->addWidget(_buildTextField(csText("csGoal"), QStringLiteral("0"),
                                       m_tier ? AmountInputFormatter::format(m_tier->minSales) : QStringLiteral("0"), true,
                                       &m_goalController),
                       2);
    column->addLayout(numbers);
    m_nameController->setObjectName(QStringLiteral("nameField"));
    m_rateController->setObjectName(QStringLiteral("rateField"));
    m_goalController->setObjectName(QStringLiteral("goalField"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(csText("csCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    m_saveButton = new QPushButton(csText("csSave"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // As the default button, Save is pressed by Enter from within the text fields.
    m_saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped on purpose of the signal's signature: a QCoro task starts at
    // once and runs on to its end without an owner. This is why _save() has to watch for itself
    // whether the dialog still exists.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
}

// Builds caption, input and error line as one box and returns the box for the layout, while the
// input itself goes out through field. With numeric set, only the hint to on-screen keyboards
// changes; other characters can still be entered, so validate() has to check the text.
QWidget* AddEditTierDialog::_buildTextField(const QString& label, const QString& hint, const QString& text,
                                            bool numeric, QLineEdit** field)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    AppTheme::markFieldLabel(caption);
    auto* edit = new QLineEdit(text, box);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(label);
    if (numeric)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The buddy link ties the caption to its input, so a mnemonic in the caption would move the
    // focus there.
    caption->setBuddy(edit);
    auto* error = commission_ui::text(QString(), 12, 400, AppColors::error, box);
    error->setObjectName(QStringLiteral("fieldError"));
    // Hidden explicitly, so that showing the dialog does not show an empty error line and
    // errorOf() reports no error before the first validation.
    error->hide();
    // The input carries a pointer to its own error line, so errorOf() and validate() need only the
    // input. It is stored as QObject* and must be read back as that same type; the cast to QLabel*
    // comes afterwards.
    edit->setProperty("errorLabel", QVariant::fromValue<QObject*>(error));
    column->addWidget(caption);
    column->addWidget(edit);
    column->addWidget(error);
    *field = edit;
    return box;
}

// Gives the message now shown under the field, or an empty string when there is none.
QString AddEditTierDialog::errorOf(QLineEdit* field) const
{
    auto* error = qobject_cast<QLabel*>(field->property("errorLabel").value<QObject*>());
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the dialog is not on screen, and a message already set would then be missed.
    return error && !error->isHidden() ? error->text() : QString();
}

// Checks all three fields and updates each error line, including clearing one whose field has
// since been corrected. Returns true only when no field has a message.
bool AddEditTierDialog::validate()
{
    // An empty message stands for a valid field: it hides the line and makes the lambda return
    // true.
    auto setError = [](QLineEdit* field, const QString& message) {
        auto* error = qobject_cast<QLabel*>(field->property("errorLabel").value<QObject*>());
        error->setText(message);
        error->setVisible(!message.isEmpty());
        return message.isEmpty();
    };
    // Gives the first reason that applies: empty, then unreadable, then out of range. Both bounds
    // are allowed, so with 0 and 100 a rate of 100 passes while 100.5 gets the text of rangeKey.
    auto number = [](const QString& text, double min, double max, const char* rangeKey,
                     std::optional<double> (*parse)(const QString&)) -> QString {
        if (text.isEmpty())
            return csText("csRequired");
        const std::optional<double> value = parse(text);
        if (!value)
            return csText("csInvalid");
        // Negative rates and goals, and rates above 100 %, are not commissions.
        if (*value < min || *value > max)
            return csText(rangeKey);
        return {};
    };
    bool ok = setError(m_nameController, m_nameController->text().isEmpty() ? csText("csRequired") : QString());
    // The call stands left of "&& ok" so that it runs even after an earlier field has failed. With
    // an empty name and a rate of 120, both messages appear at once; the other way round the rate
    // would go unchecked until the name was filled in.
    ok = setError(m_rateController, number(m_rateController->text(), 0, 100, "csRateRange", csParseDecimal)) && ok;
    // The amount reading says why a goal does not read (negative, too large, not an amount).
    QString goalError = m_goalController->text().trimmed().isEmpty() ? csText("csRequired")
                                                                     : AmountInputFormatter::refusal(m_goalController->text());
    ok = setError(m_goalController, goalError) && ok;
    return ok;
}

// Validates the form, sends one create or update and closes the dialog on success. On a failure
// that arrives while the dialog is still open, the form keeps its text and Save is enabled again.
QCoro::Task<> AddEditTierDialog::_save()
{
    // Nothing suspends between this test and the line that sets the flag, so two presses cannot
    // both get past it.
    if (m_saving)
        co_return;
    if (!validate())
        co_return;
    // The dialog may be destroyed during a co_await while this coroutine goes on. The pointer
    // turns null in that case, and the flag, held by shared ownership, can be read even when the
    // container is gone.
    QPointer<AddEditTierDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    employee::CommissionTier tier;
    // A new tier has no id yet and goes out with 0; an edited one keeps the id it was opened with.
    tier.id = m_tier ? m_tier->id : 0;
    tier.name = m_nameController->text();
    // validate() has just read the same text with the same parser, so the fallback of 0 does not
    // stand in for an unreadable rate.
    tier.commissionPercentage = csParseDecimal(m_rateController->text()).value_or(0);
    // With a stored goal of 1000.4 the field shows a rounded amount, so the number read here would
    // differ from the stored one and look like a change by the user. The comparison below puts
    // 1000.4 back if the text is untouched.
    tier.minSales = csParseGoal(m_goalController->text()).value_or(0);
    // Left as the editor showed it, the goal stays as stored (a fraction of a rupiah is shown rounded).
    if (m_tier && m_goalController->text() == AmountInputFormatter::format(m_tier->minSales))
        tier.minSales = m_tier->minSales;
    // One press, one request: a second press waits for this answer.
    m_saving = true;
    m_saveButton->setEnabled(false);
    // Taken as a local because m_container is reached through the dialog, which may no longer
    // exist when the provider has to be invalidated after the wait.
    ProviderContainer* container = &m_container;
    // The shared pointer lives in the coroutine and keeps the repository in existence across the
    // waits below.
    std::shared_ptr<CommissionRepository> repository = m_container.read(commissionRepositoryProvider);
    Result<employee::CommissionTier> result;
    // Handed to the repository with the request and asked afterwards whether the outcome is
    // unknown, so it has to outlive the call.
    KeyedWrite write;
    if (m_tier) {
        // Only what the user changed goes, over the tier as head office holds it now.
        auto reading = repository->getTiers();
        // The tier held by the dialog dates from when its card was built, so the tiers are read
        // again before merging.
        const Result<RecordList<employee::CommissionTier>> all = co_await std::move(reading);
        if (!*alive || !self)
            co_return;
        // Starts as a failure and becomes a value only if the loop finds the tier. If the reading
        // failed it carries that error; if the reading worked but the id is missing, it says that
        // the tier is gone.
        Result<QJsonObject> current = Err(all ? csText("csGone") : all.error());
        for (const employee::CommissionTier& t : all ? *all : RecordList<employee::CommissionTier>())
            if (t.id == m_tier->id)
                current = t.toJson();
        // Turns a JSON key into the caption the user sees on the form. Any key other than name and
        // min_sales gets the rate caption, so a further field would need its own case here.
        const EditFieldNames names{[](const QString& key) {
                                       return csText(key == QLatin1String("name")       ? "csName"
                                                     : key == QLatin1String("min_sales") ? "csGoal"
                                                                                         : "csRate");
                                   },
                                   {}};
        // Three states go in: the tier as the dialog opened it, the tier as the form has it now,
        // and the tier as just read. The first two show what the user changed; the third is what
        // the change is laid over.
        auto merging = editToSend(this, m_tier->toJson(), tier.toJson(), current, names);
        const EditToSend edit = co_await std::move(merging);
        if (!*alive || !self)
            co_return;
        // Without a body there is nothing to send. The dialog stays open and can be saved again,
        // and a message appears only if a refusal was given.
        if (!edit.body) {
            m_saving = false;
            m_saveButton->setEnabled(true);
            if (!edit.refusal.isEmpty())
                csShowError(parentWidget() ? parentWidget() : this, edit.refusal);
            co_return;
        }
        QJsonObject merged = *edit.body;
        merged.insert(QStringLiteral("id"), m_tier->id);
        if (Result<employee::CommissionTier> read = employee::CommissionTier::fromJson(merged))
            tier = *read;
        // The tier may just have been replaced as a whole by the merged one, so the id is set once
        // more to match the one the request addresses.
        tier.id = m_tier->id;
        auto task = repository->updateTier(m_tier->id, tier, write);
        result = co_await std::move(task);
    } else {
        // The key is asked for with the bytes of the tier, and m_key belongs to the dialog rather
        // than to this call, so it carries over from one press of Save to the next.
        write.key = m_key.forContent(tier.toJsonBytes());
        auto task = repository->createTier(tier, write);
        result = co_await std::move(task);
    }
    // The container is tested before the dialog, because the refresh after an unknown outcome
    // needs only the container and must happen even if the dialog has been closed meanwhile.
    if (!*alive)
        co_return;
    // It may have been stored: the list shows it as it now stands.
    if (!result && write.outcomeUnknown())
        container->invalidate(commissionTiersProvider);
    if (!self || !self->isVisible())
        co_return;
    m_saving = false;
    m_saveButton->setEnabled(true);
    if (!result) {
        // The message goes to the widget that opened the dialog, and to the dialog itself only
        // when it has no parent.
        csShowError(parentWidget() ? parentWidget() : this, result.error());
        co_return;
    }
    // The screen listens to this provider, so invalidating it is what brings the saved tier into
    // the list.
    m_container.invalidate(commissionTiersProvider);
    accept();
}

// ---- CommissionGuideDialog

CommissionGuideDialog::CommissionGuideDialog(QWidget* parent) : QDialog(parent)
{
    // A purely informative dialog: it reads no data and sends nothing, so it needs no container,
    // and the way it is closed makes no difference to the screen.
    const QString title = csText("csGuide");
    setObjectName(QStringLiteral("commissionGuideDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedWidth(450);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(csDialogTitle(title, this), 1);
    titleRow->addWidget(csCloseButton(this));
    column->addLayout(titleRow);
    column->addWidget(_buildSectionTitle(csText("csHowItWorks")));
    column->addWidget(_buildStep(1, csText("csStep1")));
    column->addWidget(_buildStep(2, csText("csStep2")));
    column->addWidget(_buildStep(3, csText("csStep3")));
    auto* ok = new QPushButton(csText("csGotIt"), this);
    ok->setObjectName(QStringLiteral("gotItButton"));
    ok->setDefault(true);
    column->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// The capitals are made in the text itself, so anything that reads the label gets the upper-case
// form.
QLabel* CommissionGuideDialog::_buildSectionTitle(const QString& text)
{
    QLabel* label = commission_ui::text(text.toUpper(), 12, 700, AppColors::textSecondary, this);
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

QWidget* CommissionGuideDialog::_buildStep(int number, const QString& text)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("guideStep"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* circle = new QLabel(QString::number(number), row);
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 24 pixel side, which turns the square label into a circle.
    // The two must be changed together.
    circle->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: 700;")
                              .arg(AppTheme::colorName(kCsIndigo)));
    // Aligned to the top so that the number stays beside the first line when the step text wraps
    // over several.
    line->addWidget(circle, 0, Qt::AlignTop);
    QLabel* body = commission_ui::text(text, 14, 400, AppColors::textPrimary, row);
    body->setObjectName(QStringLiteral("stepText"));
    body->setWordWrap(true);
    line->addWidget(body, 1);
    return row;
}

// ---- DeleteTierDialog

DeleteTierDialog::DeleteTierDialog(ProviderContainer& container, qint64 id, QWidget* parent)
    : QDialog(parent), m_container(container), m_id(id)
{
    // The dialog receives only the id, so the question is the same for each tier and does not name
    // the one concerned.
    const QString title = csText("csDeleteTitle");
    setObjectName(QStringLiteral("deleteTierDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->addWidget(csDialogTitle(title, this));
    QLabel* question = commission_ui::text(csText("csDeleteQuestion"), 14, 400, AppColors::textPrimary, this);
    question->setObjectName(QStringLiteral("confirmMessage"));
    question->setWordWrap(true);
    // Lets assistive technology announce the question along with the title when the dialog opens.
    setAccessibleDescription(question->text());
    column->addWidget(question);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(csText("csCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    // Enter presses Cancel, so a tier is not deleted by a reflex keystroke.
    cancel->setDefault(true);
    m_deleteButton = new QPushButton(csText("csDelete"), this);
    m_deleteButton->setObjectName(QStringLiteral("confirmButton"));
    AppTheme::markDangerButton(m_deleteButton);
    // In a QDialog a push button with auto-default takes over as the default once it has the
    // focus. Turning that off keeps Enter on Cancel even after tabbing to Delete.
    m_deleteButton->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_deleteButton);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { _confirm(); });
}

// Sends the delete and closes the dialog on success. After a definite failure the question stays
// open for another try; after an unknown outcome it closes, as the tier may already be gone.
QCoro::Task<> DeleteTierDialog::_confirm()
{
    if (m_deleting)
        co_return;
    QPointer<DeleteTierDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    // One press, one request.
    m_deleting = true;
    m_deleteButton->setEnabled(false);
    std::shared_ptr<CommissionRepository> repository = m_container.read(commissionRepositoryProvider);
    ProviderContainer* container = &m_container;
    const KeyedWrite write;
    auto task = repository->deleteTier(m_id, write);
    const VoidResult result = co_await std::move(task);
    // As in AddEditTierDialog::_save(), the container comes first: the list must be refreshed
    // after an unknown outcome even when the question is no longer there.
    if (!*alive)
        co_return;
    // It may have been deleted: the list shows the tiers as they now stand, and the question
    // closes rather than offer a second delete the back office would refuse.
    if (!result && write.outcomeUnknown())
        container->invalidate(commissionTiersProvider);
    if (!self || !self->isVisible())
        co_return;
    m_deleting = false;
    m_deleteButton->setEnabled(true);
    if (!result) {
        csShowError(parentWidget() ? parentWidget() : this, result.error());
        // This test separates the two kinds of failure: only an unknown outcome closes the
        // question, after its error has been shown.
        if (write.outcomeUnknown())
            reject();
        co_return;
    }
    m_container.invalidate(commissionTiersProvider);
    accept();
}

// ---- CommissionSettingsScreen

CommissionSettingsScreen::CommissionSettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CommissionSettingsScreen"));
    setWindowTitle(csText("csTitle"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The order in which pages are added fixes their indexes: 0 loading, 1 error, 2 empty, 3 list.
    // _buildBody() selects them by these numbers, so a page inserted in between means changing
    // them there too.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(makeBusyPage(csText("csTitle")));
    m_error = commission_ui::text(QString(), 14, 500, AppColors::error, m_stack);
    m_error->setObjectName(QStringLiteral("tierError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);

    auto* empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("tierEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconBadge(AppIcon::Growth, QColor::fromRgba(kCsIndigo), 80));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    QLabel* emptyTitle = commission_ui::text(csText("csEmptyTitle"), 17, 700, AppColors::textPrimary, empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    QLabel* emptyLine = commission_ui::text(csText("csEmptyLine"), 14, 400, AppColors::textSecondary, empty);
    emptyLine->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyLine);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);

    auto* scroll = new QScrollArea(m_stack);
    // The list widget follows the width of the view, which lets the wrapped texts reflow instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(20, 16, 20, 80);
    m_listLayout->setSpacing(12);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack, 1);

    // The add button floats over whatever the body shows.
    m_addButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 18), csText("csAddTier"), this);
    m_addButton->setObjectName(QStringLiteral("addTierButton"));
    m_addButton->setMinimumHeight(46);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch();
    bottom->addWidget(m_addButton);
    layout->addLayout(bottom);
    connect(m_addButton, &QPushButton::clicked, this, [this] { _showAddEditDialog(); });

    auto* help = makeHeaderIconButton(AppIcon::Help, csText("csGuide"), this);
    help->setObjectName(QStringLiteral("guideButton"));
    PageHeader::of(this)->addAction(help);
    connect(help, &QToolButton::clicked, this, [this] { showGuide(); });

    // The listener redraws on later changes, and the direct call below draws the state the
    // provider holds now.
    m_container.listen(commissionTiersProvider, this, [this] { _buildBody(); });
    _buildBody();
}

// The label keeps its last text after the screen has moved on to another page, so the view decides
// whether that text still counts.
QString CommissionSettingsScreen::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Finds the cards by object name, which works only because _buildBody() clears the names of cards
// it has discarded. On any page but the list the result is empty.
QList<QWidget*> CommissionSettingsScreen::tierCards() const
{
    return m_listHost->findChildren<QWidget*>(QStringLiteral("tierCard"));
}

// Rebuilds the list from nothing on each change of the provider. Old cards are removed before the
// state is looked at, so none remain behind the loading, error or empty page.
void CommissionSettingsScreen::_buildBody()
{
    const AsyncValue<RecordList<employee::CommissionTier>>& tiers = m_container.read(commissionTiersProvider);
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // deleteLater() leaves the widget in place until control returns to the event loop, so
            // old and new cards exist side by side for a while. Without its name, an old one is no
            // longer found by tierCards().
            w->setObjectName(QString());
            // The names inside the card go as well, or a search for "tierName" or "editTierButton"
            // could still return a part of a discarded card.
            for (QWidget* child : w->findChildren<QWidget*>())
                child->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt() passes the layout item to the caller, and deleting it does not delete its
        // widget. The closing stretch has no widget and needs only this.
        delete item;
    }
    // Loading is tested before the error, and value() is read only once both are ruled out.
    if (tiers.isLoading()) {
        m_view = View::Loading;
        m_stack->setCurrentIndex(0);
        return;
    }
    if (tiers.hasError()) {
        m_view = View::Error;
        m_error->setText(csText("csError") + tiers.error());
        m_stack->setCurrentIndex(1);
        return;
    }
    const RecordList<employee::CommissionTier>& list = tiers.value();
    // A tier that does not read still applies on the back office: named, never an empty list.
    if (list.isEmpty() && list.unreadable.isEmpty()) {
        m_view = View::Empty;
        m_stack->setCurrentIndex(2);
        return;
    }
    m_view = View::List;
    auto* explain = commission_ui::card(m_listHost, QStringLiteral("explainCard"));
    auto* explainColumn = new QVBoxLayout(explain);
    explainColumn->setContentsMargins(16, 14, 16, 14);
    explainColumn->addWidget(commission_ui::text(csText("csExplainTitle"), 16, 700, kCsIndigo, explain));
    QLabel* explainText = commission_ui::text(csText("csExplainText"), 13, 400, AppColors::textSecondary, explain);
    explainText->setWordWrap(true);
    explainColumn->addWidget(explainText);
    m_listLayout->addWidget(explain);
    QLabel* heading = commission_ui::text(csText("csActiveTiers"), 15, 700, AppColors::textPrimary, m_listHost);
    heading->setObjectName(QStringLiteral("activeTiersHeading"));
    m_listLayout->addWidget(heading);
    // With no readable tier and two unreadable ones, the page shows the explanation, the heading
    // and this note, but no card.
    if (!list.unreadable.isEmpty()) {
        QLabel* note = makeUnreadableLabel(QStringLiteral("unreadableTiers"), m_listHost);
        showUnreadable(note, QStringLiteral("tingkat komisi"), list.unreadable);
        m_listLayout->addWidget(note);
    }
    for (const employee::CommissionTier& tier : list)
        m_listLayout->addWidget(_buildTierCard(tier, m_listHost));
    // Takes up the spare height, so that a few cards stay together at the top.
    m_listLayout->addStretch();
    m_stack->setCurrentIndex(3);
}

QWidget* CommissionSettingsScreen::_buildTierCard(const employee::CommissionTier& tier, QWidget* parent)
{
    QFrame* card = commission_ui::card(parent, QStringLiteral("tierCard"));
    // Records on the card which tier it stands for, as the visible texts do not show the id.
    card->setProperty("tierId", tier.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    // One decimal is always shown: 5 becomes "5.0%" and 7.68 becomes "7.7%". The rounding affects
    // the badge only, since the edit dialog starts from the tier's own value.
    auto* badge = new QLabel(QString::number(tier.commissionPercentage, 'f', 1) + QStringLiteral("%"), card);
    badge->setObjectName(QStringLiteral("tierRate"));
    // A fixed square of 58 pixels with the 29 pixel radius below gives a round badge.
    badge->setFixedSize(58, 58);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #EEF2FF; color: %1; border-radius: 29px; font-weight: 800; "
                                        "font-size: 14px;")
                             .arg(AppTheme::colorName(kCsIndigo)));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    QLabel* name = commission_ui::elidedText(tier.name, 16, 700, AppColors::textPrimary, card);
    name->setObjectName(QStringLiteral("tierName"));
    texts->addWidget(name);
    QLabel* min = commission_ui::text(csText("csMinSales") + CurrencyFormatter::format(tier.minSales), 13, 400,
                                      AppColors::textSecondary, card);
    min->setObjectName(QStringLiteral("tierMinSales"));
    texts->addWidget(min);
    row->addLayout(texts, 1);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("editTierButton"));
    edit->setIcon(appIcon(AppIcon::Pencil, QColor::fromRgba(AppColors::textSecondary)));
    // The tier name is part of the accessible name because each card has the same icons; a screen
    // reader then says, for instance, "Edit Gold Tier". The tooltip can do without it, as the
    // pointer is already on the card.
    edit->setAccessibleName(csText("csEdit") + QStringLiteral(" ") + tier.name);
    edit->setToolTip(csText("csEdit"));
    edit->setAutoRaise(true);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("deleteTierButton"));
    remove->setIcon(appIcon(AppIcon::Delete, QColor::fromRgba(kCsRed)));
    remove->setAccessibleName(csText("csDelete") + QStringLiteral(" ") + tier.name);
    remove->setToolTip(csText("csDelete"));
    remove->setAutoRaise(true);
    row->addWidget(edit);
    row->addWidget(remove);
    // The tier is captured by value, so the button does not depend on the provider's list staying
    // in place. This copy becomes the starting point against which _save() works out the user's
    // changes.
    connect(edit, &QToolButton::clicked, this, [this, tier] { _showAddEditDialog(tier); });
    const qint64 id = tier.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { _deleteTier(id); });
    return card;
}

// Without a tier the dialog adds one, with a tier it edits it. The parameter is taken by value, so
// the coroutine owns its copy. The dialog's result is not looked at, because the dialog itself
// refreshes the list.
QCoro::Task<> CommissionSettingsScreen::_showAddEditDialog(std::optional<employee::CommissionTier> tier)
{
    auto* dialog = new AddEditTierDialog(m_container, std::move(tier), this);
    auto open = showDialog(dialog);
    co_await std::move(open);
}

// Only opens the question. The request is sent by the dialog once the user confirms, so dismissing
// it leaves the tier untouched.
QCoro::Task<> CommissionSettingsScreen::_deleteTier(qint64 id)
{
    auto* dialog = new DeleteTierDialog(m_container, id, this);
    auto open = showDialog(dialog);
    co_await std::move(open);
}

QCoro::Task<> CommissionSettingsScreen::showGuide()
{
    auto* dialog = new CommissionGuideDialog(this);
    auto open = showDialog(dialog);
    co_await std::move(open);
}
