/*
 * Asks for a new price for one or more products, to apply at once or from a chosen time, and sends
 * it through the product repository. build() lays out the form, setScheduled() and
 * _pickEffectiveTime() record the kind of change and its time, and _submit() checks the input,
 * resolves the product ids and writes the change. The picker and the save are coroutines, so the
 * dialog, or the provider container it refers to, may be gone when they resume. For that reason
 * they check a QPointer, and the save also the container's alive flag, before they touch members
 * again.
 */
#include "features/product/presentation/dialogs/change_price_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/widgets/amount_field.h"
#include "l10n/app_localizations.h"

namespace {

// Built from the app's current language on each call, so the calendar and the effective time
// follow the app rather than the system locale.
QLocale priceDialogLocale()
{
    return QLocale(AppLocalizations::current().localeName());
}

// A plain OK/Cancel frame around one picker widget.
QDialog* dateTimePickerFrame(QWidget* parent, const QString& title, QWidget* picker)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dateTimePicker"));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    // The picker arrives without a parent and belongs to the dialog from here on, so it is deleted
    // with it. Callers may read it only while the dialog exists.
    picker->setParent(dialog);
    picker->setAccessibleName(title);
    column->addWidget(picker);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(catText("catCancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* ok = new QPushButton(catText("catOk"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    return dialog;
}

QPushButton* priceTypeTile(const QString& text, const char* name, QWidget* parent)
{
    auto* tile = new QPushButton(text, parent);
    tile->setObjectName(QLatin1String(name));
    tile->setCheckable(true);
    // Exclusive among siblings with the same parent, so both tiles must be created on the same
    // widget. Checking one unchecks the other, and a click on the checked tile leaves it checked.
    tile->setAutoExclusive(true);
    tile->setMinimumHeight(40);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; background: white; }"
                                       "QPushButton:checked { border: 2px solid %2; background: %3; font-weight: bold; }")
                            .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(AppColors::primary),
                                 QColor(AppColors::primary).lighter(190).name()));
    return tile;
}

} // namespace

// Asks for the day first and then the time, in two dialogs. Cancelling either one gives nullopt,
// so a day without a time is never returned.
QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context)
{
    QPointer<QWidget> guard(context);
    const QDateTime now = appClock().now().toLocalTime();
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(priceDialogLocale());
    calendar->setMinimumDate(now.date());
    // 31536000 seconds are 365 days of 86400 seconds, so the last selectable day lies 365 days
    // ahead. Starting on 1 January of a leap year, that is 31 December of the same year.
    calendar->setMaximumDate(now.addSecs(31536000).date());
    calendar->setSelectedDate(now.date());
    auto dateTask = showDialog(dateTimePickerFrame(context, catText("catPickDate"), calendar),
                               [calendar](QDialog&) { return calendar->selectedDate(); });
    const std::optional<QDate> day = co_await std::move(dateTask);
    // The guard is tested after the wait because `context` becomes the parent of the second
    // dialog, and it may have been destroyed while the first one was open.
    if (!day || !day->isValid() || !guard)
        co_return std::nullopt;

    auto* clock = new QTimeEdit();
    clock->setObjectName(QStringLiteral("timePicker"));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    // Seconds are dropped to match the HH:mm display: at 14:35:42 the field starts at 14:35:00.
    clock->setTime(QTime(now.time().hour(), now.time().minute()));
    auto timeTask = showDialog(dateTimePickerFrame(context, catText("catPickTime"), clock),
                               [clock](QDialog&) { return clock->time(); });
    const std::optional<QTime> time = co_await std::move(timeTask);
    if (!time || !guard)
        co_return std::nullopt;
    // Local time, like the `now` the calendar started from, and again cut to the whole minute.
    co_return QDateTime(*day, QTime(time->hour(), time->minute()));
}

// The alive flag is kept beside the container reference, because a reference cannot tell whether
// its object still exists. _submit() looks at the flag before each use of the container.
ChangePriceDialog::ChangePriceDialog(ProviderContainer& container, QList<product::Product> products, QWidget* parent)
    : QDialog(parent), m_container(container), m_containerAlive(container.aliveFlag()), m_targetProducts(std::move(products))
{
    build();
}

// Wraps the product in a list of one, so the rest of the dialog deals only with lists.
ChangePriceDialog::ChangePriceDialog(ProviderContainer& container, product::Product product, QWidget* parent)
    : ChangePriceDialog(container, QList<product::Product>{std::move(product)}, parent)
{
}

ChangePriceDialog::~ChangePriceDialog() = default;

void ChangePriceDialog::build()
{
    setObjectName(QStringLiteral("ChangePriceDialog"));
    setWindowTitle(catText("catChangePrice"));
    setFixedWidth(440);
    // Decided by the size of the list and not by the constructor used, so a list with one product
    // also shows its name and current price.
    const bool single = m_targetProducts.size() == 1;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    // Header: icon, title and the product's name or the number of products.
    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::PriceChange, QColor(AppColors::primary), 40));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(catText("catChangePrice"), this);
    title->setObjectName(QStringLiteral("changePriceTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    titles->addWidget(title);
    const QString subtitleText = single ? m_targetProducts.first().name()
                                        : catText("catSelectedProducts").arg(m_targetProducts.size());
    auto* subtitle = new QLabel(this);
    subtitle->setObjectName(QStringLiteral("changePriceSubtitle"));
    // Measured with the label's own font and cut at 330 pixels; the tooltip keeps the full text.
    subtitle->setText(subtitle->fontMetrics().elidedText(subtitleText, Qt::ElideRight, 330));
    subtitle->setToolTip(subtitleText);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    if (single) {
        auto* current = new QFrame(this);
        current->setObjectName(QStringLiteral("currentPriceBox"));
        current->setStyleSheet(QStringLiteral("#currentPriceBox { background: %1; border-radius: 8px; }")
                                   .arg(AppTheme::colorName(AppColors::scaffoldBackground)));
        auto* box = new QHBoxLayout(current);
        box->addWidget(new QLabel(catText("catCurrentPrice"), current));
        box->addStretch(1);
        auto* value = new QLabel(current);
        value->setObjectName(QStringLiteral("currentPriceValue"));
        value->setText(CurrencyFormatter::format(m_targetProducts.first().price()));
        QFont vf = value->font();
        vf.setBold(true);
        value->setFont(vf);
        box->addWidget(value);
        column->addWidget(current);
    }

    auto* priceLabel = new QLabel(catText("catNewPrice"), this);
    column->addWidget(priceLabel);
    m_priceField = new QLineEdit(this);
    m_priceField->setObjectName(QStringLiteral("newPriceField"));
    m_priceField->setAccessibleName(catText("catNewPrice"));
    priceLabel->setBuddy(m_priceField);
    // One product starts with its present price, written without decimals or exponent: 12500.0
    // becomes "12500". Several products may have different prices, so their field starts empty,
    // and _submit() does nothing until something is typed.
    if (single)
        m_priceField->setText(QString::number(m_targetProducts.first().price(), 'f', 0));
    AmountInputFormatter().attach(m_priceField);
    column->addWidget(m_priceField);

    column->addWidget(new QLabel(catText("catPriceType"), this));
    auto* tiles = new QHBoxLayout();
    m_instantTile = priceTypeTile(catText("catInstant"), "instantTile", this);
    m_scheduledTile = priceTypeTile(catText("catScheduled"), "scheduledTile", this);
    m_instantTile->setChecked(true);
    tiles->addWidget(m_instantTile);
    tiles->addWidget(m_scheduledTile);
    column->addLayout(tiles);
    // The handlers listen to clicked, which setChecked() does not emit. That lets setScheduled()
    // set the tiles itself without calling back into itself.
    connect(m_instantTile, &QPushButton::clicked, this, [this] { setScheduled(false); });
    connect(m_scheduledTile, &QPushButton::clicked, this, [this] { setScheduled(true); });

    m_effectiveBox = new QWidget(this);
    auto* effectiveColumn = new QVBoxLayout(m_effectiveBox);
    effectiveColumn->setContentsMargins(0, 0, 0, 0);
    auto* effectiveLabel = new QLabel(catText("catEffectiveDateTime"), m_effectiveBox);
    effectiveColumn->addWidget(effectiveLabel);
    m_effectiveTile = new QPushButton(m_effectiveBox);
    m_effectiveTile->setObjectName(QStringLiteral("effectiveTile"));
    m_effectiveTile->setIcon(appIcon(AppIcon::Calendar, QColor(AppColors::primary), 20));
    m_effectiveTile->setAccessibleName(catText("catEffectiveDateTime"));
    m_effectiveTile->setMinimumHeight(40);
    effectiveLabel->setBuddy(m_effectiveTile);
    effectiveColumn->addWidget(m_effectiveTile);
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // without its handle. The save button below relies on the same.
    connect(m_effectiveTile, &QPushButton::clicked, this, [this] { _pickEffectiveTime(); });
    // Hidden to match the Instant tile, which is checked at the start. Later setScheduled() keeps
    // the tile and this box in step.
    m_effectiveBox->setVisible(false);
    column->addWidget(m_effectiveBox);
    refreshEffectiveTile();

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(catText("catCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton = new QPushButton(catText("catSaveChanges"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _submit(); });
    row->addWidget(cancel);
    row->addWidget(m_saveButton);
    column->addLayout(row);
    m_priceField->setFocus();
}

// Keeps the flag, the tiles and the time box in agreement. A time already chosen survives a switch
// to Instant and is there again on the way back; _submit() leaves it out while Instant is
// selected.
void ChangePriceDialog::setScheduled(bool scheduled)
{
    m_scheduled = scheduled;
    m_instantTile->setChecked(!scheduled);
    m_scheduledTile->setChecked(scheduled);
    m_effectiveBox->setVisible(scheduled);
    // The width is fixed, so only the height follows the box as it appears or disappears.
    adjustSize();
}

void ChangePriceDialog::refreshEffectiveTile()
{
    if (m_effectiveTime) {
        m_effectiveTile->setText(priceDialogLocale().toString(*m_effectiveTime, QStringLiteral("ddd, dd MMM yyyy \u2022 HH:mm")));
        // Clears the colour of the placeholder text, which would otherwise stay on the chosen
        // time.
        m_effectiveTile->setStyleSheet(QString());
    } else {
        // A lone "&" would be taken for a shortcut mark and hidden.
        m_effectiveTile->setText(catText("catSelectDateTime").replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_effectiveTile->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(0xFFF59E0B).name()));
    }
}

// The flag makes _submit() return early even when it is reached without the button; the disabled
// button shows the same state to the user.
void ChangePriceDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_saveButton->setEnabled(!busy);
    m_saveButton->setText(busy ? catText("catLoading") : catText("catSaveChanges"));
}

QCoro::Task<> ChangePriceDialog::_pickEffectiveTime()
{
    QPointer<ChangePriceDialog> self(this);
    auto task = showDateTimePicker(this);
    const std::optional<QDateTime> chosen = co_await std::move(task);
    // The dialog may have been closed while the picker was open, so `self` is tested before any
    // member is touched. A cancelled picker leaves an earlier choice as it was.
    if (!self || !chosen)
        co_return;
    m_effectiveTime = chosen;
    refreshEffectiveTile();
}

// Runs in the order check input, resolve ids, write, report. Failed checks return before
// setBusy(true), so they have no busy state to undo.
QCoro::Task<> ChangePriceDialog::_submit()
{
    if (m_busy)
        co_return;
    const QString text = m_priceField->text();
    // An empty field ends the save silently, unlike an unreadable amount, which can bring a
    // message.
    if (text.isEmpty())
        co_return;
    const std::optional<double> price = AmountInputFormatter::read(text);
    // Tests whether a number was read, not its value: a price of 0 would pass this line if read()
    // returns it.
    if (!price) {
        const QString why = AmountInputFormatter::refusal(text);
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this); messenger && !why.isEmpty())
            messenger->showSnackBar(why, SnackBarKind::Error);
        co_return;
    }
    // Only a scheduled change needs a time. Without this check the repository would get an empty
    // time, the same as for an instant change.
    if (m_scheduled && !m_effectiveTime) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(catText("catPleaseSelectDateTime"), SnackBarKind::Error);
        co_return;
    }
    // The flag comes first, so the container is not read once it is gone. Without a signed-in
    // token the save ends here with no message.
    if (!*m_containerAlive || !m_container.read(authTokenProvider))
        co_return;

    QPointer<ChangePriceDialog> self(this);
    auto alive = m_containerAlive;
    // The choice is fixed before the first wait, because the tiles and the time can still be
    // changed while the save runs. The request and the success text then describe the same change.
    const bool scheduled = m_scheduled;
    const std::optional<QDateTime> effectiveAt = scheduled ? m_effectiveTime : std::nullopt;
    setBusy(true);
    auto repository = m_container.read(productRepositoryProvider);
    // A product made on this device is priced under the id the server gives it, once it has one.
    auto idsTask = repository->serverIdsFor(m_targetProducts);
    const Result<QList<qint64>> resolved = co_await std::move(idsTask);
    // Needed before the next use of m_key and again after the write, since each wait gives the
    // dialog or the container a chance to go away.
    if (!self || !*alive)
        co_return;
    VoidResult result;
    QList<qint64> ids;
    if (!resolved) {
        // A failure to resolve the ids is passed on as the result, so it reaches the user through
        // the same error branch as a failed write, and nothing is sent.
        result = Err(resolved.error());
    } else {
        ids = *resolved;
        // The key is taken for a body built from the same ids, time and price that
        // createPriceChange() gets below. Change the arguments of both calls together, or the key
        // would belong to another body.
        const KeyedWrite write{m_key.forBody(ProductRepository::priceChangeBody(ids, effectiveAt, *price))};
        auto task = repository->createPriceChange(ids, effectiveAt, *price, write);
        result = co_await std::move(task);
    }
    if (!self || !*alive)
        co_return;  // closed meanwhile: the answer is dropped
    // Comes before the result is examined, so a failed save leaves the dialog open with the typed
    // price and an enabled button for another try.
    setBusy(false);
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(this);
    if (!result) {
        if (messenger)
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    const QString done = scheduled ? catText("catPriceScheduled") : catText("catPriceUpdated");
    // The count put into the text is that of the resolved ids sent in the request.
    if (messenger)
        messenger->showSnackBar(done.arg(ids.size()), SnackBarKind::Success);
    // Reached only after a successful write, so an accepted dialog means the price change went
    // through.
    accept();
}
