/*
 * Shows a store owner's Xendit transaction history as a day-grouped list that loads page by page,
 * with a detail sheet for a chosen entry. Raw JSON records are read through the xendit_tx helpers,
 * which supply defaults for absent fields, so the model, the row painter and the sheet agree on
 * direction, fees and dates. _loadTransactions() fetches a page, merges it into m_transactions and
 * updates the busy, error and has-more state; rebuild() then derives the visible page, the rows
 * and the footer from that state. Code that changes the state has to call rebuild() afterwards, or
 * the widgets keep showing the old one.
 */
#include "features/payment/presentation/xendit_transactions_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/utils/iso_dates.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/page_header.h"
#include "features/auth/providers/auth_providers.h"
#include "features/store/data/store_repository.h"

namespace {

// Green for money in and red for money out, shared by the rows, the status badges and the detail
// sheet. QColor ignores the alpha byte of a QRgb, so the pale tints further down pass their own
// alpha.
constexpr QRgb kTxIn = 0xFF16A34A;
constexpr QRgb kTxOut = 0xFFDC2626;

// Fixes the language of month names, so dates read the same whatever locale the system uses.
QLocale txIndonesian()
{
    return QLocale(QLocale::Indonesian, QLocale::Indonesia);
}

// Anything but a JSON number counts as 0: a missing key, null, or a numeric string such as "5000".
// Callers can therefore add and compare amounts without checking that they exist.
double txNumberAt(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : 0.0;
}

// Paints the header and transaction rows.
class txTransactionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool header = index.data(XenditTransactionsModel::HeaderRole).toBool();
        // No width of its own: the list stretches each row to the viewport (a width taken from
        // an earlier, wider layout would leave a sideways scroll bar behind).
        Q_UNUSED(option);
        // The 76 px of a transaction row include the 4 px margin that paint() leaves above and
        // below, giving a 68 px card with 48 px for text. The offsets in paint() are fixed, so
        // changing this height means checking them too.
        return QSize(0, header ? 36 : 76);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared with the other rows of the view, so both ways out of this method
        // have to restore it; otherwise the font, pen and brush would leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont base = option.font;
        if (index.data(XenditTransactionsModel::HeaderRole).toBool()) {
            QFont f = base;
            f.setBold(true);
            f.setPixelSize(13);
            painter->setFont(f);
            painter->setPen(QColor(AppColors::textSecondary));
            // Header text sits on the bottom edge, close to the cards of its day and away from the
            // previous group.
            painter->drawText(option.rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const QJsonObject tx = index.data(XenditTransactionsModel::TransactionRole).toJsonObject();
        const bool incoming = xendit_tx::isIncoming(tx);
        const QRect card = option.rect.adjusted(4, 4, -4, -4);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, Qt::white);
        // Selected and focused rows get the same thicker border, which keeps the current row
        // visible when moving by keyboard.
        const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        painter->setPen(QPen(focused ? QColor(AppColors::primary) : QColor(AppColors::border), focused ? 2 : 1));
        painter->drawPath(path);

        const QColor tone(incoming ? kTxIn : kTxOut);
        const QRect disc(card.left() + 12, card.center().y() - 20, 40, 40);
        painter->setPen(Qt::NoPen);
        // The tone is reused at alpha 36 of 255, about 14 %, as a pale disc behind the
        // full-strength arrow; the badge below is tinted the same way.
        painter->setBrush(QColor(tone.red(), tone.green(), tone.blue(), 36));
        painter->drawEllipse(disc);
        QFont arrow = base;
        arrow.setPixelSize(20);
        arrow.setBold(true);
        painter->setFont(arrow);
        painter->setPen(tone);
        painter->drawText(disc, Qt::AlignCenter, incoming ? QStringLiteral("↓") : QStringLiteral("↑"));

        // The text area starts 12 px after the disc and ends about 12 px before the card's right
        // edge. In a 300 px row the card's right edge is 295 and the disc's is 55, so the text
        // starts at 67 and is 216 px wide. Type, amount, badge and fee share this one rectangle
        // and are kept apart by alignment alone.
        const QRect text(disc.right() + 12, card.top() + 10, card.right() - disc.right() - 24, card.height() - 20);
        QFont title = base;
        title.setBold(true);
        title.setPixelSize(14);
        painter->setFont(title);
        painter->setPen(QColor(AppColors::textPrimary));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, xendit_tx::type(tx).replace(QLatin1Char('_'), QLatin1Char(' ')));
        painter->setPen(incoming ? tone : QColor(AppColors::textPrimary));
        painter->drawText(text, Qt::AlignRight | Qt::AlignTop, xendit_tx::rupiah(xendit_tx::amount(tx)));

        QFont small = base;
        small.setPixelSize(11);
        small.setBold(true);
        painter->setFont(small);
        const QString status = xendit_tx::status(tx);
        const QColor badge = xendit_tx::statusColour(status);
        // The badge grows with its text, plus 7 px on either side. The width has to be measured
        // with the same bold font the status is drawn in, which is why the font turns regular only
        // after the badge is painted.
        const int badgeWidth = QFontMetrics(small).horizontalAdvance(status) + 14;
        const QRect badgeRect(text.left(), text.bottom() - 20, badgeWidth, 20);
        QPainterPath pill;
        pill.addRoundedRect(badgeRect, 6, 6);
        painter->fillPath(pill, QColor(badge.red(), badge.green(), badge.blue(), 36));
        painter->setPen(badge);
        painter->drawText(badgeRect, Qt::AlignCenter, status);
        // Outgoing entries and entries without a fee leave this corner blank. mid(3) drops the
        // first three characters of the formatted amount so that "-Rp " can stand in their place:
        // "Rp 4.440" would become "-Rp 4.440". A currency format with a prefix of another length
        // would break this.
        if (incoming && xendit_tx::feeTotal(tx) > 0) {
            small.setBold(false);
            painter->setFont(small);
            painter->setPen(QColor(AppColors::textSecondary));
            painter->drawText(text, Qt::AlignRight | Qt::AlignBottom,
                              QStringLiteral("Fee: -Rp ") + xendit_tx::rupiah(xendit_tx::feeTotal(tx)).mid(3));
        }
        painter->restore();
    }
};

// Word wrap lets long texts grow downwards instead of widening the page. The style sheet is
// skipped when empty, leaving the label to the application's styling.
QLabel* txLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// A txLabel at the left and its value at the right.
QWidget* tx_buildDetailRow(const QString& name, const QString& value, bool isBold = false, bool isRed = false,
                         const char* objectName = nullptr)
{
    // Created without a parent; the layout the caller adds the row to gives it one, and with it an
    // owner.
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(txLabel(name, QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)), row));
    layout->addStretch(1);
    // The two flags add up, so a value can be both bold and red; with neither, the style stays
    // empty and txLabel() sets none.
    QString style;
    if (isBold)
        style += QStringLiteral("font-weight: 800; font-size: 16px;");
    if (isRed)
        style += QStringLiteral("color: %1;").arg(AppTheme::colorName(kTxOut));
    auto* v = txLabel(value, style, row);
    if (objectName)
        v->setObjectName(QLatin1String(objectName));
    layout->addWidget(v);
    return row;
}

// A small grey txLabel above a selectable value.
QWidget* tx_buildCopyItem(const QString& name, const QString& value, const char* objectName)
{
    auto* item = new QWidget();
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    column->addWidget(txLabel(name, QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)), item));
    auto* v = txLabel(value, QStringLiteral("font-family: monospace;"), item);
    v->setObjectName(QLatin1String(objectName));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The caption is a separate label, so its text is repeated as the accessible name to tell a
    // screen reader which id this value is.
    v->setAccessibleName(name);
    column->addWidget(v);
    return item;
}

} // namespace

// ---- xendit_tx

namespace xendit_tx {

// The match is exact and case-sensitive. Every other type counts as outgoing, including a missing
// one, and this choice also decides whether fees are shown at all.
bool isIncoming(const QJsonObject& tx)
{
    const QString t = tx.value(QStringLiteral("type")).toString();
    return t == QLatin1String("PAYMENT") || t == QLatin1String("INVOICE_PAYMENT");
}

// The fallback is for display; isIncoming() reads the raw field itself and is not affected by it.
QString type(const QJsonObject& tx)
{
    const QJsonValue v = tx.value(QStringLiteral("type"));
    return v.isString() ? v.toString() : QStringLiteral("TRANSACTION");
}

QString status(const QJsonObject& tx)
{
    const QJsonValue v = tx.value(QStringLiteral("status"));
    return v.isString() ? v.toString() : QStringLiteral("UNKNOWN");
}

double amount(const QJsonObject& tx)
{
    return txNumberAt(tx, "amount");
}

// toObject() yields an empty object when "fee" is absent or not an object, so the fee then reads
// as 0 rather than failing. vat() works the same way.
double xenditFee(const QJsonObject& tx)
{
    return txNumberAt(tx.value(QStringLiteral("fee")).toObject(), "xendit_fee");
}

double vat(const QJsonObject& tx)
{
    return txNumberAt(tx.value(QStringLiteral("fee")).toObject(), "value_added_tax");
}

double feeTotal(const QJsonObject& tx)
{
    return xenditFee(tx) + vat(tx);
}

// An absent or unreadable date becomes an invalid QDateTime. Qt orders those before every valid
// one, which puts undated records at the end of a newest-first list.
QDateTime created(const QJsonObject& tx)
{
    return readIsoDateTime(tx.value(QStringLiteral("created"))).value_or(QDateTime());
}

QString rupiah(double value)
{
    return CurrencyFormatter::format(value);
}

QColor statusColour(const QString& s)
{
    // Statuses are compared exactly; an unlisted one, such as the "UNKNOWN" that status() falls
    // back to, gets the neutral grey at the end.
    if (s == QLatin1String("SUCCESS") || s == QLatin1String("COMPLETED") || s == QLatin1String("SETTLED"))
        return QColor(kTxIn);
    if (s == QLatin1String("PENDING"))
        return QColor(0xFFF97316);
    if (s == QLatin1String("FAILED") || s == QLatin1String("EXPIRED"))
        return QColor(kTxOut);
    return QColor(AppColors::textSecondary);
}

void sortNewestFirst(QList<QJsonObject>& list)
{
    // The stable sort keeps records with equal timestamps in the order they were held, so they
    // don't swap places when a further page is merged in.
    std::stable_sort(list.begin(), list.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return created(a) > created(b); });
}

// Records keep their incoming order within a day, so the list should already be sorted newest
// first; just the days are ordered here.
QList<std::pair<QString, QList<QJsonObject>>> groupByDay(const QList<QJsonObject>& list, const QTimeZone& zone)
{
    QList<std::pair<QString, QList<QJsonObject>>> groups;
    for (const QJsonObject& tx : list) {
        // The day depends on the zone: a record created at 18:30 UTC on 1 March falls under 2
        // March at UTC+7. Undated records share an empty key.
        const QString key = created(tx).toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {tx}});
        else
            it->second.append(tx);
    }
    // In the form yyyy-MM-dd, text order equals date order, so comparing the keys as strings puts
    // the newest day first and the empty key last.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return groups;
}

// today has to be taken in the same zone that groupByDay() used for the key, or "Hari Ini" and
// "Kemarin" would land on the wrong group around midnight.
QString headerText(const QString& dayKey, const QDate& today)
{
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    if (day == today)
        return QStringLiteral("Hari Ini");
    if (day == today.addDays(-1))
        return QStringLiteral("Kemarin");
    return txIndonesian().toString(day, QStringLiteral("d MMMM yyyy"));
}

} // namespace xendit_tx

// ---- XenditTransactionsModel

void XenditTransactionsModel::setTransactions(const QList<QJsonObject>& list, const QTimeZone& zone, const QDate& today)
{
    // The rows are replaced wholesale, so the change is announced as a reset; the view drops its
    // selection and old indexes with it.
    beginResetModel();
    m_rows.clear();
    for (const auto& [key, items] : xendit_tx::groupByDay(list, zone)) {
        // Headers and transactions share one flat row list. Two days with two and one transactions
        // give five rows: header, two entries, header, one entry.
        m_rows.append({true, xendit_tx::headerText(key, today), {}});
        for (const QJsonObject& tx : items) {
            // This line is the row's display and accessible text. The delegate paints a card from
            // the JSON instead, so the summary is what assistive tools get to read.
            const QString summary = xendit_tx::type(tx).replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(", ")
                + xendit_tx::rupiah(xendit_tx::amount(tx)) + QStringLiteral(", ") + xendit_tx::status(tx);
            m_rows.append({false, summary, tx});
        }
    }
    endResetModel();
}

int XenditTransactionsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant XenditTransactionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.text;
    case HeaderRole: return row.header;
    case TransactionRole: return row.header ? QVariant() : QVariant(row.tx);
    default: return {};
    }
}

Qt::ItemFlags XenditTransactionsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers stay enabled so that they are not treated as disabled items, but they cannot be
    // selected.
    return m_rows.at(index.row()).header ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// ---- XenditTransactionsScreen

XenditTransactionsScreen::XenditTransactionsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("XenditTransactionsScreen"));
    setWindowTitle(QStringLiteral("Riwayat Transaksi"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 8, 16, 12);

    PageHeader* header = PageHeader::of(this);
    auto* refresh = makeHeaderIconButton(AppIcon::Refresh, QStringLiteral("Muat ulang"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, [this] { _loadTransactions(true); });
    header->addAction(refresh);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { _loadTransactions(true); });

    // rebuild() casts view() to a page index, so the pages have to be added in the order of the
    // View values: loading, error, empty, list.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // An empty range of 0 to 0 turns the bar into a moving busy indicator, as the progress of a
    // load isn't known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(QStringLiteral("Memuat"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);

    auto* error = new QWidget(m_body);
    error->setObjectName(QStringLiteral("errorView"));
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch();
    auto* errorIcon = new QLabel(error);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor(AppColors::error), 56));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    m_errorLabel = txLabel(QString(), QString(), error);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorLabel);
    m_retry = new QPushButton(QStringLiteral("Coba Lagi"), error);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    AppTheme::markSecondaryButton(m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A non-refresh load leaves the old error in place until it succeeds, and view() would
        // keep showing it meanwhile. Clearing it first brings back any entries already held, and
        // the load then continues after the last of them.
        m_error.clear();
        _loadTransactions(false);
    });
    errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(2);
    m_body->addWidget(error);

    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("emptyView"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* receipt = new QLabel(empty);
    receipt->setPixmap(appIconPixmap(AppIcon::History, QColor(AppColors::hint), 56));
    receipt->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(receipt);
    auto* emptyTitle = txLabel(QStringLiteral("Belum ada transaksi"), QStringLiteral("font-size: 16px; font-weight: 700;"), empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyLine = txLabel(QStringLiteral("Riwayat transaksi Xendit akan muncul di sini"),
                            QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)), empty);
    emptyLine->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyLine);
    emptyColumn->addStretch(2);
    m_body->addWidget(empty);

    auto* listPage = new QWidget(m_body);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_model = new XenditTransactionsModel(this);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("transactionList"));
    m_list->setAccessibleName(QStringLiteral("Riwayat Transaksi"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new txTransactionDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Headers and cards differ in height (36 and 76 px); with uniform sizes the view would lay out
    // every row at one height.
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Enabled headers emit activated and clicked as well, so both handlers test the role; a header
    // has no transaction to show.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (!index.data(XenditTransactionsModel::HeaderRole).toBool())
            _showTransactionDetail(index.data(XenditTransactionsModel::TransactionRole).toJsonObject());
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.data(XenditTransactionsModel::HeaderRole).toBool())
            _showTransactionDetail(index.data(XenditTransactionsModel::TransactionRole).toJsonObject());
    });
    // Reaching the end of the list loads the next page.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar* bar = m_list->verticalScrollBar();
        // When the list fits the viewport, the maximum is 0 and equals the value without any
        // scrolling, so that case is left to the button. The other tests stop a load after the
        // last page, during a running one, or while an error is shown.
        if (bar->maximum() > 0 && value == bar->maximum() && m_hasMore && !m_busy && m_error.isEmpty())
            _loadTransactions(false);
    });
    listColumn->addWidget(m_list, 1);
    auto* footer = new QHBoxLayout();
    m_footerLabel = txLabel(QString(), QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)), listPage);
    m_footerLabel->setObjectName(QStringLiteral("footerText"));
    m_footerLabel->setAlignment(Qt::AlignCenter);
    footer->addWidget(m_footerLabel, 1);
    m_more = new QPushButton(QStringLiteral("Muat lebih banyak"), listPage);
    m_more->setObjectName(QStringLiteral("loadMoreButton"));
    AppTheme::markTextButton(m_more);
    connect(m_more, &QPushButton::clicked, this, [this] { _loadTransactions(false); });
    footer->addWidget(m_more);
    listColumn->addLayout(footer);
    m_body->addWidget(listPage);
    page->addWidget(m_body, 1);

    // This needs the pages, labels, model and button created above, so it cannot move any earlier.
    rebuild();
    if (mayView()) {
        _loadTransactions(false);
    } else {
        // view() tests m_loading before the error, so the message would stay behind the loading
        // page if this were left set. Retry is hidden because repeating the request wouldn't
        // change the user's role.
        m_loading = false;
        m_error = QStringLiteral("Hanya pemilik toko yang dapat melihat riwayat transaksi Xendit.");
        m_retry->hide();
        rebuild();
    }
}

// A suspended load holds its own reference to this flag, so it can still read it after the screen
// is gone and stop there.
XenditTransactionsScreen::~XenditTransactionsScreen()
{
    *m_alive = false;
}

// With nobody signed in the answer is no. The user is read anew on each call, and
// _loadTransactions() asks again, so a refresh follows the current user rather than the one
// present when the screen opened.
bool XenditTransactionsScreen::mayView() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->isOwner();
}

// Entries already held are regrouped under the new zone's days without another request.
void XenditTransactionsScreen::setDisplayZone(const QTimeZone& zone)
{
    m_zone = zone;
    rebuild();
}

// The order of the tests is the priority: loading hides an error, and an error hides entries
// already held, which remain in m_transactions and return once the error is cleared.
XenditTransactionsScreen::View XenditTransactionsScreen::view() const
{
    if (m_loading)
        return View::Loading;
    if (!m_error.isEmpty())
        return View::Error;
    if (!m_transactions || m_transactions->isEmpty())
        return View::Empty;
    return View::List;
}

QString XenditTransactionsScreen::footerText() const
{
    return m_footerLabel->text();
}

void XenditTransactionsScreen::rebuild()
{
    m_body->setCurrentIndex(int(view()));
    m_errorLabel->setText(m_error);
    // Today is worked out in the display zone, matching the day keys the model groups by.
    const QDate today = appClock().now().toTimeZone(m_zone).date();
    m_model->setTransactions(m_transactions.value_or(QList<QJsonObject>()), m_zone, today);
    // The button hides during a load and after the last page. The footer text fills in for both
    // cases and stays blank while more can be loaded.
    m_more->setVisible(m_hasMore && !m_busy);
    m_footerLabel->setText(m_busy ? QStringLiteral("Memuat...")
                                  : (m_hasMore ? QString() : QStringLiteral("Tidak ada transaksi lagi")));
}

// With refresh the first page is requested and replaces the held entries on success; without it,
// the page after the last held entry is requested and appended. Calls made while a load is running
// are dropped, not queued.
QCoro::Task<> XenditTransactionsScreen::_loadTransactions(bool refresh)
{
    if (m_busy || !mayView())
        co_return;
    if (refresh)
        m_error.clear();
    std::optional<QString> cursor;
    // The held list is sorted newest first, so its last record is the oldest and marks where the
    // next page begins. With nothing held the cursor stays unset and the first page is requested.
    if (!refresh && m_transactions && !m_transactions->isEmpty())
        cursor = m_transactions->last().value(QStringLiteral("id")).toString();
    // Set before the coroutine suspends, so a scroll event or button press arriving during the
    // request returns at the check above.
    m_busy = true;
    rebuild();
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto repository = m_container.read(storeRepositoryProvider);
    auto task = repository->getXenditTransactions(cursor);
    const Result<QList<QJsonObject>> result = co_await std::move(task);
    // The screen or the container may have been destroyed during the wait. Both flags are locals
    // of the coroutine, so they have to be tested before any member is touched.
    if (!*alive || !*containerAlive)
        co_return;
    m_busy = false;
    m_loading = false;
    if (!result) {
        // A failure leaves m_transactions and m_hasMore as they were, even on a refresh, so a
        // retry can pick up from the same place.
        m_error = result.error();
        rebuild();
        co_return;
    }
    m_error.clear();
    // A page that isn't full is the last. When the total is an exact multiple of the page size,
    // one more request returns nothing and ends the paging: at 20 per page, 40 records would take
    // three requests.
    const bool lastPage = result->size() < StoreRepository::kXenditTransactionsPageSize;
    QList<QJsonObject> held = refresh ? QList<QJsonObject>() : m_transactions.value_or(QList<QJsonObject>());
    held.append(*result);
    // The merged list is sorted as a whole because the next cursor is taken from its end, not just
    // for display.
    xendit_tx::sortNewestFirst(held);
    m_transactions = std::move(held);
    m_hasMore = !lastPage;
    rebuild();
}

// Returns a sheet without a parent, so the caller has to take ownership. The times follow the zone
// passed in, which should be the list's own so that both show the same day.
QWidget* XenditTransactionsScreen::buildDetail(const QJsonObject& tx, const QTimeZone& zone)
{
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("transactionDetail"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    const bool incoming = xendit_tx::isIncoming(tx);
    auto* top = new QHBoxLayout();
    auto* disc = new QLabel(incoming ? QStringLiteral("↓") : QStringLiteral("↑"), sheet);
    const QColor tone(incoming ? kTxIn : kTxOut);
    disc->setFixedSize(44, 44);
    disc->setAlignment(Qt::AlignCenter);
    // HexArgb puts the alpha first: for money in, the disc is "#2416a34a" and the arrow "#16a34a",
    // as 36 is 24 in hexadecimal.
    disc->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px; font-size: 22px; font-weight: 800;")
                            .arg(QColor(tone.red(), tone.green(), tone.blue(), 36).name(QColor::HexArgb), tone.name()));
    top->addWidget(disc);
    auto* titles = new QVBoxLayout();
    auto* title = txLabel(incoming ? QStringLiteral("Uang Masuk") : QStringLiteral("Uang Keluar"),
                        QStringLiteral("font-size: 17px; font-weight: 700;"), sheet);
    title->setObjectName(QStringLiteral("detailTitle"));
    titles->addWidget(title);
    const QDateTime when = xendit_tx::created(tx).toTimeZone(zone);
    auto* time = txLabel(txIndonesian().toString(when, QStringLiteral("d MMMM yyyy, HH:mm")),
                       QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)), sheet);
    time->setObjectName(QStringLiteral("detailTime"));
    titles->addWidget(time);
    top->addLayout(titles, 1);
    auto* status = txLabel(xendit_tx::status(tx), QStringLiteral("background: #F3F4F6; color: %1; border-radius: 6px; padding: 2px 8px;")
                                                    .arg(AppTheme::colorName(AppColors::textSecondary)),
                         sheet);
    status->setObjectName(QStringLiteral("detailStatus"));
    top->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(tx_buildDetailRow(QStringLiteral("Jumlah"), xendit_tx::rupiah(xendit_tx::amount(tx)), false, false, "detailAmount"));
    // The breakdown appears under the same condition as the fee line in the list. For an amount of
    // 100000 with a fee of 4000 and VAT of 440, the net row shows 95560.
    if (incoming && xendit_tx::feeTotal(tx) > 0) {
        column->addWidget(tx_buildDetailRow(QStringLiteral("Biaya Admin (Fee)"),
                                          QStringLiteral("-Rp ") + xendit_tx::rupiah(xendit_tx::xenditFee(tx)).mid(3), false, true,
                                          "detailFee"));
        column->addWidget(tx_buildDetailRow(QStringLiteral("PPN (VAT)"), QStringLiteral("-Rp ") + xendit_tx::rupiah(xendit_tx::vat(tx)).mid(3),
                                          false, true, "detailVat"));
        auto* line = new QFrame(sheet);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        column->addWidget(tx_buildDetailRow(QStringLiteral("Bersih Diterima"),
                                          xendit_tx::rupiah(xendit_tx::amount(tx) - xendit_tx::feeTotal(tx)), true, false, "detailNet"));
    }
    // An id that is missing or not a string is shown as "-", so the two rows are present for every
    // transaction.
    const QJsonValue id = tx.value(QStringLiteral("id"));
    const QJsonValue reference = tx.value(QStringLiteral("reference_id"));
    column->addWidget(tx_buildCopyItem(QStringLiteral("Transaction ID"), id.isString() ? id.toString() : QStringLiteral("-"), "detailId"));
    column->addWidget(tx_buildCopyItem(QStringLiteral("Reference ID"), reference.isString() ? reference.toString() : QStringLiteral("-"),
                                     "detailReference"));
    return sheet;
}

// The record is taken by value so the coroutine keeps its own copy; the temporary passed in by the
// list's handlers ends with their statement. Nothing follows the wait, so no alive check is needed
// here.
QCoro::Task<> XenditTransactionsScreen::_showTransactionDetail(QJsonObject tx)
{
    auto* scroll = new QScrollArea();
    // Lets the sheet follow the width of the scroll area, so long ids wrap where they can instead
    // of the sheet keeping its own width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the sheet and deletes it along with itself.
    scroll->setWidget(buildDetail(tx, m_zone));
    scroll->setMinimumHeight(360);
    BottomSheetOptions options;
    options.title = xendit_tx::isIncoming(tx) ? QStringLiteral("Uang Masuk") : QStringLiteral("Uang Keluar");
    auto shown = showModalBottomSheet(this, scroll, options);
    co_await std::move(shown);
}
