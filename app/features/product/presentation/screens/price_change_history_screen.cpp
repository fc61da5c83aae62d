/*
 * Shows scheduled price changes as cards in two tabs, pending ones in the first and all others in
 * the second. _fetchData loads the list into m_changes, then refreshView picks one of three stack
 * pages from m_loading and m_error and, for the tabs page, has fillTab and buildCard make every
 * card anew. The list is not edited locally: a cancel goes to the repository and the list is
 * fetched again. Both network methods are coroutines, so after a wait they check that the screen
 * and the provider container still exist before using them.
 */
#include "features/product/presentation/screens/price_change_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/services/network_image_cache.h"
#include "core/network/repeat_key.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/widgets/catalogue_form.h"
#include "l10n/app_localizations.h"

namespace {

// The values are 0xAARRGGBB. QColor built from a QRgb ignores the alpha byte, so a translucent
// shade has to set its own alpha, as the status badge does.
constexpr QRgb kPriceChangeOrange = 0xFFF59E0B;
constexpr QRgb kPriceChangeGreen = 0xFF16A34A;
constexpr QRgb kPriceChangeRed = 0xFFDC2626;
constexpr QRgb kPriceChangeBlue = 0xFF2563EB;
constexpr QRgb kPriceChangeGrey = 0xFF6B7280;

// Converts to local time before formatting, and takes month names from the app's language, not the
// system's.
QString priceChangeTimeText(const QDateTime& time, const QString& pattern)
{
    return QLocale(AppLocalizations::current().localeName()).toString(time.toLocalTime(), pattern);
}

QRgb priceChangeStatusColor(const QString& status)
{
    if (status == QLatin1String("pending"))
        return kPriceChangeOrange;
    if (status == QLatin1String("applied"))
        return kPriceChangeGreen;
    if (status == QLatin1String("cancelled"))
        return kPriceChangeRed;
    // A status outside the three above still gets a badge, in grey, so a new server status needs
    // no change here to be shown.
    return kPriceChangeGrey;
}

// The object name is optional; a label made without one can't be found by name.
QLabel* priceChangeSmallLabel(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    return label;
}

} // namespace

// Builds the fixed frame once; later refreshes only swap the stack page and refill the two list
// layouts. The alive flag is shared with the container, so it can still be read after the
// container is gone, while m_container is a plain reference that must not be touched then.
PriceChangeHistoryScreen::PriceChangeHistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(container.aliveFlag())
{
    setObjectName(QStringLiteral("PriceChangeHistoryScreen"));
    setWindowTitle(catText("catPriceChanges"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadablePriceChanges"), this);
    column->addWidget(m_unreadableLabel);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    // refreshView selects pages by number, so the order of adding matters: 0 loading, 1 error, 2
    // tabs.
    m_stack->addWidget(catalogueLoadingView());
    m_errorView = catalogueErrorView();
    m_stack->addWidget(m_errorView);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("priceChangeTabs"));
    const char* titles[2] = {"catPendingTab", "catHistoryTab"};
    // The loop index is the tab number used by cards and fillTab: 0 pending, 1 history. m_lists
    // keeps the layout inside each scroll area, which is what gets emptied and refilled.
    for (int tab = 0; tab < 2; ++tab) {
        auto* scroll = new QScrollArea(m_tabs);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget(scroll);
        m_lists[tab] = new QVBoxLayout(body);
        m_lists[tab]->setContentsMargins(16, 12, 16, 12);
        m_lists[tab]->setSpacing(10);
        scroll->setWidget(body);
        m_tabs->addTab(scroll, catText(titles[tab]));
    }
    m_refreshButton = new QToolButton(m_tabs);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textPrimary), 18));
    m_refreshButton->setAccessibleName(catText("catRefresh"));
    m_refreshButton->setToolTip(catText("catRefresh") + QStringLiteral(" (F5)"));
    m_refreshButton->setAutoRaise(true);
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { _fetchData(); });
    // As the corner widget of the tabs, the button is out of sight on the loading and error pages.
    m_tabs->setCornerWidget(m_refreshButton);
    m_stack->addWidget(m_tabs);
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    // The shortcut belongs to the whole screen, so unlike the button it still fires on the error
    // page; the check keeps an error final for this visit.
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_error)
            _fetchData();
    });

    // m_loading starts as true, so this puts up the loading page before the first request goes
    // out. The Task returned by the next call is dropped on purpose: a QCoro coroutine starts at
    // once and runs on without its Task.
    refreshView();
    _fetchData();
}

PriceChangeHistoryScreen::~PriceChangeHistoryScreen() = default;

// Walks the layout, not the widget's children, because cards replaced by fillTab stay children
// until their deferred deletion runs. Spacers have no widget and the empty view has another object
// name, so both are passed over.
QList<QWidget*> PriceChangeHistoryScreen::cards(int tab) const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_lists[tab]->count(); ++i)
        if (QWidget* w = m_lists[tab]->itemAt(i)->widget(); w && w->objectName() == QLatin1String("priceChangeCard"))
            out.append(w);
    return out;
}

void PriceChangeHistoryScreen::refreshView()
{
    // Loading wins over an error, and the tabs are filled only when neither holds.
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (m_error) {
        m_errorView->setText(catText("catErrorPrefix").arg(*m_error));
        m_stack->setCurrentIndex(1);
    } else {
        fillTab(0);
        fillTab(1);
        m_stack->setCurrentIndex(2);
    }
    // An empty list is passed while loading or after an error, so the notice about unreadable
    // records doesn't stand over a page that shows no records.
    showUnreadable(m_unreadableLabel, QStringLiteral("perubahan harga"), m_loading || m_error ? QStringList() : m_unreadable);
}

void PriceChangeHistoryScreen::fillTab(int tab)
{
    QVBoxLayout* list = m_lists[tab];
    // takeAt hands over the layout item but not its widget, so each is released on its own. The
    // widget goes by deleteLater, which lets events already under way for it finish first.
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool pendingTab = tab == 0;
    int shown = 0;
    // Both tabs read the same list and keep its order. With three changes of which one is pending,
    // tab 0 gets one card and tab 1 gets two.
    for (const product::PriceChange& change : m_changes) {
        if (change.isPending() != pendingTab)
            continue;
        list->addWidget(buildCard(change, pendingTab));
        ++shown;
    }
    if (shown == 0) {
        auto* empty = new QWidget();
        empty->setObjectName(QStringLiteral("emptyView"));
        auto* ec = new QVBoxLayout(empty);
        auto* icon = new QLabel(empty);
        icon->setPixmap(appIconPixmap(pendingTab ? AppIcon::Clock : AppIcon::History, QColor(AppColors::hint), 56));
        icon->setAlignment(Qt::AlignCenter);
        ec->addWidget(icon);
        auto* text = new QLabel(catText(pendingTab ? "catNoPendingChanges" : "catNoHistory"), empty);
        text->setObjectName(QStringLiteral("emptyText"));
        text->setAlignment(Qt::AlignCenter);
        ec->addWidget(text);
        list->addSpacing(60);
        list->addWidget(empty);
    }
    // The stretch takes up the spare height, so a few cards stay at the top instead of spreading
    // over the tab.
    list->addStretch(1);
}

// Makes a card without a parent; adding it to the list layout gives it one. pendingTab adds the
// effective time and the cancel button, which history cards go without.
QWidget* PriceChangeHistoryScreen::buildCard(const product::PriceChange& change, bool pendingTab)
{
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("priceChangeCard"));
    card->setProperty("changeId", change.id());
    // The selector names the card itself, so the labels inside don't inherit the border and
    // background.
    card->setStyleSheet(QStringLiteral("#priceChangeCard { background: white; border: 1px solid %1; border-radius: 10px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout();
    column->addLayout(top);

    // Picture, or the product placeholder.
    auto* picture = new QLabel(card);
    picture->setObjectName(QStringLiteral("productPicture"));
    picture->setFixedSize(48, 48);
    picture->setAlignment(Qt::AlignCenter);
    const QString url = change.product() ? change.product()->imageUrl().value_or(QString()) : QString();
    QImage image;
    // Only a picture the cache already holds as Ready is used. No address, another cache state or
    // a container that is gone leaves the image null, which leads to the placeholder.
    if (!url.isEmpty() && *m_containerAlive) {
        auto cache = m_container.read(networkImageCacheProvider);
        if (cache->state(url) == NetworkImageCache::State::Ready)
            image = cache->image(url);
    }
    if (!image.isNull()) {
        // Scaling by expanding fills the square and the label cuts off the rest: a 200x100 picture
        // becomes 96x48, and its middle 48 pixels show.
        picture->setPixmap(QPixmap::fromImage(image.scaled(48, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        picture->setProperty("placeholder", false);
    } else {
        picture->setPixmap(appIconPixmap(AppIcon::Cube, QColor(AppColors::hint), 28));
        picture->setProperty("placeholder", true);
    }
    top->addWidget(picture, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout();
    top->addLayout(body, 1);
    auto* firstLine = new QHBoxLayout();
    const QString name = change.product() ? change.product()->name() : catText("catUnknownProduct");
    auto* nameLabel = new QLabel(card);
    nameLabel->setObjectName(QStringLiteral("productName"));
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 360));
    // The label's text is cut to fit 360 pixels, so the tooltip is where a long name can be read
    // in full.
    nameLabel->setToolTip(name);
    QFont nf = nameLabel->font();
    nf.setBold(true);
    nameLabel->setFont(nf);
    firstLine->addWidget(nameLabel, 1);
    auto* badge = new QLabel(change.status().toUpper(), card);
    badge->setObjectName(QStringLiteral("statusBadge"));
    const QColor color(priceChangeStatusColor(change.status()));
    badge->setProperty("badgeColor", QVariant::fromValue(color));
    // The background is the text colour at alpha 36 of 255, written with the alpha first: orange
    // 0xF59E0B becomes #24f59e0b.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 8px; font-size: 11px; font-weight: bold;")
                             .arg(color.name(), QColor(color.red(), color.green(), color.blue(), 36).name(QColor::HexArgb)));
    firstLine->addWidget(badge);
    body->addLayout(firstLine);

    // Whatever isRise() does not count as a rise takes the downward arrow and its colours; there
    // is no third look for an unchanged price.
    const bool rise = change.isRise();
    auto* prices = new QHBoxLayout();
    auto* reference = new QLabel(CurrencyFormatter::format(change.referencePrice()), card);
    reference->setObjectName(QStringLiteral("referencePrice"));
    QFont rf = reference->font();
    rf.setStrikeOut(true);
    reference->setFont(rf);
    reference->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    prices->addWidget(reference);
    auto* arrow = new QLabel(rise ? QStringLiteral("\u2191") : QStringLiteral("\u2193"), card);
    arrow->setObjectName(QStringLiteral("priceArrow"));
    arrow->setProperty("rise", rise);
    arrow->setAccessibleName(rise ? QStringLiteral("up") : QStringLiteral("down"));
    arrow->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QColor(rise ? kPriceChangeRed : kPriceChangeGreen).name()));
    prices->addWidget(arrow);
    auto* newPrice = new QLabel(CurrencyFormatter::format(change.newPrice()), card);
    newPrice->setObjectName(QStringLiteral("newPrice"));
    newPrice->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QColor(rise ? kPriceChangeOrange : kPriceChangeBlue).name()));
    prices->addWidget(newPrice);
    prices->addStretch(1);
    body->addLayout(prices);

    if (pendingTab) {
        auto* when = new QHBoxLayout();
        auto* clock = new QLabel(card);
        clock->setPixmap(appIconPixmap(AppIcon::Clock, QColor(kPriceChangeOrange), 14));
        when->addWidget(clock);
        when->addWidget(priceChangeSmallLabel(priceChangeTimeText(change.effectiveAt(), QStringLiteral("dd MMM yyyy, HH:mm")), card, "effectiveTime"));
        when->addStretch(1);
        body->addLayout(when);
    }
    // The created and effective times share the creator's line, so a change without a creator gets
    // none of the three here.
    if (const auto& creator = change.createdBy()) {
        // Only an absent full name falls back to the username; one that is present but empty is
        // used as it is.
        const QString who = creator->fullName().value_or(creator->username());
        auto* line = new QHBoxLayout();
        auto* person = new QLabel(card);
        person->setPixmap(appIconPixmap(AppIcon::Person, QColor(AppColors::textSecondary), 14));
        line->addWidget(person);
        line->addWidget(priceChangeSmallLabel(catText("catBy").arg(who), card, "creatorLine"));
        line->addWidget(priceChangeSmallLabel(catText("catCreatedShort").arg(priceChangeTimeText(change.createdAt(), QStringLiteral("dd MMM HH:mm"))), card));
        line->addWidget(priceChangeSmallLabel(catText("catEffectiveShort").arg(priceChangeTimeText(change.effectiveAt(), QStringLiteral("dd MMM HH:mm"))), card));
        line->addStretch(1);
        body->addLayout(line);
    }
    if (pendingTab) {
        auto* cancel = new QPushButton(catText("catCancelSchedule"), card);
        cancel->setObjectName(QStringLiteral("cancelScheduleButton"));
        cancel->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QColor(kPriceChangeRed).name()));
        AppTheme::markTextButton(cancel);
        // The id is copied because `change` refers to an entry of m_changes, which the next fetch
        // replaces while the button may still exist.
        const qint64 id = change.id();
        connect(cancel, &QPushButton::clicked, this, [this, id] { _cancelChange(id); });
        column->addWidget(cancel, 0, Qt::AlignRight);
    }
    return card;
}

// Loads the list and redraws the screen. A call does nothing while another fetch runs, after an
// error, or once the container is gone, so the button, F5 and _cancelChange can all call it
// without starting a second request.
QCoro::Task<> PriceChangeHistoryScreen::_fetchData()
{
    if (m_fetching || m_error || !*m_containerAlive)
        co_return;
    // The loading page is only for a list with nothing in it; otherwise the old cards stay visible
    // until the answer comes.
    if (m_changes.isEmpty()) {
        m_loading = true;
        m_error.reset();
        refreshView();
    }
    if (!m_container.read(authTokenProvider))
        co_return;
    // The screen can be closed during the request. The guard and the copied flag live in the
    // coroutine, so they can be checked afterwards without reaching through a deleted `this`.
    QPointer<PriceChangeHistoryScreen> self(this);
    auto alive = m_containerAlive;
    m_fetching = true;
    auto repository = m_container.read(productRepositoryProvider);
    auto task = repository->getPriceChanges();
    const auto result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    m_fetching = false;
    if (result) {
        // The list and the notes on records that couldn't be read come in one result but are kept
        // apart, since the notes feed only the label above the stack.
        m_changes = *result;
        m_unreadable = result->unreadable;
    } else {
        // m_changes keeps its old entries, but with m_error set refreshView shows the error page
        // and later fetches return at once.
        m_error = result.error();
    }
    m_loading = false;
    refreshView();
}

// Asks first, then sends the cancel and reloads on success. The id is all it carries, so a list
// replaced while the question is open does no harm to the request.
QCoro::Task<> PriceChangeHistoryScreen::_cancelChange(qint64 id)
{
    if (!*m_containerAlive || !m_container.read(authTokenProvider))
        co_return;
    QPointer<PriceChangeHistoryScreen> self(this);
    auto alive = m_containerAlive;
    auto ask = showConfirmDialog(this, catText("catCancelChangeTitle"), catText("catCancelChangeText"),
                                 catText("catCancelChange"), catText("catKeep"), true);
    const bool yes = co_await std::move(ask);
    // The question can stay open for long, so a "yes" counts only if the screen and the container
    // are both still there.
    if (!yes || !self || !*alive)
        co_return;
    auto repository = m_container.read(productRepositoryProvider);
    // The same object goes into the request and is asked afterwards whether the outcome is
    // unknown, so it has to outlive the wait.
    const KeyedWrite write;
    auto task = repository->cancelPriceChange(id, write);
    const VoidResult result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // Looked up only after the wait, when the screen is known to exist. It can be null, in which
    // case the outcome is handled without a message.
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(this);
    if (!result) {
        if (messenger)
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        // Only the answer may have been lost: show the change as the back office now holds it,
        // not a pending one whose second cancel would be refused.
        if (write.outcomeUnknown()) {
            auto reload = _fetchData();
            co_await std::move(reload);
        }
        co_return;
    }
    if (messenger)
        messenger->showSnackBar(catText("catPriceChangeCancelled"), SnackBarKind::Success);
    // The card leaves the pending tab through this reload, not by being removed here, so the tabs
    // show what the server now holds.
    auto reload = _fetchData();
    co_await std::move(reload);
}
