/*
 * Builds the expense sheet once, then keeps it current through two methods: one sets the add form
 * from the member flags, the other redraws the cards from expensesProvider. Saving, deleting and
 * importing are coroutines that invalidate that provider when they may have changed the data, and
 * the listener set up in the constructor then redraws the list. A picked proof picture is shrunk
 * and uploaded first, and the address that comes back is stored with the expense on save. The
 * sheet or its container may go away during any wait, so the coroutines test for both before using
 * them again.
 */
#include "features/admin/presentation/admin_expenses_sheet.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/utils/image_utils.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/unreadable_label.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_format.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/admin/presentation/import_expenses_dialog.h"
#include "features/admin/providers/admin_providers.h"
#include "features/profile/presentation/image_picker.h"
#include "l10n/app_localizations.h"

using namespace admin_ui;

namespace {

// Matches the same five keys as categoryColor(), so a new category needs a branch in both. The
// comparison ignores case: "Salary" and "salary" both give the people icon, and an unknown
// category falls through to the payment icon.
AppIcon expenseIcon(const QString& category)
{
    const QString key = category.toLower();
    if (key == QLatin1String("operational"))
        return AppIcon::Inventory;
    if (key == QLatin1String("marketing"))
        return AppIcon::Offer;
    if (key == QLatin1String("hosting"))
        return AppIcon::Upload;
    if (key == QLatin1String("equipment"))
        return AppIcon::Devices;
    if (key == QLatin1String("salary"))
        return AppIcon::People;
    return AppIcon::Payment;
}

// The date is turned into local time before formatting, so the day can differ from the stored one:
// 18:00 UTC reads as the next day on a machine at UTC+7. The date button and the cards share this
// text, which keeps both in one format.
QString expenseDayText(const QDateTime& date)
{
    const QLocale english = AppLocalizations::dateFormatterLocale();
    return english.toString(date.toLocalTime(), QStringLiteral("dd MMM yyyy"));
}

// The proof picture in a dialog, zoomed with the wheel between half and four times its size.
class ExpenseProofView : public QLabel {
public:
    // Holds a share in the cache, so the cache lives at least as long as the view that listens to
    // it.
    ExpenseProofView(std::shared_ptr<NetworkImageCache> cache, QString url, QWidget* parent)
        : QLabel(parent), m_cache(std::move(cache)), m_url(std::move(url))
    {
        setAlignment(Qt::AlignCenter);
        setObjectName(QStringLiteral("proofView"));
        // The cache reports pictures asked for elsewhere too, hence the comparison with the view's
        // own address. Connecting comes before the first redraw, so a picture that becomes ready
        // after that redraw is still noticed.
        connect(m_cache.get(), &NetworkImageCache::finished, this, [this](const QString& done) {
            if (done == m_url)
                redraw();
        });
        redraw();
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // One step up and one step down cancel out, since 1.25 times 0.8 is 1. From 1.0, three
        // steps up give about 1.95; the seventh would pass 4 and is held at 4.0, and the fourth
        // step down would give 0.41 and is held at 0.5.
        m_zoom = std::clamp(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 0.5, 4.0);
        redraw();
    }

private:
    // Picks one of three looks from the cache's state, so it can be called at any time: after a
    // zoom step, or when a load has ended.
    void redraw()
    {
        const NetworkImageCache::State state = m_cache->state(m_url);
        if (state == NetworkImageCache::State::Ready) {
            const QImage image = m_cache->image(m_url);
            // Scales from the cached picture and not from the pixmap on show, so repeated zooming
            // does not add up losses. An 800 by 600 picture at zoom 1.25 is drawn at 1000 by 750.
            setPixmap(QPixmap::fromImage(image.scaled(image.size() * m_zoom, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            // Drops the minimum set for the loading text. An explicit minimum takes the place of
            // the label's own size hint, so a leftover 300 by 300 would keep the scroll area from
            // making the label as large as a bigger picture.
            setMinimumSize(0, 0);
            return;
        }
        if (state == NetworkImageCache::State::Loading) {
            setText(admTr()("admLoadingMore"));
            setMinimumSize(300, 300);
            return;
        }
        // Reached when the picture is neither ready nor loading. The text needs a minimum size of
        // its own, as there is no picture to give the label one.
        setPixmap(QPixmap());
        setText(QStringLiteral("Failed to load image"));
        setMinimumSize(300, 200);
    }
    std::shared_ptr<NetworkImageCache> m_cache;
    QString m_url;
    double m_zoom = 1.0;
};

} // namespace

// Creates each widget of the form and the list host first and fills them last, because syncForm()
// and rebuildList() use those pointers without testing them. The date starts as the current moment
// of appClock().
AdminExpensesSheet::AdminExpensesSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_date(appClock().now())
{
    setObjectName(QStringLiteral("AdminExpensesSheet"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 8, 18, 14);
    root->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    // The sheet's own title ("Kelola Pengeluaran") stands above; the actions sit at its right.
    titleRow->addStretch(1);
    // The tip doubles as the accessible name, because the buttons show an icon without text.
    auto makeButton = [this](AppIcon icon, QRgb color, const QString& tip, const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(appIcon(icon, QColor(color), 20));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        return button;
    };
    m_addButton = makeButton(AppIcon::Plus, kGreen, admTr()("admAdd"), "addExpense");
    m_importButton = makeButton(AppIcon::Upload, kBlue, QStringLiteral("Import Excel"), "importExpenses");
    m_closeButton = makeButton(AppIcon::Close, AppColors::textPrimary, admTr()("admClose"), "closeExpenses");
    titleRow->addWidget(m_addButton);
    titleRow->addWidget(m_importButton);
    titleRow->addWidget(m_closeButton);
    root->addLayout(titleRow);
    connect(m_addButton, &QToolButton::clicked, this, [this] { showForm(true); });
    connect(m_importButton, &QToolButton::clicked, this, [this] { _showImportDialog(); });
    // Looks up the enclosing sheet at the time of the click; when the widget stands outside a
    // bottom sheet, the button does nothing.
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (auto* sheet = ModalBottomSheet::of(this))
            sheet->closeWith(true);
    });

    // The add form.
    m_form = new QFrame(this);
    m_form->setObjectName(QStringLiteral("expenseForm"));
    // The rule names the frame by its object name. A rule for QFrame in general would also draw a
    // border around the labels inside, since QLabel is itself a QFrame.
    m_form->setStyleSheet(QStringLiteral("#expenseForm { border: 1px solid %1; border-radius: 12px; }")
                              .arg(AppTheme::colorName(AppColors::border)));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(14, 12, 14, 12);
    // Adds a caption and its field to the form, one below the other, so the order of the calls is
    // the order on the screen.
    auto labelled = [this, form](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, m_form);
        AppTheme::markFieldLabel(label);
        label->setBuddy(field);
        form->addWidget(label);
        form->addWidget(field);
    };
    m_description = new QLineEdit(m_form);
    m_description->setObjectName(QStringLiteral("expenseDescription"));
    labelled(admTr()("admDescription"), m_description);
    auto* amountBox = new QWidget(m_form);
    auto* amountRow = new QHBoxLayout(amountBox);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->addWidget(new QLabel(QStringLiteral("Rp"), amountBox));
    m_amount = new QLineEdit(amountBox);
    m_amount->setObjectName(QStringLiteral("expenseAmount"));
    // The caption's buddy is the box around "Rp" and the field, not the field itself, so the field
    // needs its accessible name set here.
    m_amount->setAccessibleName(admTr()("admAmount"));
    amountRow->addWidget(m_amount, 1);
    labelled(admTr()("admAmount"), amountBox);
    // The currency sign stands in its own label, so the field's text is the bare amount that
    // _save() later hands to AmountInputFormatter::read().
    AmountInputFormatter::withoutSymbol().attachWithReason(m_amount);
    m_category = new QComboBox(m_form);
    m_category->setObjectName(QStringLiteral("expenseCategory"));
    // The capitals are for display; the untouched key goes along as item data, and
    // selectedCategory() returns that. A key "hosting" is shown as "HOSTING" but saved as
    // "hosting".
    for (const QString& key : CompanyExpense::categories())
        m_category->addItem(key.toUpper(), key);
    labelled(admTr()("admCategory"), m_category);
    m_dateButton = new QPushButton(m_form);
    m_dateButton->setObjectName(QStringLiteral("expenseDate"));
    m_dateButton->setIcon(appIcon(AppIcon::Calendar, QColor(AppColors::textSecondary), 16));
    m_dateButton->setAccessibleName(admTr()("admExpenseDate"));
    AppTheme::markFieldButton(m_dateButton);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { _pickDate(); });
    form->addWidget(m_dateButton);

    m_proofBox = new QPushButton(m_form);
    m_proofBox->setObjectName(QStringLiteral("proofBox"));
    m_proofBox->setFixedHeight(120);
    m_proofBox->setIconSize(QSize(200, 110));
    m_proofBox->setAccessibleName(admTr()("admProof"));
    AppTheme::markFieldButton(m_proofBox);
    connect(m_proofBox, &QPushButton::clicked, this, [this] { _pickImage(); });
    auto* proofHost = new QWidget(m_form);
    auto* proofLayout = new QHBoxLayout(proofHost);
    proofLayout->setContentsMargins(0, 0, 0, 0);
    proofLayout->addWidget(m_proofBox, 1);
    auto* proofSide = new QVBoxLayout;
    m_uploadedBadge = new QLabel(admTr()("admUploaded"), proofHost);
    m_uploadedBadge->setObjectName(QStringLiteral("uploadedBadge"));
    m_uploadedBadge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 2px 8px;")
                                       .arg(AppTheme::colorName(kGreen)));
    m_removeProof = new QToolButton(proofHost);
    m_removeProof->setObjectName(QStringLiteral("removeProof"));
    m_removeProof->setIcon(appIcon(AppIcon::Delete, QColor(kRed), 18));
    m_removeProof->setAccessibleName(admTr()("admRemoveProof"));
    m_removeProof->setToolTip(admTr()("admRemoveProof"));
    // The picture and its uploaded address are cleared together; an address left behind would
    // still be sent with the next save.
    connect(m_removeProof, &QToolButton::clicked, this, [this] {
        m_pickedImage.reset();
        m_proofUrl.reset();
        syncForm();
    });
    proofSide->addWidget(m_uploadedBadge);
    proofSide->addStretch();
    proofSide->addWidget(m_removeProof);
    proofLayout->addLayout(proofSide);
    form->addWidget(proofHost);

    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton(admTr()("admCancel"), m_form);
    m_cancelButton->setObjectName(QStringLiteral("cancelExpense"));
    AppTheme::markSecondaryButton(m_cancelButton);
    m_saveButton = new QPushButton(admTr()("admSave"), m_form);
    m_saveButton->setObjectName(QStringLiteral("saveExpense"));
    // Drops the proof and hides the form. The description, amount, category and date are left as
    // they are and show again when the form is reopened.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_pickedImage.reset();
        m_proofUrl.reset();
        showForm(false);
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    form->addLayout(buttons);
    root->addWidget(m_form);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget(scroll);
    m_listHost->setObjectName(QStringLiteral("expenseList"));
    auto* listLayout = new QVBoxLayout(m_listHost);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    scroll->setWidget(m_listHost);
    root->addWidget(scroll, 1);
    // Most of the window's height, as a sheet that may take most of the screen.
    if (QWidget* window = Navigator::root() ? Navigator::root()->window() : nullptr)
        setMinimumHeight(int(window->height() * 0.85) - 40);

    // The listener redraws the list when the provider changes; the direct call after it draws the
    // state the provider has now. Both need m_listHost with its layout in place.
    m_container.listen(expensesProvider, this, [this] { rebuildList(); });
    rebuildList();
    // Brings the whole form into its starting state through syncForm(), so it has to follow the
    // creation of the last form widget.
    showForm(false);
}

// Tells whether a message still makes sense here. A sheet that has finished may exist for a while
// longer, so a live QPointer alone does not answer this. Outside a bottom sheet the widget counts
// as shown.
bool AdminExpensesSheet::stillShown() const
{
    const auto* sheet = ModalBottomSheet::of(this);
    return sheet ? !sheet->isFinished() : true;
}

// Returns the key stored as item data, not the capitals on display.
QString AdminExpensesSheet::selectedCategory() const
{
    return m_category->currentData().toString();
}

// Lower-cases the name before comparing, so "Marketing" and "MARKETING" both give purple; a
// category outside the five gets grey. The card uses the colour for the icon badge and for the
// tag.
QRgb AdminExpensesSheet::categoryColor(const QString& category)
{
    const QString key = category.toLower();
    if (key == QLatin1String("operational"))
        return kBlue;
    if (key == QLatin1String("marketing"))
        return kPurple;
    if (key == QLatin1String("hosting"))
        return kOrange;
    if (key == QLatin1String("equipment"))
        return kTeal;
    if (key == QLatin1String("salary"))
        return kGreen;
    return kGrey;
}

// Takes the date as given, without a range check; the limits are set on the calendar in
// _pickDate().
void AdminExpensesSheet::setSelectedDate(const QDateTime& date)
{
    m_date = date;
    syncForm();
}

// Changes visibility and nothing else, so callers that want empty fields must clear them first.
void AdminExpensesSheet::showForm(bool shown)
{
    m_formShown = shown;
    syncForm();
}

// The one place that turns the member state into what the form shows. Code that changes the flags,
// the date, the picture or the proof address must call it afterwards, or the widgets keep their
// former look.
void AdminExpensesSheet::syncForm()
{
    m_form->setVisible(m_formShown);
    m_addButton->setVisible(!m_formShown);
    m_dateButton->setText(expenseDayText(m_date));
    // Saving waits for a running upload, because the proof address is not known until the upload
    // ends.
    m_saveButton->setEnabled(!m_saving && !m_uploading);
    m_saveButton->setText(m_saving ? admTr()("admSaving") : admTr()("admSave"));
    m_proofBox->setEnabled(!m_uploading);
    // The upload is tested first: _pickImage() sets the picture before the upload starts, so both
    // conditions hold during it and the progress text has to win.
    if (m_uploading) {
        m_proofBox->setIcon(QIcon());
        m_proofBox->setText(admTr()("admUploading"));
    } else if (m_pickedImage) {
        m_proofBox->setText(QString());
        m_proofBox->setIcon(QIcon(QPixmap(*m_pickedImage)));
    } else {
        m_proofBox->setIcon(appIcon(AppIcon::AddPhoto, QColor(AppColors::hint), 28));
        m_proofBox->setText(admTr()("admProof"));
    }
    // The badge needs both the picture and its address. After a failed upload the picture is still
    // in the box but the address is empty, so the badge stays hidden while the remove button
    // shows.
    m_uploadedBadge->setVisible(m_pickedImage && m_proofUrl && !m_uploading);
    m_removeProof->setVisible(m_pickedImage.has_value() && !m_uploading);
}

// Throws the old rows away and builds new ones, so no pointer to a card may be kept across a call.
// Loading and error are ruled out before the value is read.
void AdminExpensesSheet::rebuildList()
{
    QLayout* layout = m_listHost->layout();
    // takeAt() hands the layout item to the caller, so it is deleted here. The widget is hidden at
    // once because deleteLater() acts only when control is back in the event loop, and until then
    // the old card would stay visible among the new ones. The closing stretch has no widget, so
    // just its item is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const AsyncValue<RecordList<CompanyExpense>>& value = m_container.read(expensesProvider);
    auto addLabel = [this, layout](const QString& text, const char* name, QRgb color) {
        auto* label = new QLabel(text, m_listHost);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(AppTheme::colorName(color)));
        layout->addWidget(label);
        label->show();
    };
    if (value.isLoading()) {
        auto* spinner = new QProgressBar(m_listHost);
        // A range from 0 to 0 makes the bar run without an end, as the length of the load is
        // unknown.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setAccessibleName(admTr()("admLoadingMore"));
        layout->addWidget(spinner);
        spinner->show();
        return;
    }
    if (value.hasError()) {
        addLabel(QStringLiteral("Error: ") + value.error(), "expensesError", AppColors::error);
        return;
    }
    // Unreadable records are reported above the cards and the readable ones still follow. The "No
    // expenses yet" text is kept for a list with neither kind, so records that could not be read
    // are not passed off as an empty list.
    if (!value.value().unreadable.isEmpty()) {
        QLabel* note = makeUnreadableLabel(QStringLiteral("unreadableExpenses"), m_listHost);
        showUnreadable(note, QStringLiteral("pengeluaran"), value.value().unreadable);
        layout->addWidget(note);
    } else if (value.value().isEmpty()) {
        addLabel(QStringLiteral("No expenses yet"), "noExpenses", AppColors::hint);
        return;
    }
    for (const CompanyExpense& expense : value.value()) {
        const QRgb color = categoryColor(expense.category);
        auto* card = new QFrame(m_listHost);
        card->setObjectName(QStringLiteral("ExpenseCard_%1").arg(expense.id));
        // The style rule selects on this property, since each card's object name carries its own
        // id. The property is set before the style sheet, because Qt does not restyle a widget
        // when a dynamic property changes later.
        card->setProperty("expenseCard", true);
        card->setStyleSheet(QStringLiteral("QFrame[expenseCard=\"true\"] { background: white; border: 1px solid %1;"
                                           " border-radius: 12px; }")
                                .arg(AppTheme::colorName(AppColors::border)));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 10, 12, 8);
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(card);
        icon->setPixmap(appIconBadge(expenseIcon(expense.category), QColor(color), 40));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* description = new TwoLineLabel(expense.shortDescription, card);
        description->setObjectName(QStringLiteral("expenseTitle"));
        description->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(description);
        auto* meta = new QHBoxLayout;
        auto* tag = new QLabel(expense.category.toUpper(), card);
        tag->setObjectName(QStringLiteral("categoryTag"));
        QColor tint(color);
        tag->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,30); border-radius: 6px; padding: 1px 6px;"
                                          " font-size: 10px; font-weight: 700;")
                               .arg(AppTheme::colorName(color))
                               .arg(tint.red())
                               .arg(tint.green())
                               .arg(tint.blue()));
        tag->setProperty("categoryColor", QColor(color).name());
        // Keeps the coloured background as wide as the text instead of letting the row stretch it.
        tag->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto* calendar = new QLabel(card);
        calendar->setPixmap(appIconPixmap(AppIcon::Calendar, QColor(AppColors::hint), 14));
        auto* day = new QLabel(expenseDayText(expense.date), card);
        day->setObjectName(QStringLiteral("expenseDay"));
        day->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        meta->addWidget(tag);
        meta->addWidget(calendar);
        meta->addWidget(day);
        meta->addStretch();
        texts->addLayout(meta);
        texts->addStretch();
        row->addLayout(texts, 1);
        auto* right = new QVBoxLayout;
        auto* amount = new QLabel(admin_format::simpleCurrency(expense.amount), card);
        amount->setObjectName(QStringLiteral("expenseAmount"));
        amount->setStyleSheet(QStringLiteral("font-weight: 800; color: %1;").arg(AppTheme::colorName(kRed)));
        right->addWidget(amount, 0, Qt::AlignRight | Qt::AlignTop);
        if (expense.proofUrl) {
            auto* badge = new QLabel(QStringLiteral("Proof"), card);
            badge->setObjectName(QStringLiteral("proofBadge"));
            badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 1px 6px; font-size: 10px;")
                                     .arg(AppTheme::colorName(kGreen)));
            right->addWidget(badge, 0, Qt::AlignRight);
        }
        right->addStretch();
        row->addLayout(right);
        cardLayout->addLayout(row);
        auto* footer = new QHBoxLayout;
        footer->addStretch();
        if (expense.proofUrl) {
            auto* preview = new QPushButton(appIcon(AppIcon::Eye, QColor(kIndigo), 16), admTr()("admPreview"), card);
            preview->setObjectName(QStringLiteral("previewProof"));
            AppTheme::markTextButton(preview);
            // Copied for the click handler, because the expense in the loop belongs to the
            // provider's list and may be replaced before the click.
            const QString url = *expense.proofUrl;
            connect(preview, &QPushButton::clicked, this, [this, url] { _showProofImage(url); });
            footer->addWidget(preview);
        }
        auto* remove = new QPushButton(appIcon(AppIcon::Delete, QColor(kRed), 16), admTr()("admDelete"), card);
        remove->setObjectName(QStringLiteral("deleteExpense"));
        AppTheme::markTextButton(remove);
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(kRed)));
        // The handler keeps its own copy of the expense for the same reason: a reload may replace
        // the list while the card is on screen.
        connect(remove, &QPushButton::clicked, this, [this, expense] { _confirmDelete(expense); });
        footer->addWidget(remove);
        cardLayout->addLayout(footer);
        layout->addWidget(card);
        card->show();
    }
    // The free space goes below the last card, so a short list stays at the top. The cast holds
    // because the constructor gives m_listHost a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout)->addStretch();
}

// Asks for a day in a dialog and leaves the date unchanged when the dialog is cancelled or the
// sheet is gone by then.
QCoro::Task<> AdminExpensesSheet::_pickDate()
{
    QPointer<AdminExpensesSheet> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("expenseDatePicker"));
    dialog->setWindowTitle(admTr()("admChooseDate"));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    // No day before 2020 and none after today.
    calendar->setDateRange(QDate(2020, 1, 1), appClock().now().date());
    calendar->setSelectedDate(m_date.date());
    layout->addWidget(calendar);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Activating a day, by double click or Enter, accepts the dialog just as OK does.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    layout->addWidget(box);
    auto task = showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    const std::optional<QDate> picked = co_await std::move(task);
    if (!self || !picked)
        co_return;
    // The calendar gives a day without a time, so the former time of day is kept: with 14:30 in
    // m_date, the newly picked day is also stored at 14:30.
    setSelectedDate(QDateTime(*picked, m_date.time()));
}

// Checks the fields, sends the expense and tidies the form. saveFinished is emitted after an
// answer from the repository while the sheet exists; a refused input ends earlier with a message
// and no signal.
QCoro::Task<> AdminExpensesSheet::_save()
{
    // The button is disabled in these states, but the method is public and can be called directly.
    // A second call would send the expense again, and one during an upload would send it without
    // its proof.
    if (m_saving || m_uploading)
        co_return;
    const QString description = m_description->text();
    const QString amountText = m_amount->text();
    if (description.isEmpty() || amountText.isEmpty()) {
        showMessage(this, admTr()("admFillAll"), SnackBarKind::Info);
        co_return;
    }
    // An amount that cannot be read is explained with the formatter's own reason; if it has none,
    // the general request to fill in the fields is shown.
    const std::optional<double> amount = AmountInputFormatter::read(amountText);
    if (!amount) {
        const QString why = AmountInputFormatter::refusal(amountText);
        showMessage(this, why.isEmpty() ? admTr()("admFillAll") : why, SnackBarKind::Error);
        co_return;
    }
    // After a co_await the sheet may have been destroyed, and its members with it. So the
    // container is held by a local reference and its alive flag by a shared pointer, both usable
    // without touching the sheet. The other coroutines that change data follow the same pattern.
    QPointer<AdminExpensesSheet> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    m_saving = true;
    syncForm();
    CompanyExpense expense;
    expense.shortDescription = description;
    expense.amount = *amount;
    expense.category = selectedCategory();
    expense.date = m_date;
    expense.proofUrl = m_proofUrl;
    // A repeat of the same expense after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(expense.toJson())};
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    auto task = repository->createExpense(expense, write);
    const Result<CompanyExpense> result = co_await std::move(task);
    // The container is tested before the sheet, so the list is marked for reloading even if the
    // sheet was closed during the request.
    if (!*containerAlive)
        co_return;
    // Stored, or perhaps stored: the list shows what the back office now holds.
    if (result || write.outcomeUnknown())
        container.invalidate(expensesProvider);
    if (!self)
        co_return;
    if (result) {
        // The next expense is a new write, even when typed the same (a second parking fee that day).
        m_key = RepeatKey();
        m_description->clear();
        m_amount->clear();
        m_pickedImage.reset();
        m_proofUrl.reset();
        // The flag is set directly, without showForm(), because the syncForm() call below applies
        // it together with the end of saving.
        m_formShown = false;
        if (stillShown())
            showMessage(this, admTr()("admSuccess"), SnackBarKind::Success);
    } else if (stillShown()) {
        showMessage(this, QStringLiteral("Error: ") + result.error(), SnackBarKind::Info);
    }
    m_saving = false;
    syncForm();
    // Comes last, so a listener already finds isSaving() false and the form up to date.
    Q_EMIT saveFinished(bool(result));
}

// Lets the user choose a picture and starts its upload. Choosing nothing keeps the former picture
// and address.
QCoro::Task<> AdminExpensesSheet::_pickImage()
{
    if (m_uploading)
        co_return;
    QPointer<AdminExpensesSheet> self(this);
    const ImagePicker picker = m_container.read(imagePickerProvider);
    auto pick = picker(this);
    const std::optional<QString> picked = co_await std::move(pick);
    if (!self || !picked)
        co_return;
    m_pickedImage = *picked;
    // The old address belongs to the picture just replaced; kept, it would attach the wrong proof
    // if the new upload failed.
    m_proofUrl.reset();
    syncForm();
    // Started without waiting for it. A QCoro task runs at once up to its first wait, so
    // m_uploading is already set when this call returns and no save can slip in between.
    _uploadImage(*picked);
}

// Takes the path by value, because the coroutine goes on after its caller has returned and a
// reference could dangle. The member address is set once, at the end, from either outcome.
QCoro::Task<> AdminExpensesSheet::_uploadImage(QString path)
{
    QPointer<AdminExpensesSheet> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    m_uploading = true;
    syncForm();
    // The proof goes up shrunk (longer side 1024 pixels, JPEG), under the file's own name.
    auto shrink = ImageUtils::compressImage(path);
    const Result<QString> shrunk = co_await std::move(shrink);
    QString error;
    std::optional<QString> url;
    if (!shrunk) {
        error = shrunk.error();
    } else if (*containerAlive) {
        MultipartForm form;
        form.files.append(MultipartFile{QStringLiteral("image"), *shrunk, QString(), QString()});
        std::shared_ptr<HttpClient> client = container.read(dioProvider);
        auto task = client->upload(QStringLiteral("/upload"), std::move(form));
        const HttpResult answer = co_await std::move(task);
        // Runs before the answer is examined, so the shrunk copy is removed after a failed upload
        // as well as after a good one.
        ImageUtils::removeCompressed(path, *shrunk);
        if (!answer) {
            error = answer.error().message.isEmpty() ? QStringLiteral("Unknown error") : answer.error().message;
        } else {
            const QJsonValue text = answer->data.toObject().value(QLatin1String("url"));
            if (text.isString())
                url = text.toString();
        }
    }
    if (!self || !*containerAlive)
        co_return;
    m_uploading = false;
    // After a failure this leaves the address empty, and the expense can then be saved without a
    // proof.
    m_proofUrl = url;
    if (!error.isEmpty() && stillShown())
        showMessage(this, admTr()("admFailed") + QStringLiteral(": ") + error, SnackBarKind::Error);
    syncForm();
    Q_EMIT uploadFinished(error.isEmpty());
}

// Takes the expense by value, since the list it came from may be reloaded while the question is
// open. A "no" ends here without a request and without deleteFinished.
QCoro::Task<> AdminExpensesSheet::_confirmDelete(CompanyExpense expense)
{
    QPointer<AdminExpensesSheet> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    auto confirm = showConfirmDialog(this, admTr()("admDelete"), admTr()("admAreYouSure"), admTr()("admDelete"),
                                     admTr()("admCancel"), true);
    const bool yes = co_await std::move(confirm);
    if (!yes || !self)
        co_return;
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    // A new write for each confirmed deletion, unlike _save(), which keeps its key between tries.
    // It is held in a local variable because its outcome is asked for after the answer.
    const KeyedWrite write;
    auto task = repository->deleteExpense(expense.id, write);
    const VoidResult result = co_await std::move(task);
    if (!*containerAlive)
        co_return;
    // Deleted, or perhaps deleted: the list shows what the back office now holds.
    if (result || write.outcomeUnknown())
        container.invalidate(expensesProvider);
    if (!self)
        co_return;
    // The message depends on the sheet still being open, but the signal below is sent as long as
    // the object exists.
    if (stillShown()) {
        if (result) {
            SnackBarOptions bar;
            bar.text = QStringLiteral("Expense deleted");
            bar.kind = SnackBarKind::Success;
            bar.durationMs = 4000;
            if (auto* messenger = ScaffoldMessenger::of(this))
                messenger->showSnackBar(bar);
        } else {
            showMessage(this, admTr()("admFailed") + QStringLiteral(": ") + result.error(), SnackBarKind::Info);
        }
    }
    Q_EMIT deleteFinished(bool(result));
}

// Opens the workbook import over the sheet and waits for it to close. importClosed comes after the
// provider was invalidated, so a listener finds the reload already requested.
QCoro::Task<> AdminExpensesSheet::_showImportDialog()
{
    QPointer<AdminExpensesSheet> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    auto* dialog = new ImportExpensesDialog(container, this);
    auto task = showDialog(dialog);
    co_await std::move(task);
    // However the dialog closed, the list is read again.
    if (*containerAlive)
        container.invalidate(expensesProvider);
    if (self)
        Q_EMIT importClosed();
}

// Needs no coroutine: open() returns at once, nothing is read back from the dialog, and
// WA_DeleteOnClose frees it with the view inside.
void AdminExpensesSheet::_showProofImage(const QString& url)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("proofDialog"));
    dialog->setWindowTitle(admTr()("admPreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* close = new QToolButton(dialog);
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textPrimary)));
    close->setAccessibleName(admTr()("admClose"));
    connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    auto* scroll = new QScrollArea(dialog);
    // Lets the view fill the area while the picture is small, so it is centred; a picture zoomed
    // beyond the area gets scroll bars.
    scroll->setWidgetResizable(true);
    scroll->setWidget(new ExpenseProofView(m_container.read(networkImageCacheProvider), url, scroll));
    layout->addWidget(scroll, 1);
    if (QWidget* w = window())
        dialog->resize(int(w->width() * 0.9), int(w->height() * 0.8));
    dialog->open();
}
