/*
 * Shows one customer's profile, deposit balance, points and two histories, and opens the sheets
 * that top up the deposit or adjust the points. The screen listens to the customer list, the
 * signed-in user and the history providers, and redraws the matching part through syncProfile(),
 * syncDeposits() or syncPoints(). A sheet sends its write, invalidates the history it touched and
 * calls onCustomerChanged, which leads to customerChanged(). When that call brings no customer
 * record, the screen waits for the list to settle and looks the customer up itself if the list
 * does not hold them.
 */
#include "features/crm/presentation/customer_detail_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/crm/data/customer_repository.h"
#include "features/crm/presentation/customer_list_model.h"
#include "features/crm/providers/customer_providers.h"
#include "l10n/app_localizations.h"

namespace {

const QColor kIncoming(0x2E, 0x7D, 0x32);
const QColor kOutgoing(0xD3, 0x2F, 0x2F);

// "dd MMM yyyy, HH:mm" in US English, local time.
QString historyDate(const QDateTime& t)
{
    return AppLocalizations::dateFormatterLocale().toString(t.toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"));
}

// Builds one row: arrow, title over date, and the amount with an optional small line below it. The
// direction picks both arrow and colour. The accessible name joins title, amount and date, and
// addHistoryRow() copies it to the list item, so it must be set before the row is handed over.
QWidget* historyRow(const QString& amount, bool incoming, const QString& date, const QString& title,
                    const QString& smallLine, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("historyRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("historyIcon"));
    icon->setText(incoming ? QStringLiteral("↑") : QStringLiteral("↓"));
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    const QColor c = incoming ? kIncoming : kOutgoing;
    // The icon's background is the row's colour at alpha 30 of 255, a faint tint; the arrow itself
    // takes the full colour through name(), such as #2e7d32 for incoming.
    icon->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,30);color:%4;border-radius:16px;font-weight:bold;")
                            .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.name()));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* t = new QLabel(title, row);
    t->setObjectName(QStringLiteral("historyTitle"));
    QFont tf = t->font();
    tf.setBold(true);
    t->setFont(tf);
    texts->addWidget(t);
    auto* d = new QLabel(date, row);
    d->setObjectName(QStringLiteral("historyDate"));
    d->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
    texts->addWidget(d);
    h->addLayout(texts, 1);
    auto* amounts = new QVBoxLayout();
    auto* a = new QLabel(amount, row);
    a->setObjectName(QStringLiteral("historyAmount"));
    a->setAlignment(Qt::AlignRight);
    a->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(c.name()));
    amounts->addWidget(a);
    // An empty smallLine adds no label, so point rows, which pass QString(), have no gap under the
    // amount.
    if (!smallLine.isEmpty()) {
        auto* s = new QLabel(smallLine, row);
        s->setObjectName(QStringLiteral("historySmall"));
        s->setAlignment(Qt::AlignRight);
        s->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:11px;"));
        amounts->addWidget(s);
    }
    h->addLayout(amounts);
    row->setAccessibleName(title + QStringLiteral(", ") + amount + QStringLiteral(", ") + date);
    return row;
}

void addHistoryRow(QListWidget* list, QWidget* row)
{
    auto* item = new QListWidgetItem(list);
    item->setData(Qt::AccessibleTextRole, row->accessibleName());
    // The list lays out its items from their size hints and does not measure the widget set on
    // them; without this line the rows would not get the height their two lines of text need.
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

// Fills a stack with three pages whose order the sync methods rely on: 0 is the busy bar, 1 the
// message, 2 the list. The list and message go back through the pointers; name prefixes their
// object names, so "deposit" gives depositMessage and depositList.
QWidget* historyStackPage(QStackedWidget* stack, QListWidget** list, QLabel** message, const char* name)
{
    auto* busyPage = new QWidget(stack);
    auto* busyColumn = new QVBoxLayout(busyPage);
    auto* busy = new QProgressBar(busyPage);
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(200);
    busy->setAccessibleName(QStringLiteral("Memuat riwayat"));
    busyColumn->addStretch(1);
    busyColumn->addWidget(busy, 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    stack->addWidget(busyPage);
    *message = new QLabel(stack);
    (*message)->setObjectName(QLatin1String(name) + QStringLiteral("Message"));
    (*message)->setAlignment(Qt::AlignCenter);
    (*message)->setWordWrap(true);
    stack->addWidget(*message);
    *list = new QListWidget(stack);
    (*list)->setObjectName(QLatin1String(name) + QStringLiteral("List"));
    (*list)->setAccessibleName(QStringLiteral("Riwayat"));
    (*list)->setFrameShape(QFrame::NoFrame);
    stack->addWidget(*list);
    return stack;
}

QLabel* sheetLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // The buddy ties the label to its input, which gives the input a name for accessibility tools.
    l->setBuddy(buddy);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Adds a bold label and, below it, a line edit to the column. The edit is made first because the
// label needs it as its buddy; without a hint argument the general placeholder is shown.
QLineEdit* modernField(QVBoxLayout* column, QWidget* parent, const QString& label, AppIcon icon, const char* name,
                       const QString& hint = QStringLiteral("Ketik di sini..."))
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    edit->addAction(appIcon(icon, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    column->addWidget(sheetLabel(label, edit, parent));
    column->addWidget(edit);
    return edit;
}

// The sheet shows the title above; the column starts with the sheet's icon.
QVBoxLayout* sheetColumn(QWidget* sheet, AppIcon icon, const QColor& colour)
{
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 0, 20, 16);
    auto* i = new QLabel(sheet);
    i->setPixmap(appIconBadge(icon, colour, 40));
    column->addWidget(i, 0, Qt::AlignLeft);
    return column;
}

// Shows a snack bar through the messenger found from the anchor; when there is none, the message
// is dropped without an error.
void detailSnack(QWidget* anchor, SnackBarOptions options)
{
    if (auto* messenger = ScaffoldMessenger::of(anchor))
        messenger->showSnackBar(options);
}

} // namespace

// ---- CustomerDetailScreen

CustomerDetailScreen::CustomerDetailScreen(ProviderContainer& container, Customer customer, QWidget* parent)
    : QWidget(parent), m_container(container), m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("CustomerDetailScreen"));
    setWindowTitle(QStringLiteral("Profil Pelanggan"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);

    // Profile header
    auto* profile = new QVBoxLayout();
    m_avatar = new QLabel(this);
    m_avatar->setObjectName(QStringLiteral("customerAvatar"));
    m_avatar->setFixedSize(72, 72);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setStyleSheet(QStringLiteral("background:#2BB390;color:white;border-radius:36px;font-size:28px;"
                                           "font-weight:bold;border:3px solid #CFEFE6;"));
    profile->addWidget(m_avatar, 0, Qt::AlignCenter);
    // Long names and level names are cut with "…" (the whole text in the tooltip): at their full
    // width they would push the actions past the window's edge.
    m_name = new ElidedLabel(this);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setObjectName(QStringLiteral("customerName"));
    QFont nf = m_name->font();
    nf.setBold(true);
    nf.setPixelSize(20);
    m_name->setFont(nf);
    profile->addWidget(m_name, 0, Qt::AlignCenter);
    m_phone = new QLabel(this);
    m_phone->setObjectName(QStringLiteral("customerPhone"));
    m_phone->setStyleSheet(QStringLiteral("color:#757575;"));
    profile->addWidget(m_phone, 0, Qt::AlignCenter);
    m_level = new ElidedLabel(this);
    m_level->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_level->setObjectName(QStringLiteral("customerLevelPill"));
    m_level->setStyleSheet(QStringLiteral("background:rgba(43,179,144,40);color:#2BB390;border-radius:10px;"
                                          "font-weight:bold;"));
    // Margins rather than padding, so the cut with "…" knows the room the text has.
    m_level->setContentsMargins(10, 2, 10, 2);
    profile->addWidget(m_level, 0, Qt::AlignCenter);
    column->addLayout(profile);

    // Stats
    auto* stats = new QHBoxLayout();
    // Makes one figure card and hands its value label back through value, so syncProfile() can
    // fill it later. The style is bound to the card's object name because QLabel is itself a
    // QFrame: a plain QFrame rule would also paint the labels inside.
    auto statCard = [this](const QString& title, const QColor& colour, QLabel** value, const char* name) {
        auto* card = new QFrame(this);
        card->setObjectName(QLatin1String(name));
        card->setStyleSheet(QStringLiteral("QFrame#%1{background:rgba(%2,%3,%4,25);border-radius:12px;}")
                                .arg(QLatin1String(name)).arg(colour.red()).arg(colour.green()).arg(colour.blue()));
        auto* v = new QVBoxLayout(card);
        auto* t = new QLabel(title, card);
        t->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
        v->addWidget(t);
        *value = new QLabel(card);
        (*value)->setObjectName(QLatin1String(name) + QStringLiteral("Value"));
        QFont f = (*value)->font();
        f.setBold(true);
        f.setPixelSize(20);
        (*value)->setFont(f);
        v->addWidget(*value);
        return card;
    };
    stats->addWidget(statCard(QStringLiteral("Saldo Deposit"), kIncoming, &m_balance, "balanceCard"), 1);
    m_pointsCard = statCard(QStringLiteral("Total Poin"), QColor(0xF5, 0x7C, 0x00), &m_points, "pointsCard");
    stats->addWidget(m_pointsCard, 1);
    column->addLayout(stats);

    // Actions
    auto* actions = new QHBoxLayout();
    m_topUp = new QPushButton(appIcon(AppIcon::Wallet, Qt::white), QStringLiteral("Top Up"), this);
    m_topUp->setObjectName(QStringLiteral("customerTopUpButton"));
    m_topUp->setStyleSheet(QStringLiteral("QPushButton{background:#2BB390;color:white;padding:10px;border-radius:8px;"
                                          "font-weight:bold;}"));
    connect(m_topUp, &QPushButton::clicked, this, [this] { _showTopUpDialog(); });
    actions->addWidget(m_topUp, 1);
    m_adjust = new QPushButton(appIcon(AppIcon::Filter, kCrmAccent), QStringLiteral("Atur Poin"), this);
    m_adjust->setObjectName(QStringLiteral("customerAdjustPointsButton"));
    m_adjust->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#2BB390;padding:10px;border-radius:8px;"
                                           "border:1px solid #2BB390;font-weight:bold;}"));
    connect(m_adjust, &QPushButton::clicked, this, [this] { _showAdjustPointsDialog(); });
    actions->addWidget(m_adjust, 1);
    column->addLayout(actions);

    // Tabs
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("customerHistoryTabs"));
    m_depositStack = new QStackedWidget(m_tabs);
    historyStackPage(m_depositStack, &m_depositList, &m_depositMessage, "deposit");
    m_tabs->addTab(m_depositStack, QStringLiteral("Deposit"));
    m_pointStack = new QStackedWidget(m_tabs);
    historyStackPage(m_pointStack, &m_pointList, &m_pointMessage, "points");
    m_pointsTab = m_pointStack;
    // The points page is built in either case, but becomes a tab only when the store has
    // membership enabled. Otherwise it is hidden, since it is a child of the tab widget without
    // being one of its pages; syncProfile() can add it later.
    const bool membership = membershipEnabled();
    if (membership)
        m_tabs->addTab(m_pointStack, QStringLiteral("Poin"));
    else
        m_pointStack->hide();
    column->addWidget(m_tabs, 1);

    // Both history providers are keyed by the customer's id, which stays the same for the life of
    // the screen. The direct sync calls below fill the screen from what the providers hold now;
    // the listeners follow later changes.
    const qint64 id = m_customer.id();
    m_container.listen(customerListProvider, this, [this] { syncProfile(); });
    m_container.listen(currentUserProvider, this, [this] { syncProfile(); });
    m_container.listen(customerDepositHistoryProvider(id), this, [this] { syncDeposits(); });
    if (membership) {
        m_container.listen(membershipPointHistoryProvider(id), this, [this] { syncPoints(); });
        syncPoints();
    }
    syncProfile();
    syncDeposits();
}

bool CustomerDetailScreen::membershipEnabled() const
{
    // With no signed-in user, or a user without a store, membership counts as off.
    const std::optional<User>& user = m_container.read(currentUserProvider);
    return user && user->store() && user->store()->isMembershipEnabled();
}

// Picks the record to draw, in this order: the row in the loaded list, then the last record a
// write or lookup brought (m_latest), then the one the screen was opened with. So while the list
// is loading or has failed, m_latest keeps a new balance on screen.
Customer CustomerDetailScreen::shownCustomer() const
{
    const CustomerListState& state = m_container.read(customerListProvider).state();
    if (state.kind == CustomerListState::Kind::Data)
        for (const Customer& c : state.customers)
            if (c.id() == m_customer.id())
                return c;
    return m_latest.value_or(m_customer);
}

void CustomerDetailScreen::customerChanged(std::optional<Customer> returned)
{
    // A newer figure outranks a lookup still under way.
    ++m_rereadGeneration;
    // Without a returned record the figures on screen may be old, so a lookup is marked as due;
    // with one, any lookup still due is cancelled. syncProfile() then acts on the flag at once.
    m_rereadPending = !returned;
    if (returned)
        m_latest = std::move(returned);
    syncProfile();
}

void CustomerDetailScreen::rereadIfMissing()
{
    // Runs at the start of each syncProfile(), so a due lookup is tried again whenever the list
    // changes.
    if (!m_rereadPending)
        return;
    const CustomerListState& state = m_container.read(customerListProvider).state();
    // The flag stays set while the list loads, so the decision waits for the list's next change.
    if (state.isLoading())
        return;
    // Cleared before reread() starts: that coroutine ends in syncProfile(), which comes back here,
    // and a flag still set would start another lookup each time.
    m_rereadPending = false;
    if (state.kind == CustomerListState::Kind::Data)
        for (const Customer& c : state.customers)
            if (c.id() == m_customer.id())
                return;
    // The list read again does not hold this customer (a later page, another search): without
    // a lookup the card would go on showing the balance from before.
    reread();
}

// Looks the customer up through the repository's search and keeps the row with the same id in
// m_latest. A failed request ends the lookup, and if no search finds the id, the figures shown
// stay as they were.
QCoro::Task<void> CustomerDetailScreen::reread()
{
    QPointer<CustomerDetailScreen> self(this);
    auto alive = m_container.aliveFlag();
    // Takes a new number for this lookup. If it holds 3 and customerChanged() or another reread()
    // moves the counter to 4 during the wait, the answer to 3 is thrown away.
    const int generation = ++m_rereadGeneration;
    const qint64 id = m_customer.id();
    const Customer known = shownCustomer();
    QStringList searches;
    // The phone number is tried first when there is one, then the name. A customer with both gets
    // up to two requests, the second only if the first page of results for the phone lacks the id;
    // a blank phone is skipped.
    if (known.phone() && !known.phone()->trimmed().isEmpty())
        searches.append(*known.phone());
    searches.append(known.name());
    auto repository = m_container.read(customerRepositoryProvider);
    for (const QString& search : std::as_const(searches)) {
        auto task = repository->getCustomers(CustomerListNotifier::kPageSize, search);
        const Result<QList<Customer>> rows = co_await std::move(task);
        // The order of these tests matters: the container and the screen may both be gone after
        // the wait, and m_rereadGeneration is a member that may be read only once self is known to
        // be there.
        if (!*alive || !self || generation != m_rereadGeneration || !rows)
            co_return;
        for (const Customer& c : *rows) {
            // A search can match several customers, so the id decides, not the name or phone.
            if (c.id() == id) {
                m_latest = c;
                syncProfile();
                co_return;
            }
        }
    }
}

void CustomerDetailScreen::syncProfile()
{
    // Comes first so that a lookup that is due starts before the figures are drawn; its answer
    // calls syncProfile() again.
    rereadIfMissing();
    const Customer c = shownCustomer();
    m_avatar->setText(crmInitial(c.name()));
    m_name->setFullText(c.name());
    m_phone->setText(c.phone().value_or(QStringLiteral("Tidak ada nomor telepon")));
    m_level->setVisible(c.membershipLevel().has_value());
    m_level->setFullText(c.membershipLevel() ? c.membershipLevel()->name() : QString());
    m_balance->setText(QStringLiteral("Rp ") + crmIdDecimal(c.balance()));
    m_points->setText(crmWholeNumber(c.membershipPoints()));
    const bool membership = membershipEnabled();
    m_pointsCard->setVisible(membership);
    // indexOf() gives -1 when the page is not a tab, so the two branches below act only when
    // membership and the tab disagree; otherwise the tabs are left alone.
    const int pointsIndex = m_tabs->indexOf(m_pointStack);
    if (membership && pointsIndex < 0) {
        m_tabs->addTab(m_pointStack, QStringLiteral("Poin"));
        // The constructor listens to the point history only if membership was on at that time, so
        // a tab added later needs its own listener and a first fill.
        m_container.listen(membershipPointHistoryProvider(m_customer.id()), this, [this] { syncPoints(); });
        syncPoints();
    } else if (!membership && pointsIndex >= 0) {
        // removeTab() takes the page out of the tabs without deleting it, so m_pointStack stays
        // usable and can be added again.
        m_tabs->removeTab(pointsIndex);
    }
}

// Shows the busy page, the message page or the list, depending on the provider's state. Loading
// and error are handled first, so value() is read only when there is a result; an empty history
// gets a message instead of a blank list.
void CustomerDetailScreen::syncDeposits()
{
    const AsyncValue<QList<CustomerDeposit>>& value = m_container.read(customerDepositHistoryProvider(m_customer.id()));
    if (value.isLoading()) {
        m_depositStack->setCurrentIndex(0);
        return;
    }
    if (value.hasError()) {
        m_depositMessage->setText(QStringLiteral("Error: ") + value.error());
        m_depositStack->setCurrentIndex(1);
        return;
    }
    if (value.value().isEmpty()) {
        m_depositMessage->setText(QStringLiteral("Belum ada riwayat deposit"));
        m_depositStack->setCurrentIndex(1);
        return;
    }
    // The rows are rebuilt from scratch on each change. clear() also removes the row widgets of
    // the old items, so none pile up.
    m_depositList->clear();
    for (const CustomerDeposit& d : value.value()) {
        const bool in = d.isIncoming();
        addHistoryRow(m_depositList,
                      historyRow((in ? QStringLiteral("+") : QString()) + QStringLiteral("Rp ") + crmIdDecimal(d.amount), in,
                                 historyDate(d.createdAt), d.type.toUpper(),
                                 QStringLiteral("Saldo: Rp ") + crmIdDecimal(d.balanceAfter), m_depositList));
    }
    m_depositStack->setCurrentIndex(2);
}

void CustomerDetailScreen::syncPoints()
{
    const AsyncValue<QList<MembershipPointLog>>& value = m_container.read(membershipPointHistoryProvider(m_customer.id()));
    if (value.isLoading()) {
        m_pointStack->setCurrentIndex(0);
        return;
    }
    if (value.hasError()) {
        m_pointMessage->setText(QStringLiteral("Error: ") + value.error());
        m_pointStack->setCurrentIndex(1);
        return;
    }
    if (value.value().isEmpty()) {
        m_pointMessage->setText(QStringLiteral("Belum ada riwayat poin"));
        m_pointStack->setCurrentIndex(1);
        return;
    }
    m_pointList->clear();
    for (const MembershipPointLog& p : value.value()) {
        const bool in = p.isIncoming();
        // The note serves as the title when it has text; an empty or missing one falls back to the
        // direction. An "earn" of 50 without a note reads "Poin Masuk" with "+50 Poin", a "spend"
        // of 50 "Poin Keluar" with "-50 Poin".
        const QString title = p.note && !p.note->isEmpty() ? *p.note
                                                           : (in ? QStringLiteral("Poin Masuk") : QStringLiteral("Poin Keluar"));
        addHistoryRow(m_pointList,
                      historyRow((in ? QStringLiteral("+") : QStringLiteral("-")) + crmWholeNumber(p.points)
                                     + QStringLiteral(" Poin"),
                                 in, historyDate(p.createdAt), title, QString(), m_pointList));
    }
    m_pointStack->setCurrentIndex(2);
}

// Opens the top-up sheet and waits until it closes. The screen learns of the result through
// onCustomerChanged, not from the sheet's closing.
QCoro::Task<void> CustomerDetailScreen::_showTopUpDialog()
{
    auto* sheet = new TopUpSheet(m_container, m_customer.id());
    QPointer<CustomerDetailScreen> self(this);
    // The callback holds a QPointer, not the bare screen, because confirm() copies it and may call
    // it after the screen is gone.
    sheet->onCustomerChanged = [self](std::optional<Customer> returned) {
        if (self)
            self->customerChanged(std::move(returned));
    };
    Q_EMIT sheetOpened(sheet);
    auto task = showModalBottomSheet(this, sheet, BottomSheetOptions{.title = QStringLiteral("Top Up Deposit")});
    co_await std::move(task);
}

QCoro::Task<void> CustomerDetailScreen::_showAdjustPointsDialog()
{
    // Wired like the top-up sheet, but save() passes no customer record, so customerChanged()
    // marks a lookup as due after each adjustment that may have gone through.
    auto* sheet = new AdjustPointsSheet(m_container, m_customer.id());
    QPointer<CustomerDetailScreen> self(this);
    sheet->onCustomerChanged = [self](std::optional<Customer> returned) {
        if (self)
            self->customerChanged(std::move(returned));
    };
    Q_EMIT sheetOpened(sheet);
    auto task = showModalBottomSheet(this, sheet, BottomSheetOptions{.title = QStringLiteral("Sesuaikan Poin")});
    co_await std::move(task);
}

// ---- TopUpSheet

TopUpSheet::TopUpSheet(ProviderContainer& container, qint64 customerId, QWidget* parent)
    : QWidget(parent), m_container(container), m_customerId(customerId)
{
    setObjectName(QStringLiteral("TopUpSheet"));
    QVBoxLayout* column = sheetColumn(this, AppIcon::Wallet, kIncoming);
    m_amount = modernField(column, this, QStringLiteral("Jumlah Top Up (Rp)"), AppIcon::Money, "topUpAmount",
                           QStringLiteral("0"));
    AmountInputFormatter::withoutSymbol().attachWithReason(m_amount);
    m_note = modernField(column, this, QStringLiteral("Catatan (Opsional)"), AppIcon::EventNote, "topUpNote",
                         QStringLiteral("Ketik catatan di sini..."));
    m_confirm = new QPushButton(QStringLiteral("Konfirmasi Top Up"), this);
    m_confirm->setObjectName(QStringLiteral("topUpConfirm"));
    m_confirm->setDefault(true);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton{background:#2BB390;color:white;padding:10px;border-radius:8px;"
                                            "font-weight:bold;} QPushButton:disabled{background:#9E9E9E;}"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    // Return in the amount field confirms as well, so confirm() has two ways in.
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { confirm(); });
    column->addWidget(m_confirm);
    m_amount->setFocus();
}

// Sends the top-up and reports it. It reads the fields before the wait, then updates the shared
// data, and only after that touches the sheet, which may have been closed meanwhile.
QCoro::Task<void> TopUpSheet::confirm()
{
    // Disabling the button does not stop Return in the amount field, so this flag is what keeps a
    // second top-up from being sent while the first is under way.
    if (m_busy)
        co_return;
    // A text that does not read keeps its reason under the field and sends nothing.
    const double amount = AmountInputFormatter::read(m_amount->text()).value_or(0);
    // An unreadable text was turned into 0 above, so it stops here together with zero and negative
    // amounts.
    if (amount <= 0)
        co_return;
    m_busy = true;
    m_confirm->setEnabled(false);
    // What is needed after the wait is copied into locals here: container, id and, further down,
    // the callback. Members of the sheet must not be used once it may have been deleted.
    QPointer<TopUpSheet> self(this);
    ProviderContainer* container = &m_container;
    auto alive = m_container.aliveFlag();
    const qint64 id = m_customerId;
    const QString note = m_note->text();
    // A repeat of the same top-up after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("note"), note}})};
    const auto changed = onCustomerChanged;
    auto task = m_container.read(customerListProvider).topUp(id, note, amount, write);
    const Result<std::optional<Customer>> updated = co_await std::move(task);
    // With the container gone there is nothing left to invalidate, and the pointer to it must not
    // be followed.
    if (!*alive)
        co_return;
    // A plain failure changes nothing, but after an unknown outcome the money may have been
    // booked, so the history is read again then too. This runs before the test of self, because
    // the screen needs the news even when the sheet has been closed.
    if (updated || write.outcomeUnknown()) {
        container->invalidate(customerDepositHistoryProvider(id));
        if (changed)
            changed(updated ? *updated : std::nullopt);
    }
    if (!self)
        co_return;
    // Reached on failure too, so the same sheet can be used to try again with its text still in
    // place.
    m_busy = false;
    m_confirm->setEnabled(true);
    if (!updated) {
        detailSnack(this, SnackBarOptions{.text = QStringLiteral("Error: ") + updated.error(), .kind = SnackBarKind::Error});
        co_return;
    }
    // The success message is anchored to the parent, as the sheet itself is dismissed right after;
    // the error message above uses the sheet, which stays open.
    QWidget* anchor = parentWidget() ? parentWidget() : this;
    detailSnack(anchor, SnackBarOptions{.text = QStringLiteral("Saldo berhasil ditambahkan"), .kind = SnackBarKind::Success});
    if (auto* sheet = ModalBottomSheet::of(this))
        sheet->dismiss();
}

// ---- AdjustPointsSheet

AdjustPointsSheet::AdjustPointsSheet(ProviderContainer& container, qint64 customerId, QWidget* parent)
    : QWidget(parent), m_container(container), m_customerId(customerId)
{
    setObjectName(QStringLiteral("AdjustPointsSheet"));
    QVBoxLayout* column = sheetColumn(this, AppIcon::Offer, QColor(0xF5, 0x7C, 0x00));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("adjustPointsType"));
    // The item's data, not its label, is what save() sends. "earn" is the same word
    // MembershipPointLog::isIncoming() looks for; "earn" is first and so preselected.
    m_type->addItem(QStringLiteral("Tambah Poin"), QStringLiteral("earn"));
    m_type->addItem(QStringLiteral("Kurangi Poin"), QStringLiteral("spend"));
    column->addWidget(sheetLabel(QStringLiteral("Tipe Penyesuaian"), m_type, this));
    column->addWidget(m_type);
    m_points = modernField(column, this, QStringLiteral("Jumlah Poin"), AppIcon::Offer, "adjustPointsAmount",
                           QStringLiteral("0"));
    m_points->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_note = modernField(column, this, QStringLiteral("Catatan"), AppIcon::EventNote, "adjustPointsNote");
    m_save = new QPushButton(QStringLiteral("Simpan Perubahan"), this);
    m_save->setObjectName(QStringLiteral("adjustPointsSave"));
    m_save->setDefault(true);
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:#F57C00;color:white;padding:10px;border-radius:8px;"
                                         "font-weight:bold;} QPushButton:disabled{background:#9E9E9E;}"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(m_save);
}

// Sends the adjustment in the same steps as TopUpSheet::confirm(), with the direction in the type
// and the points always positive.
QCoro::Task<void> AdjustPointsSheet::save()
{
    if (m_busy)
        co_return;
    // Whole points, read as the levels' minimum reads them: "1.500" is fifteen hundred points.
    const std::optional<double> read = crmReadPoints(m_points->text());
    // Unreadable text, zero and negative numbers are refused with an example of the right form,
    // and nothing is sent. To take points away, the user picks the type instead of typing a minus.
    if (!read || *read <= 0) {
        detailSnack(this, SnackBarOptions{.text = QStringLiteral("Jumlah Poin harus bilangan bulat lebih dari 0 (contoh: 1.500)"),
                                          .kind = SnackBarKind::Error});
        co_return;
    }
    const double points = *read;
    m_busy = true;
    m_save->setEnabled(false);
    QPointer<AdjustPointsSheet> self(this);
    ProviderContainer* container = &m_container;
    auto alive = m_container.aliveFlag();
    const qint64 id = m_customerId;
    // Type, note and points are fixed before the request starts, so changing the fields during the
    // wait does not alter what is sent or the key it goes under.
    const QString type = m_type->currentData().toString();
    const QString note = m_note->text();
    // A repeat of the same adjustment after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(QJsonObject{
        {QStringLiteral("points"), points}, {QStringLiteral("type"), type}, {QStringLiteral("note"), note}})};
    const auto changed = onCustomerChanged;
    auto repository = m_container.read(membershipRepositoryProvider);
    auto task = repository->adjustPoints(id, type, note, points, write);
    const VoidResult adjusted = co_await std::move(task);
    if (!*alive)
        co_return;
    // Applied, or perhaps applied: the points shown are read again.
    if (adjusted || write.outcomeUnknown()) {
        container->invalidate(membershipPointHistoryProvider(id));
        // The list must be invalidated before the callback runs: customerChanged() checks the list
        // at once, and an old row for this customer would clear the due lookup while the old
        // points were still shown.
        container->invalidate(customerListProvider);
        if (changed)
            changed(std::nullopt);
    }
    if (!self)
        co_return;
    // From here on the sheet is known to exist, so its members may be used again.
    m_busy = false;
    m_save->setEnabled(true);
    if (!adjusted) {
        detailSnack(this, SnackBarOptions{.text = adjusted.error()});
        co_return;
    }
    QWidget* anchor = parentWidget() ? parentWidget() : this;
    detailSnack(anchor, SnackBarOptions{.text = QStringLiteral("Poin berhasil disesuaikan"), .kind = SnackBarKind::Success});
    if (auto* sheet = ModalBottomSheet::of(this))
        sheet->dismiss();
}
