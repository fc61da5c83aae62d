/*
 * Shows the store's promotions as clickable cards and keeps them in step with promotionsProvider.
 * A change in the provider, or a call to refresh(), ends in rebuild(), which shows one of four
 * stacked pages: loading, error, empty or the cards. A card works out its status and look once,
 * when it is built, and calls back to openEditor() when clicked or opened by key. openEditor() is
 * a coroutine that waits for the editor to close and refreshes only if the editor handed back a
 * value. Because the screen can be destroyed during that wait, a shared flag tells the coroutine
 * whether it may still touch the screen.
 */
#include "features/promotion/presentation/promotion_list_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/promotion/presentation/add_edit_promotion_screen.h"
#include "features/promotion/providers/promotion_providers.h"
#include "l10n/app_localizations.h"

using promotion::Promotion;

namespace {

// Each row holds a key, the English text and the Indonesian text, in that order. Code below asks
// for a text by its key, so a key renamed here must be renamed where promoListText() is called.
const L10nTable promotionListTexts({
    {"promoListTitle", "Promotions", "Promosi"},
    {"promoListAdd", "Add Promotion", "Tambah Promosi"},
    {"promoListRefresh", "Refresh", "Segarkan"},
    {"promoListError", "Something went wrong", "Terjadi kesalahan"},
    {"promoListRetry", "Try Again", "Coba Lagi"},
    {"promoListEmptyTitle", "No promotions yet", "Belum ada promosi"},
    {"promoListEmptyLine", "Create promotions to attract more customers", "Buat promosi untuk menarik lebih banyak pelanggan"},
    {"promoListActive", "Active", "Aktif"},
    {"promoListExpired", "Expired", "Kedaluwarsa"},
    {"promoListInvalid", "Invalid", "Tidak Valid"},
    {"promoListInactive", "Inactive", "Tidak Aktif"},
    {"promoListUsage", "Usage", "Penggunaan"},
    {"promoListCode", "Promo code", "Kode promo"},
    {"promoListPeriod", "Period", "Periode"},
});

QString promoListText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The switch has no default, so a compiler can warn when a new status is left out. Inactive leaves
// the switch and gets the grey at the end.
QColor promoStatusColor(PromotionListScreen::Status status)
{
    switch (status) {
    // QColor built from a plain number ignores the top byte and is always opaque; tints with
    // transparency are made separately from red, green and blue.
    case PromotionListScreen::Status::Active: return QColor(0xFF16A34A);
    case PromotionListScreen::Status::Expired: return QColor(0xFFDC2626);
    case PromotionListScreen::Status::NotYetValid: return QColor(0xFFEA580C);
    case PromotionListScreen::Status::Inactive: break;
    }
    return QColor(0xFF6B7280);
}

// 1/5/2025: day, month and year without leading zeros.
QString promoShortDate(const QDateTime& dt)
{
    // Takes the calendar day in the time zone the value itself carries; nothing is converted here.
    const QDate d = dt.date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

// An icon and a text on a light tint of their colour; the text label carries `objectName`.
QWidget* promoChip(const QString& text, AppIcon icon, const QColor& color, const char* objectName, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("promotionChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // Alpha 28 of 255 gives a tint of about 11 percent. The colour is written with its alpha
    // first, so 2563EB becomes #1c2563eb. The selector names the frame, which keeps the background
    // off the labels inside it.
    chip->setStyleSheet(QStringLiteral("#promotionChip { background: %1; border-radius: 8px; }")
                            .arg(QColor(color.red(), color.green(), color.blue(), 28).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto* symbol = new QLabel(chip);
    symbol->setPixmap(appIconPixmap(icon, color, 14));
    row->addWidget(symbol);
    // A long code is cut with "…" rather than pushing the card past the list's edge.
    auto* label = new ElidedLabel(chip);
    label->setFullText(text);
    // Preferred lets the layout make the label narrower than its text, which is what gives the
    // cut-off room to work.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setObjectName(QLatin1String(objectName));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color.name()));
    row->addWidget(label);
    return chip;
}

// One promotion; the whole card opens the editor (mouse, Enter or Space).
class PromoListCard : public QFrame {
public:
    // Everything is drawn from `p` as it is now, and the status is judged once against `now`. The
    // card has no update method: a changed promotion or a passed date shows only after rebuild()
    // makes new cards.
    PromoListCard(const Promotion& p, const QDateTime& now, std::function<void()> onOpen, QWidget* parent)
        : QFrame(parent), m_onOpen(std::move(onOpen))
    {
        const PromotionListScreen::Status status = PromotionListScreen::statusOf(p, now);
        const bool highlighted = status == PromotionListScreen::Status::Active;
        const QColor primary(AppColors::primary);
        setObjectName(QStringLiteral("promotionCard"));
        // All cards share one object name, so this property is what tells one card from another.
        setProperty("promotionId", p.id);
        setAttribute(Qt::WA_StyledBackground);
        // The card must be able to take the focus by Tab or click, or keyPressEvent() would never
        // receive Enter or Space.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(p.name);
        // Selecting by object name keeps the border off the child labels, which are QFrames too.
        // The thicker border on focus shows keyboard users which card Enter will open.
        setStyleSheet(QStringLiteral("#promotionCard { background: white; border: 1px solid %1; border-radius: 14px; }"
                                     "#promotionCard:focus { border: 2px solid %2; }")
                          .arg(AppTheme::colorName(AppColors::border), primary.name()));

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);

        auto* top = new QHBoxLayout();
        top->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("promotionIcon"));
        // Only "percentage" gets the offer symbol; every other type falls to the second one.
        const AppIcon symbol = p.type == QLatin1String("percentage") ? AppIcon::Offer : AppIcon::Mall;
        icon->setPixmap(appIconBadge(symbol, highlighted ? primary : QColor(AppColors::hint), 44));
        top->addWidget(icon, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        auto* nameRow = new QHBoxLayout();
        // A long name is cut with "…" (whole in the tooltip) so the status stays beside it.
        auto* name = new ElidedLabel(this);
        name->setObjectName(QStringLiteral("promotionName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        name->setFullText(p.name);
        // The stretch gives the name all the width that the status chip leaves over.
        nameRow->addWidget(name, 1);
        const QColor statusColor = promoStatusColor(status);
        auto* chip = new QLabel(PromotionListScreen::statusText(status), this);
        chip->setObjectName(QStringLiteral("promotionStatus"));
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;"
                                           " font-size: 11px; font-weight: 700;")
                                .arg(statusColor.name(), QColor(statusColor.red(), statusColor.green(),
                                                                statusColor.blue(), 30).name(QColor::HexArgb)));
        nameRow->addWidget(chip, 0, Qt::AlignTop);
        titles->addLayout(nameRow);
        auto* type = new QLabel(p.typeLabel(), this);
        type->setObjectName(QStringLiteral("promotionType"));
        type->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
        titles->addWidget(type);
        top->addLayout(titles, 1);
        column->addLayout(top);

        if (!p.description.isEmpty()) {
            auto* description = new QLabel(p.description, this);
            description->setObjectName(QStringLiteral("promotionDescription"));
            // Without this QLabel would guess the format and could render a description that looks
            // like markup instead of showing it as typed.
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            description->setStyleSheet(QStringLiteral("color: #6B7280;"));
            // At most two lines.
            description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(description);
        }

        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #F3F4F6;"));
        column->addWidget(divider);

        auto* chips = new QHBoxLayout();
        chips->setSpacing(8);
        // The end date shown is itself still a valid day, because statusOf() counts a promotion as
        // expired only a full day after it.
        chips->addWidget(promoChip(promoShortDate(p.startDate) + QStringLiteral(" - ") + promoShortDate(p.endDate),
                                   AppIcon::Calendar, QColor(0xFF4B5563), "promotionDates", this));
        // The code is optional: both a missing and an empty one leave the chip out, and the test
        // for a missing one must come first.
        if (p.code && !p.code->isEmpty())
            chips->addWidget(promoChip(*p.code, AppIcon::Tag, QColor(0xFF2563EB), "promotionCode", this));
        chips->addStretch(1);
        column->addLayout(chips);

        // An unused promotion has no usage row at all. With 30 uses and a limit of 200 the row
        // reads "30 / 200"; a limit below 1 counts as no limit and leaves just "30".
        if (p.usageCount > 0) {
            auto* usageRow = new QHBoxLayout();
            auto* label = new QLabel(promoListText("promoListUsage"), this);
            label->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
            usageRow->addWidget(label, 1);
            QString count = QString::number(p.usageCount);
            if (p.usageLimit >= 1)
                count += QStringLiteral(" / ") + QString::number(p.usageLimit);
            auto* value = new QLabel(count, this);
            value->setObjectName(QStringLiteral("promotionUsage"));
            value->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 12px;"));
            usageRow->addWidget(value);
            column->addLayout(usageRow);
            auto* bar = new QProgressBar(this);
            bar->setObjectName(QStringLiteral("promotionUsageBar"));
            bar->setTextVisible(false);
            bar->setMaximumHeight(6);
            bar->setRange(0, 1000);
            // The bar runs in thousandths: 30 uses of 200 give 30 * 1000 / 200 = 150, and 250 of
            // 200 give 1250, which is cut to 1000. The cut comes before the narrowing to int.
            // Testing the limit first avoids a division by zero, and a promotion without a limit
            // keeps an empty bar.
            bar->setValue(p.usageLimit >= 1 ? int(std::min<qint64>(1000, p.usageCount * 1000 / p.usageLimit)) : 0);
            bar->setAccessibleName(promoListText("promoListUsage"));
            bar->setStyleSheet(QStringLiteral("QProgressBar { background: #F3F4F6; border: none; border-radius: 3px; }"
                                              "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                                   .arg(highlighted ? primary.name() : QStringLiteral("#9CA3AF")));
            column->addWidget(bar);
        }
    }

protected:
    // Opens on release, and only if the pointer is still over the card, so a press can be called
    // off by dragging away before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onOpen();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    // Return and the keypad's Enter are separate keys in Qt, so both are tested. Other keys go to
    // the base class, which lets them travel on to the parent.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onOpen();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Called without a check for empty, so the creator must pass something callable; rebuild()
    // passes a lambda that opens the editor.
    std::function<void()> m_onOpen;
};

// Shared by the error and empty pages. The label belongs to `parent`, and it is returned so that a
// caller can keep it and change its text later.
QLabel* promoCentredLabel(const QString& text, const QString& style, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

PromotionListScreen::PromotionListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("PromotionListScreen"));
    setWindowTitle(promoListText("promoListTitle"));
    setAccessibleName(promoListText("promoListTitle"));

    auto* add = makeHeaderIconButton(AppIcon::Plus, promoListText("promoListAdd"), this);
    add->setObjectName(QStringLiteral("addPromotionButton"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without anyone holding it. An empty optional asks for a new promotion.
    connect(add, &QToolButton::clicked, this, [this] { openEditor(std::nullopt); });
    PageHeader::of(this)->addAction(add);
    auto* reload = makeHeaderIconButton(AppIcon::Refresh, promoListText("promoListRefresh"), this);
    reload->setObjectName(QStringLiteral("refreshPromotionsButton"));
    connect(reload, &QToolButton::clicked, this, &PromotionListScreen::refresh);
    PageHeader::of(this)->addAction(reload);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &PromotionListScreen::refresh);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of the addWidget calls below fixes the page numbers: 0 loading, 1 error, 2 empty,
    // 3 list. rebuild() switches by these numbers, so a page added in between would shift them.
    m_body = new QStackedWidget(this);
    column->addWidget(m_body);

    // Loading.
    auto* loading = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setObjectName(QStringLiteral("promotionsLoading"));
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    spinner->setAccessibleName(promoListText("promoListTitle"));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(loading);

    // Error.
    auto* error = new QWidget(m_body);
    error->setObjectName(QStringLiteral("promotionsErrorView"));
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    auto* errorIcon = new QLabel(error);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor(AppColors::error), 56));
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorColumn->addWidget(promoCentredLabel(promoListText("promoListError"), QStringLiteral("font-weight: 700; font-size: 16px;"),
                                             "promotionsErrorTitle", error));
    // Empty for now; rebuild() fills in the provider's error text each time the load fails.
    m_errorDetail = promoCentredLabel(QString(), QStringLiteral("color: #6B7280;"), "promotionsErrorDetail", error);
    errorColumn->addWidget(m_errorDetail);
    auto* retry = new QPushButton(appIcon(AppIcon::Refresh, QColor(AppColors::primary), 18), promoListText("promoListRetry"), error);
    retry->setObjectName(QStringLiteral("promotionsRetry"));
    connect(retry, &QPushButton::clicked, this, &PromotionListScreen::refresh);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_body->addWidget(error);

    // Empty.
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("promotionsEmptyView"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* tag = new QLabel(empty);
    tag->setPixmap(appIconBadge(AppIcon::Tag, QColor(0xFF3B82F6), 96));
    emptyColumn->addWidget(tag, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(promoCentredLabel(promoListText("promoListEmptyTitle"),
                                             QStringLiteral("font-weight: 700; font-size: 18px;"), "promotionsEmptyTitle", empty));
    emptyColumn->addWidget(promoCentredLabel(promoListText("promoListEmptyLine"), QStringLiteral("color: #6B7280;"),
                                             "promotionsEmptyLine", empty));
    auto* addFirst = new QPushButton(appIcon(AppIcon::Plus, QColor(Qt::white), 18), promoListText("promoListAdd"), empty);
    addFirst->setObjectName(QStringLiteral("addFirstPromotionButton"));
    addFirst->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; padding: 10px 18px;"
                                           " font-weight: 700; }")
                                .arg(QColor(AppColors::primary).name()));
    connect(addFirst, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    emptyColumn->addWidget(addFirst, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    // List.
    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("promotionsList"));
    // The host follows the width of the view. With the sideways scroll bar off, cards have to fit
    // that width, which is why long names and codes are cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsHost = new QWidget(scroll);
    // The layout is installed before setWidget() below, as QScrollArea requires for its content to
    // be laid out and shown.
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(20, 20, 20, 20);
    m_cards->setSpacing(16);
    scroll->setWidget(m_cardsHost);
    m_body->addWidget(scroll);

    // Comes last because rebuild() uses the stack, the error label and the card layout made above.
    // The direct call after it shows the present state without waiting for the first change.
    m_container.listen(promotionsProvider, this, [this] { rebuild(); });
    rebuild();
}

// openEditor() may still be waiting with its own copy of this flag; setting it to false makes the
// coroutine stop when it wakes instead of using a destroyed screen.
PromotionListScreen::~PromotionListScreen()
{
    *m_alive = false;
}

// The order of the tests matters: a promotion that is switched off reads as inactive whatever its
// dates say. With an end date of 31 January 00:00, Expired begins on 1 February 00:00.
PromotionListScreen::Status PromotionListScreen::statusOf(const Promotion& p, const QDateTime& now)
{
    if (!p.isActive)
        return Status::Inactive;
    if (p.isValidAt(now))
        return Status::Active;
    // Past the end date's last moment: expired; otherwise the start still lies ahead.
    if (now >= p.endDate.addSecs(86400))
        return Status::Expired;
    return Status::NotYetValid;
}

QString PromotionListScreen::statusText(Status status)
{
    switch (status) {
    case Status::Active: return promoListText("promoListActive");
    case Status::Expired: return promoListText("promoListExpired");
    // A promotion whose start lies ahead reads "Invalid" on its card, not "not yet valid".
    case Status::NotYetValid: return promoListText("promoListInvalid");
    case Status::Inactive: break;
    }
    return promoListText("promoListInactive");
}

void PromotionListScreen::refresh()
{
    // Must come before rebuild(), which reads the provider; the other way round the old result
    // would be shown again.
    m_container.invalidate(promotionsProvider);
    // Read at once so that the reload starts even while nothing else watches the list.
    rebuild();
}

// The promotion is taken by value so that it lives in the coroutine itself and does not depend on
// the card that asked. Outside a Navigator nothing opens.
QCoro::Task<> PromotionListScreen::openEditor(std::optional<Promotion> promotion)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Both flags are copied to locals before the wait. Afterwards m_alive and m_container can be
    // reached only through `this`, which may be gone by then.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto* editor = new AddEditPromotionScreen(m_container, std::move(promotion));
    QCoro::Task<QVariant> pushed = navigator->push(editor);
    const QVariant saved = co_await std::move(pushed);
    if (!*alive || !*containerAlive)
        co_return;
    // An invalid QVariant means the editor closed without a result, so the list is left as it is.
    if (saved.isValid())
        refresh();
}

// Picks the page from the provider's state and records it in m_view. The cards are replaced only
// when there is a non-empty list; in the other states the old ones stay in the hidden page until
// the next list arrives.
void PromotionListScreen::rebuild()
{
    const AsyncValue<QList<Promotion>>& value = m_container.read(promotionsProvider);
    if (value.isLoading()) {
        m_view = View::Loading;
        m_body->setCurrentIndex(0);
        return;
    }
    if (value.hasError()) {
        m_view = View::Error;
        m_errorDetail->setText(value.error());
        m_body->setCurrentIndex(1);
        return;
    }
    const QList<Promotion>& list = value.value();
    if (list.isEmpty()) {
        m_view = View::Empty;
        m_body->setCurrentIndex(2);
        return;
    }
    // A layout owns its items but not the widgets in them, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing. Without this loop new cards would be
    // added after the old ones.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Read once, so that all cards are judged at the same moment even if midnight passes while
    // they are built.
    const QDateTime now = appClock().now();
    // Each lambda keeps its own copy of the promotion, since `list` refers to data held by the
    // provider, which a reload may replace.
    for (const Promotion& p : list)
        m_cards->addWidget(new PromoListCard(p, now, [this, p] { openEditor(p); }, m_cardsHost));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    m_cards->addStretch(1);
    m_view = View::List;
    m_body->setCurrentIndex(3);
}
