/*
 * Shows past transactions as cards that can be searched, narrowed to a date range, paged through,
 * opened and exported as CSV. TransactionListModel holds the rows, the delegate paints them, and
 * the screen's coroutines fill the model from the order repository. Loads record their outcome in
 * shared flags, from which refreshView() picks the visible page and the state of the load-more
 * button. _fetchOrders() raises a generation counter, so a reply that a newer fetch has overtaken
 * is dropped. After each await the code must first check that the screen still exists before it
 * touches a member.
 */
#include "features/order/presentation/order_history_screen.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/platform/app_paths.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "core/workbook/csv_writer.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_details_screen.h"
#include "features/order/presentation/order_texts.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is key, English, Indonesian. Texts such as "Error: " and " items" carry their own
// space, because the callers join them to a value without adding one.
const L10nTable historyTexts({
    {"history_title", "Order History", "Riwayat Pesanan"},
    {"history_subtitle", "Transaction History", "Riwayat Transaksi"},
    {"history_search_hint", "Search Transaction ID", "Cari ID Transaksi"},
    {"history_clear_search", "Clear search", "Hapus pencarian"},
    {"history_export", "Export CSV", "Ekspor CSV"},
    {"history_nothing_to_export", "No transactions to export", "Tidak ada transaksi untuk diekspor"},
    {"history_filter_date", "Filter by Date", "Filter berdasarkan Tanggal"},
    {"history_refresh", "Refresh", "Muat ulang"},
    {"history_error", "Error: ", "Kesalahan: "},
    {"history_retry", "Retry", "Coba Lagi"},
    {"history_empty", "No transactions found", "Tidak ada transaksi ditemukan"},
    {"history_load_more", "Load more", "Muat lebih banyak"},
    {"history_load_more_failed", "Loading failed. Try again", "Gagal memuat. Coba lagi"},
    {"history_items_suffix", " items", " item"},
    {"history_exported_to", "Exported to: ", "Diekspor ke: "},
    {"history_export_failed", "Export failed: ", "Ekspor gagal: "},
    {"history_range_title", "Date range", "Rentang tanggal"},
    {"history_range_from", "From", "Dari"},
    {"history_range_to", "To", "Sampai"},
    {"history_cancel", "Cancel", "Batal"},
    {"history_col_id", "Transaction ID", "ID Transaksi"},
    {"history_col_date", "Date", "Tanggal"},
    {"history_col_type", "Type", "Tipe"},
    {"history_col_status", "Status", "Status"},
    {"history_col_items", "Items", "Item"},
    {"history_col_total", "Total Amount", "Total Harga"},
    {"history_col_payment", "Payment Info", "Informasi Pembayaran"},
    {"history_col_subtotal", "Subtotal", "Subtotal"},
    {"history_col_taxes", "Taxes & Fees", "Pajak & Biaya"},
});

QString ht(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Counts order lines, not quantities: a single line of 3 coffees adds 1.
int itemCount(const TransactionModel& t)
{
    int n = 0;
    for (const OrderModel& o : t.subOrders())
        n += int(o.items().size());
    return n;
}

// Any status other than paid and void, unknown ones included, falls through to amber. statusIcon()
// branches the same way, so a status given its own colour here needs its icon there.
QColor statusColor(const QString& status)
{
    // QColor built from a plain number ignores the alpha byte, so the six-digit literals come out
    // opaque. fromRgba() does read it, so the AppColors constants must contain their alpha.
    if (status == QLatin1String("paid"))
        return QColor(0x16A34A);
    if (status == QLatin1String("void"))
        return QColor::fromRgba(AppColors::error);
    return QColor(0xF59E0B);
}

AppIcon statusIcon(const QString& status)
{
    if (status == QLatin1String("paid"))
        return AppIcon::CheckCircle;
    if (status == QLatin1String("void"))
        return AppIcon::Close;
    return AppIcon::Clock;
}

// Online keeps one icon for both kinds of store. Any type that is neither online nor dine_in ends
// in the last line, so an unknown type still gets an icon.
AppIcon typeIcon(const QString& orderType, bool laundry)
{
    if (orderType == QLatin1String("online"))
        return AppIcon::Monitor;
    if (orderType == QLatin1String("dine_in"))
        return laundry ? AppIcon::Laundry : AppIcon::Kitchen;
    return laundry ? AppIcon::Store : AppIcon::Mall;
}

// One transaction card: type icon, short id and time, status badge; below a divider the line
// count and the total (struck through for a voided sale).
class TransactionCardDelegate : public QStyledItemDelegate {
public:
    // The view is also the delegate's parent, so it outlives the delegate and the bare pointer in
    // m_view stays valid.
    explicit TransactionCardDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

    // As wide as the list: the view lays its rows out again when it is resized.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height belongs with the offsets in paint(): content starts 18.5 below the row's top,
        // and the last line ends at 18.5 + 50 + 6 + 26 = 100.5, inside the card's lower edge at
        // 105.5. Change both together. Under 320 pixels the card stops narrowing and its right
        // side is cut.
        return QSize(std::max(320, m_view->viewport()->width()), 112);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast holds only while the view shows a TransactionListModel directly. With a proxy
        // model in between, index.model() would be another class and the cast undefined behaviour.
        const auto* model = static_cast<const TransactionListModel*>(index.model());
        const TransactionModel& t = model->at(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half pixels put the 1-pixel outline on pixel centres; on whole coordinates
        // antialiasing would smear it over two pixels.
        const QRectF card = QRectF(option.rect).adjusted(12.5, 6.5, -12.5, -6.5);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p->fillPath(path, QColor::fromRgba(AppColors::surface));
        const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        p->setPen(QPen(focused ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(AppColors::border), focused ? 2 : 1));
        p->drawPath(path);

        const QRectF inner = card.adjusted(16, 12, -16, -12);
        const QColor type = QColor::fromRgba(AppColors::primary);
        const QPixmap badge = appIconBadge(typeIcon(t.orderType(), model->isLaundry()), type, 40);
        p->drawPixmap(QPointF(inner.left(), inner.top()), badge);

        QFont idFont = order_texts::grown(option.font, 1);
        idFont.setFamily(QStringLiteral("monospace"));
        idFont.setStyleHint(QFont::Monospace);
        idFont.setBold(true);
        p->setFont(idFont);
        p->setPen(QColor::fromRgba(AppColors::textPrimary));
        // The icon takes 40 pixels and the gap 12, so the text starts at 52. Another 120 are kept
        // free on the right for the status badge.
        const QRectF textArea(inner.left() + 52, inner.top(), inner.width() - 52 - 120, 22);
        p->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, order_texts::shortTransactionId(t.transactionId()));
        QFont small = option.font;
        p->setFont(small);
        p->setPen(QColor::fromRgba(AppColors::textSecondary));
        p->drawText(textArea.translated(0, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    AppLocalizations::dateFormatterLocale().toString(t.createdAt().toLocalTime(), QStringLiteral("dd MMM, HH:mm")));

        // Status badge at the top right.
        const QColor sc = statusColor(t.status());
        QFont badgeFont = order_texts::grown(option.font, -1);
        badgeFont.setBold(true);
        p->setFont(badgeFont);
        const QString statusText = t.status().toUpper();
        const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(statusText);
        // The badge is as wide as its text needs. Of the 34 extra pixels, 24 lie before the text
        // for the 16-pixel icon and its margins, and 10 after it.
        const QRectF badgeRect(inner.right() - textWidth - 34, inner.top(), textWidth + 34, 24);
        QColor tint = sc;
        tint.setAlphaF(0.12);
        QPainterPath pill;
        pill.addRoundedRect(badgeRect, 12, 12);
        p->fillPath(pill, tint);
        p->drawPixmap(QPointF(badgeRect.left() + 6, badgeRect.top() + 4), appIconPixmap(statusIcon(t.status()), sc, 16));
        p->setPen(sc);
        p->drawText(badgeRect.adjusted(24, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, statusText);

        // Divider, then the line count and the total.
        const qreal dividerY = inner.top() + 50;
        p->setPen(QPen(QColor::fromRgba(AppColors::border), 1));
        p->drawLine(QPointF(inner.left(), dividerY), QPointF(inner.right(), dividerY));
        // The line count and the total share this rectangle, one drawn from the left and the other
        // from the right, so neither needs to know the other's width.
        const QRectF bottom(inner.left(), dividerY + 6, inner.width(), 26);
        p->drawPixmap(QPointF(bottom.left(), bottom.top() + 5), appIconPixmap(AppIcon::EventNote, QColor::fromRgba(AppColors::textSecondary), 16));
        p->setFont(option.font);
        p->setPen(QColor::fromRgba(AppColors::textSecondary));
        p->drawText(bottom.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(itemCount(t)) + ht("history_items_suffix"));
        QFont totalFont = order_texts::grown(option.font, 1);
        totalFont.setBold(true);
        const bool voided = t.status() == QLatin1String("void");
        totalFont.setStrikeOut(voided);
        p->setFont(totalFont);
        p->setPen(voided ? QColor::fromRgba(AppColors::hint) : QColor(0x16A34A));
        p->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, CurrencyFormatter::format(t.totalAmount()));
        p->restore();
    }

private:
    QListView* m_view;
};

// A number as a plain decimal: whole amounts keep one digit after the point (150000.0).
QString csvNumber(double v) { return order_texts::decimalText(v); }

} // namespace

// ---- Model

int TransactionListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent means the view asks for the children of a row, and rows
    // have none.
    return parent.isValid() ? 0 : int(m_list.size());
}

// The delegate takes the whole transaction through at(), so these roles do not shape the card.
// They serve the tooltip, screen readers and the view's search by typed letters.
QVariant TransactionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const TransactionModel& t = m_list.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return order_texts::shortTransactionId(t.transactionId());
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // A refused upload is told only here, in the tooltip and the accessible text; the painted
        // card does not show it.
        return order_texts::shortTransactionId(t.transactionId()) + QStringLiteral(", ") + t.status().toUpper()
               + QStringLiteral(", ") + CurrencyFormatter::format(t.totalAmount())
               + (t.uploadRefusal() ? QStringLiteral(", ") + *t.uploadRefusal() : QString());
    default: return {};
    }
}

// A reset makes the view forget its current row and selection, which suits a new result. append()
// inserts rows instead, so that loading more does not disturb the reader's place.
void TransactionListModel::setTransactions(QList<TransactionModel> list)
{
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
}

void TransactionListModel::append(const QList<TransactionModel>& list)
{
    // An empty page would announce a range that ends before it starts, which the model protocol
    // forbids.
    if (list.isEmpty())
        return;
    // The last row is inclusive: with 20 rows present and 5 added, the range is 20 to 24.
    beginInsertRows({}, int(m_list.size()), int(m_list.size() + list.size() - 1));
    m_list.append(list);
    endInsertRows();
}

// ---- Screen

OrderHistoryScreen::OrderHistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("OrderHistoryScreen"));
    setWindowTitle(ht("history_title"));
    m_model = new TransactionListModel(this);
    // The flag sits on the model because that is what the delegate can reach while painting.
    // _fetchOrders() sets it again, as the signed-in user may have changed.
    m_model->setLaundry(isLaundry());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(ht("history_title"), this);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont tf = order_texts::grown(title->font(), 4);
    tf.setBold(true);
    title->setFont(tf);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("historySubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    auto iconButton = [this](AppIcon icon, const QString& name, const QString& tip, const QString& accessible) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(appIcon(icon, QColor::fromRgba(AppColors::textPrimary)));
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setAccessibleName(accessible);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    QToolButton* exportButton = iconButton(AppIcon::Upload, QStringLiteral("exportButton"), ht("history_nothing_to_export"), ht("history_export"));
    QToolButton* dateButton = iconButton(AppIcon::Calendar, QStringLiteral("dateRangeButton"), ht("history_filter_date"), ht("history_filter_date"));
    QToolButton* refreshButton = iconButton(AppIcon::Refresh, QStringLiteral("refreshButton"), QString(), ht("history_refresh"));
    titleRow->addWidget(exportButton);
    titleRow->addWidget(dateButton);
    titleRow->addWidget(refreshButton);
    column->addLayout(titleRow);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("historySearch"));
    m_searchField->setPlaceholderText(ht("history_search_hint"));
    m_searchField->setAccessibleName(ht("history_search_hint"));
    m_searchField->addAction(appIcon(AppIcon::Search, QColor::fromRgba(AppColors::hint)), QLineEdit::LeadingPosition);
    QAction* clear = m_searchField->addAction(appIcon(AppIcon::Close, QColor::fromRgba(AppColors::textSecondary)),
                                              QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearchAction"));
    clear->setToolTip(ht("history_clear_search"));
    clear->setVisible(false);
    column->addWidget(m_searchField);
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableOrders"), this);
    column->addWidget(m_unreadableLabel);

    // refreshView() selects the pages by number, so a page added in the middle shifts the ones
    // behind it.
    m_stack = new QStackedWidget(this);
    // 0: first load
    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(ht("history_title"));
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_stack->addWidget(loading);
    // 1: error
    auto* errorView = new QWidget(m_stack);
    auto* errorLayout = new QVBoxLayout(errorView);
    m_errorLabel = new QLabel(errorView);
    m_errorLabel->setObjectName(QStringLiteral("historyError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    auto* retry = new QPushButton(ht("history_retry"), errorView);
    retry->setObjectName(QStringLiteral("retryButton"));
    errorLayout->addStretch();
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    m_stack->addWidget(errorView);
    // 2: empty
    auto* empty = new QLabel(ht("history_empty"), m_stack);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    // 3: the cards, then load-more
    auto* listPage = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TransactionCardDelegate(m_list));
    // The view may measure one card and reuse the size for the rest, which holds because
    // sizeHint() does not depend on the row. Cards of differing height would need this switched
    // off.
    m_list->setUniformItemSizes(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(ht("history_subtitle"));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listLayout->addWidget(m_list, 1);
    m_loadMoreButton = new QPushButton(ht("history_load_more"), listPage);
    m_loadMoreButton->setObjectName(QStringLiteral("loadMoreButton"));
    AppTheme::markSecondaryButton(m_loadMoreButton);
    listLayout->addWidget(m_loadMoreButton, 0, Qt::AlignCenter);
    m_stack->addWidget(listPage);
    column->addWidget(m_stack, 1);

    connect(exportButton, &QToolButton::clicked, this, [this] { _exportToCsv(); });
    connect(dateButton, &QToolButton::clicked, this, [this] { _pickDateRange(); });
    // Without the flag the present cards stay on screen until the reply arrives. Retry and the
    // first load pass true, which empties the list and brings up the spinner.
    connect(refreshButton, &QToolButton::clicked, this, [this] { _fetchOrders(); });
    connect(retry, &QPushButton::clicked, this, [this] { _fetchOrders(true); });
    connect(m_loadMoreButton, &QPushButton::clicked, this, [this] { _loadMore(); });
    // Typing only records the text; the query goes out on Return or on clearing, so there is no
    // request per keystroke.
    connect(m_searchField, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        m_search = text;
        clear->setVisible(!text.isEmpty());
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { _fetchOrders(); });
    connect(clear, &QAction::triggered, this, [this] {
        m_searchField->clear();
        m_search.clear();
        _fetchOrders();
    });
    // Where the platform activates items on a single click, one click raises both signals. The
    // second call then ends at the m_detailsOpen check, so only one details page opens.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { openDetails(index.row()); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openDetails(index.row()); });

    refreshSubtitle();
    refreshView();
    // A QCoro task starts running at once and need not be awaited, so the old state is cleared and
    // the view refreshed before the constructor returns.
    _fetchOrders(true);
}

OrderHistoryScreen::~OrderHistoryScreen() = default;

// Asked of the provider at each call instead of being stored, so it follows a change of user.
// Without a user or store the answer is false.
bool OrderHistoryScreen::isLaundry() const
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    return user && user->store() && user->store()->systemType() == QLatin1String("laundry");
}

void OrderHistoryScreen::refreshSubtitle()
{
    // The range is shown only when both ends are set, as day and month without the year, for
    // example "3 Mar - 9 Mar" in English.
    if (m_start && m_end) {
        const QLocale locale(AppLocalizations::current().localeName());
        m_subtitle->setText(locale.toString(m_start->date(), QStringLiteral("d MMM")) + QStringLiteral(" - ")
                            + locale.toString(m_end->date(), QStringLiteral("d MMM")));
    } else {
        m_subtitle->setText(ht("history_subtitle"));
    }
}

// The order of the tests decides what is seen. The spinner needs an empty list, so a reload over
// existing cards leaves them in view. An error comes next and hides even cards that are still in
// the model. Only then do the empty and the list page get their turn.
void OrderHistoryScreen::refreshView()
{
    const bool empty = m_model->rowCount() == 0;
    if (m_loading && empty)
        m_stack->setCurrentIndex(0);
    else if (!m_error.isEmpty()) {
        m_errorLabel->setText(ht("history_error") + m_error);
        m_stack->setCurrentIndex(1);
    } else if (empty)
        m_stack->setCurrentIndex(2);
    else
        m_stack->setCurrentIndex(3);
    // On the error page the note about unreadable orders is blanked, as it would describe an
    // earlier reply.
    showUnreadable(m_unreadableLabel, QStringLiteral("transaksi"), m_error.isEmpty() ? m_unreadable : QStringList());
    // A failed load keeps the button by itself, so the same page can be tried again.
    m_loadMoreButton->setVisible(m_canLoadMore || m_loadMoreFailed);
    m_loadMoreButton->setEnabled(!m_loadingMore);
    m_loadMoreButton->setText(ht(m_loadMoreFailed ? "history_load_more_failed" : "history_load_more"));
}

// Loads page 1 for the current search and date range and replaces the list with it. With isRefresh
// the old rows and the old error go first; without it they stay until the reply is in.
QCoro::Task<> OrderHistoryScreen::_fetchOrders(bool isRefresh)
{
    QPointer<OrderHistoryScreen> self(this);
    // Raising the counter makes all replies still under way stale, those of _loadMore() included.
    // That is why m_loadingMore is reset next: the overtaken call returns before its own reset,
    // and the button would stay disabled.
    const int generation = ++m_generation;
    m_loadingMore = false;
    if (isRefresh) {
        m_loading = true;
        m_error.clear();
        m_page = 1;
        m_model->setTransactions({});
        refreshView();
    }
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    m_loading = true;
    m_model->setLaundry(isLaundry());
    // The shared pointer lives in the coroutine's frame, so the repository stays alive through the
    // await even if the provider lets go of it meanwhile.
    std::shared_ptr<OrderRepository> repository = m_container.read(orderRepositoryProvider);
    GetOrdersOptions options;
    options.page = 1;
    options.search = m_search;
    QCoro::Task<Result<RecordList<TransactionModel>>> loading = repository->getOrders(*token, m_start, m_end, options);
    Result<RecordList<TransactionModel>> result = co_await std::move(loading);
    // self must be tested first: the screen may have been destroyed during the await, and the
    // other two tests need a living object.
    if (!self || !isPageStillShown(this) || generation != m_generation)
        co_return;
    m_loading = false;
    if (!result) {
        // The rows are left in the model but covered by the error page until a later fetch clears
        // the error.
        m_error = result.error();
    } else {
        m_unreadable = result->unreadable;
        m_model->setTransactions(std::move(*result));
        m_error.clear();
        m_page = 1;
        // Set without regard to the length of page 1; the first short page that _loadMore()
        // receives turns it off.
        m_canLoadMore = true;
        m_loadMoreFailed = false;
    }
    refreshView();
}

// Appends the page after m_page. m_page moves on only after success, so a failed attempt asks for
// the same page the next time.
QCoro::Task<> OrderHistoryScreen::_loadMore()
{
    // A second click during the wait would request the same page and append its orders twice.
    if (m_loadingMore)
        co_return;
    QPointer<OrderHistoryScreen> self(this);
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        m_loadMoreFailed = true;
        refreshView();
        co_return;
    }
    // Takes the current generation without raising it: a later fetch can overtake this load, but
    // this load never makes a fetch stale.
    const int generation = m_generation;
    m_loadingMore = true;
    refreshView();
    std::shared_ptr<OrderRepository> repository = m_container.read(orderRepositoryProvider);
    GetOrdersOptions options;
    options.page = m_page + 1;
    options.search = m_search;
    QCoro::Task<Result<RecordList<TransactionModel>>> loading = repository->getOrders(*token, m_start, m_end, options);
    Result<RecordList<TransactionModel>> result = co_await std::move(loading);
    // A stale reply leaves m_loadingMore alone. The fetch that overtook it has already reset the
    // flag, and a newer load may have set it again since.
    if (!self || !isPageStillShown(this) || generation != m_generation)
        co_return;
    m_loadingMore = false;
    if (!result) {
        m_loadMoreFailed = true;
    } else {
        // An order left out unread still counts towards a full page.
        const qsizetype count = result->size() + result->unreadable.size();
        m_unreadable.append(result->unreadable);
        m_model->append(*result);
        m_page = options.page;
        m_loadMoreFailed = false;
        // A page with 2 unreadable orders and kPageSize - 2 readable ones is still full, so the
        // button stays. When the orders fill the last page exactly, one more load brings back an
        // empty page and hides it.
        m_canLoadMore = count >= OrderRepository::kPageSize;
    }
    refreshView();
}

// Makes an inclusive span in local time from two days in either order: 9 March and 3 March become
// 3 March 00:00:00.000 to 9 March 23:59:59.999. The same day given twice covers that whole day.
std::pair<QDateTime, QDateTime> OrderHistoryScreen::rangeOfDays(QDate first, QDate last)
{
    if (last < first)
        std::swap(first, last);
    return {QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59, 999))};
}

// Both ends are set in one go, as the subtitle shows a range only when it has the two of them. The
// old cards stay in view until the filtered list arrives.
void OrderHistoryScreen::setDateRange(QDate first, QDate last)
{
    const auto [start, end] = rangeOfDays(first, last);
    m_start = start;
    m_end = end;
    refreshSubtitle();
    _fetchOrders();
}

// Asks for two days in a dialog and passes them to setDateRange(). The two fields do not limit
// each other, since a reversed pair is put in order there. Cancelling leaves the current range as
// it was.
QCoro::Task<> OrderHistoryScreen::_pickDateRange()
{
    QPointer<OrderHistoryScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dateRangeDialog"));
    dialog->setWindowTitle(ht("history_range_title"));
    auto* form = new QFormLayout(dialog);
    const QDate earliest(2020, 1, 1);
    // The limit lies 24 hours ahead: at noon on 5 March the fields accept dates up to 6 March.
    const QDate latest = appClock().now().addSecs(86400).date();
    const QDate today = appClock().now().date();
    auto makeEdit = [&](const QString& name, QDate value) {
        auto* edit = new QDateEdit(dialog);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        edit->setDateRange(earliest, latest);
        edit->setDate(value);
        return edit;
    };
    QDateEdit* from = makeEdit(QStringLiteral("rangeFrom"), m_start ? m_start->date() : today);
    QDateEdit* to = makeEdit(QStringLiteral("rangeTo"), m_end ? m_end->date() : today);
    form->addRow(ht("history_range_from"), from);
    form->addRow(ht("history_range_to"), to);
    auto* buttons = new QDialogButtonBox(dialog);
    AppTheme::markSecondaryButton(buttons->addButton(ht("history_cancel"), QDialogButtonBox::RejectRole));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The captured pointers belong to the dialog, so this may run only while the dialog exists.
    const auto read = [from, to](QDialog&) { return std::make_pair(from->date(), to->date()); };
    QCoro::Task<std::optional<std::pair<QDate, QDate>>> asking = showDialog(dialog, read);
    const std::optional<std::pair<QDate, QDate>> picked = co_await std::move(asking);
    // The screen can disappear while the dialog is open, so self is tested before setDateRange()
    // is called on it.
    if (!self || !picked)
        co_return;
    setDateRange(picked->first, picked->second);
}

// One heading row, then one row per transaction in list order; the cells further down must follow
// the order of the headings. Store type and language come in as arguments, so the result does not
// depend on a screen.
QList<QStringList> OrderHistoryScreen::csvRows(const QList<TransactionModel>& list, bool laundry,
                                               const AppLocalizations& l10n)
{
    QList<QStringList> rows;
    rows.reserve(list.size() + 1);
    rows.append({l10n.text("history_col_id"), l10n.text("history_col_date"), l10n.text("history_col_type"),
                 l10n.text("history_col_status"), l10n.text("history_col_items"), l10n.text("history_col_total"),
                 l10n.text("history_col_payment"), l10n.text("history_col_subtotal"), l10n.text("history_col_taxes")});
    // Text that came from outside (ids, names, statuses) cannot start a formula in a spreadsheet.
    const auto text = [](const QString& s) { return CsvWriter::neutralizeFormula(s); };
    for (const TransactionModel& t : list) {
        QStringList items;
        double subtotal = 0;
        double taxes = 0;
        for (const OrderModel& o : t.subOrders()) {
            subtotal += o.subtotal();
            // Subtotal and taxes are added up over the sub-orders, whereas the total column takes
            // the transaction's own figure. Nothing here forces the two sums to match it.
            taxes += o.taxPpn() + o.taxPb1() + o.serviceFee();
            for (const OrderItemModel& line : o.items())
                items.append(csvNumber(line.quantity()) + QStringLiteral("x ")
                             + (line.product() ? line.product()->name() : QStringLiteral("Unknown")));
        }
        QStringList payments;
        for (const order::OrderPayment& p : t.payments())
            payments.append((p.paymentMethod() ? p.paymentMethod()->name() : QStringLiteral("Other")) + QStringLiteral(": ")
                            + csvNumber(p.amount()));
        // The joined texts are neutralised after joining, because what counts is how the finished
        // cell begins. Amounts and the date are formatted here and go in as they are, so a
        // negative amount remains a number.
        rows.append({text(t.transactionId()),
                     t.createdAt().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     order_texts::orderTypeLabel(t.orderType(), laundry, l10n),
                     text(t.status()),
                     text(items.join(QStringLiteral("; "))),
                     csvNumber(t.totalAmount()),
                     text(payments.join(QStringLiteral("; "))),
                     csvNumber(subtotal),
                     csvNumber(taxes)});
    }
    return rows;
}

// Writes the rows loaded so far, not the whole history: with only page 1 on screen, only page 1 is
// exported. Nothing is awaited in here, so the method runs through in one go and needs no check
// that the screen still exists.
QCoro::Task<> OrderHistoryScreen::_exportToCsv()
{
    // May be null. The file is written all the same, and only the notices are dropped.
    auto* messenger = ScaffoldMessenger::of(this);
    if (m_model->rowCount() == 0) {
        if (messenger)
            messenger->showSnackBar(ht("history_nothing_to_export"));
        co_return;
    }
    const QByteArray bytes = CsvWriter::encode(csvRows(m_model->transactions(), isLaundry(), AppLocalizations::current()));
    const QString folder = documentsDirectory() + QStringLiteral("/exports");
    const QString stem = folder + QStringLiteral("/transactions_")
                         + appClock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // A second export within the same second must not replace the first.
    QString path = stem + QStringLiteral(".csv");
    // The unnumbered file counts as the first, so the next names end in _2.csv and _3.csv.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("_%1.csv").arg(n);
    QString failure;
    // mkpath() also succeeds when the folder is already there, so a failure means it could not be
    // made.
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("cannot create ") + QDir::toNativeSeparators(folder);
    } else {
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
        // leaves no half-finished CSV under the final name. The tests run in order: commit() is
        // reached only when all bytes were taken.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            failure = file.errorString();
    }
    // Changed on success only, and before the messenger is tested, so it names the last file
    // really written even when no notice can be shown.
    if (failure.isEmpty())
        m_lastExportPath = path;
    if (!messenger)
        co_return;
    if (!failure.isEmpty()) {
        messenger->showSnackBar(ht("history_export_failed") + failure, SnackBarKind::Error);
        co_return;
    }
    SnackBarOptions options;
    options.text = ht("history_exported_to") + QDir::toNativeSeparators(path);
    options.actionLabel = QStringLiteral("OK");
    options.durationMs = 24 * 3600 * 1000;  // stays until the user closes it
    // The notice can outlast this screen, so the action captures nothing of the screen and holds
    // the messenger through a QPointer, which turns null once the messenger is gone.
    options.onAction = [messenger = QPointer<ScaffoldMessenger>(messenger)] {
        if (messenger)
            messenger->hideCurrentSnackBar();
    };
    messenger->showSnackBar(options);
}

void OrderHistoryScreen::openDetails(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The transaction is passed by value, so a reload that resets the model while the details are
    // open does not take it away.
    openDetailsAsync(m_model->at(row));
}

// Opens the details page, waits until it is left, then reloads, because the sale may have been
// voided there and its card would show the old status.
QCoro::Task<> OrderHistoryScreen::openDetailsAsync(TransactionModel transaction)
{
    QPointer<OrderHistoryScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || m_detailsOpen)
        co_return;
    m_detailsOpen = true;
    QCoro::Task<QVariant> shown = nav->push(new OrderDetailsScreen(m_container, std::move(transaction)));
    co_await std::move(shown);
    if (!self || !isPageStillShown(this))
        co_return;
    m_detailsOpen = false;
    // Brings the list back to page 1, even if more pages had been loaded before. The old cards
    // remain until the reply is in.
    _fetchOrders();
}
