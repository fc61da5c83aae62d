/*
 * Holds the account picker with its search dialog, the list of journal entries and the form that
 * posts a new one. In the form, m_lines is the data and m_rowWidgets mirrors it row by row: edits
 * write to the line at the row's index, adding or removing a line rebuilds the rows, and the
 * footer is computed from m_lines. Submitting validates, builds a JSON body, awaits the repository
 * and then asks for the books to be reloaded; the list redraws when its provider changes. Code
 * that resumes after a wait must first check that its objects still exist.
 */
#include "features/accounting/presentation/journal_entries_tab.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/request_cards.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_summary_tab.h"


namespace {

constexpr QRgb kJeGreen = 0xFF10B981;
constexpr QRgb kJeRed = 0xFFEF4444;
constexpr QRgb kJeIndigo = 0xFF6366F1;

// Whole rupiah by the shared amount reading (its bound leaves a 64-bit integer room to add);
// what it refuses counts 0 while the field says why.
qint64 jeAmountValue(const QString& text)
{
    return qint64(AmountInputFormatter::read(text, true).value_or(0));
}

// Start text of an amount field. Zero is formatted like any other amount, not left blank. The
// detour through double is exact for whole numbers up to 2^53.
QString jeMoneyEntryText(qint64 value)
{
    return CurrencyFormatter::format(double(value));
}

qint64 jeWholeRupiah(accounting::Money m)
{
    return qint64(m.units() / accounting::Money::kUnitsPerRupiah);
}

} // namespace

// ---- AccountPicker

AccountChoiceDialog::AccountChoiceDialog(const QList<accounting::Account>& accounts, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("accountChoiceDialog"));
    setWindowTitle(QStringLiteral("Akun"));
    setAccessibleName(QStringLiteral("Akun"));
    setMinimumSize(380, 420);
    auto* column = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("accountSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cari akun..."));
    m_search->setAccessibleName(QStringLiteral("Cari akun"));
    m_search->addAction(appIcon(AppIcon::Search, QColor::fromRgba(AppColors::hint)), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("accountList"));
    m_list->setAccessibleName(QStringLiteral("Akun"));
    for (const accounting::Account& account : accounts) {
        // Passing the list as parent also appends the item. The id travels in UserRole, because
        // the row's text serves only for display and filtering.
        auto* item = new QListWidgetItem(account.shownText(), m_list);
        item->setData(Qt::UserRole, account.id);
    }
    column->addWidget(m_list, 1);
    connect(m_search, &QLineEdit::textChanged, this, &AccountChoiceDialog::filter);
    // A choice is made by activating a row, such as with Enter, by a single click, or by Return in
    // the search field. Each path stores m_chosen before accept(), so the value is in place when
    // the closed dialog is read.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        m_chosen = item->data(Qt::UserRole).toLongLong();
        accept();
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_chosen = item->data(Qt::UserRole).toLongLong();
        accept();
    });
    // Return takes the first row the filter has left visible. With no match, nothing is chosen and
    // the dialog stays open.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < m_list->count(); ++i)
            if (!m_list->item(i)->isHidden()) {
                m_chosen = m_list->item(i)->data(Qt::UserRole).toLongLong();
                accept();
                return;
            }
    });
}

// Matches anywhere in the text, ignoring case. Rows are hidden rather than removed, so their order
// and ids stay intact, and an empty search, which any string contains, brings them all back.
void AccountChoiceDialog::filter(const QString& text)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setHidden(!m_list->item(i)->text().contains(text, Qt::CaseInsensitive));
}

// Texts of the rows that pass the current filter, in list order.
QStringList AccountChoiceDialog::shownTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            out << m_list->item(i)->text();
    return out;
}

// A button that shows the selected account, or the placeholder when there is none. The full text
// is kept in m_fullText apart from the button's own text, because elide() may cut the latter.
AccountPicker::AccountPicker(const QString& placeholder, QWidget* parent)
    : QPushButton(parent), m_placeholder(placeholder)
{
    setObjectName(QStringLiteral("accountPicker"));
    setAccessibleName(QStringLiteral("Akun"));
    AppTheme::markFieldButton(this);
    // A long account name is cut, not allowed to widen the row or the page past the window.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    refreshText();
    connect(this, &QPushButton::clicked, this, [this] { choose(); });
}

// The cut depends on the width, so it is worked out again after a resize.
void AccountPicker::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

// A new font or style changes the width of the text or the room for it, so the cut made for the
// old one no longer fits.
void AccountPicker::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

// Cuts m_fullText and not the text now on the button, so a button that grows gets its letters
// back. The room is the style's content width less 8 pixels: 200 leaves 192. When nothing is left,
// the full text is set uncut. The tooltip carries the full text only while the button shows a
// shortened one.
void AccountPicker::elide()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() - 8;
    const QString shown = room > 0 ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, room) : m_fullText;
    if (shown != text())
        setText(shown);
    setToolTip(shown != m_fullText ? m_fullText : QString());
}

// Replaces the list and looks the current choice up again, so a renamed account shows its new text
// and one no longer listed falls back to the placeholder. The id is passed by value, which matters
// because select() clears m_selected before it searches.
void AccountPicker::setAccounts(const QList<accounting::Account>& accounts)
{
    m_accounts = accounts;
    if (m_selected)
        select(m_selected->id);
    refreshText();
}

// Sets the choice without emitting accountChosen, so an owner can call it from its own state or
// from a handler of that signal. An id that is not in the list clears the choice.
void AccountPicker::select(qint64 accountId)
{
    m_selected.reset();
    for (const accounting::Account& account : std::as_const(m_accounts))
        if (account.id == accountId)
            m_selected = account;
    refreshText();
}

void AccountPicker::refreshText()
{
    m_fullText = m_selected ? m_selected->shownText() : m_placeholder;
    // The field's own name stays its label; the choice is read out as its description.
    setAccessibleDescription(m_selected ? m_fullText : QString());
    setText(m_fullText);
    elide();
}

// Opens the search dialog and waits for the answer. m_choosing turns away further clicks while the
// dialog is open. The button may be destroyed during the wait, so self is tested before a member
// is touched again.
QCoro::Task<> AccountPicker::choose()
{
    if (m_choosing)
        co_return;
    m_choosing = true;
    QPointer<AccountPicker> self(this);
    auto* dialog = new AccountChoiceDialog(m_accounts, this);
    auto read = [](AccountChoiceDialog& d) { return d.chosen(); };
    auto asking = showDialog(dialog, read);
    // The outer optional comes from showDialog(), the inner one from chosen(). If either is empty,
    // the earlier choice stays and no signal goes out.
    const std::optional<std::optional<qint64>> chosen = co_await std::move(asking);
    if (!self)
        co_return;
    m_choosing = false;
    if (!chosen || !*chosen)
        co_return;
    // Selects before emitting, so a handler that looks at the picker sees the new choice.
    select(**chosen);
    Q_EMIT accountChosen(**chosen);
}

// ---- JournalScreen

JournalScreen::JournalScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("JournalScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    // The stack's pages are addressed by number in rebuild(): 0 loading, 1 error, 2 empty, 3 list.
    std::tie(m_stack, m_error, m_listHost, m_listLayout) = accounting_ui::listStack(
        this, QStringLiteral("Entri Jurnal"), QStringLiteral("journalError"), QStringLiteral("journalEmpty"),
        QStringLiteral("Belum ada entri jurnal"), QStringLiteral("Buat entri jurnal pertama Anda untuk mulai melacak transaksi"));
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableJournals"), this);
    layout->addWidget(m_unreadableLabel);
    layout->addWidget(m_stack, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* add = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 18), QStringLiteral("Entri Baru"), this);
    add->setObjectName(QStringLiteral("newEntryButton"));
    bottom->addWidget(add);
    layout->addLayout(bottom);
    connect(add, &QPushButton::clicked, this, [this] {
        // The navigator is looked up at the click, since the screen need not sit in one yet while
        // it is being constructed. Without a navigator the click does nothing.
        if (auto* nav = Navigator::of(this))
            nav->push(new AddJournalEntryScreen(m_container));
    });
    m_container.listen(journalsProvider(accounting::JournalsKey{}), this, [this] { rebuild(); });
    rebuild();
}

// Walks the layout rather than the child widgets, so the cards come in the order shown and just
// those now laid out are returned.
QList<QWidget*> JournalScreen::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget* w = m_listLayout->itemAt(i)->widget())
            out.append(w);
    return out;
}

QString JournalScreen::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Redraws from the state of the journal provider. The busy page appears only before the first
// result: afterwards a reload leaves the old list, empty notice or error on screen until the new
// result is in.
void JournalScreen::rebuild()
{
    const AsyncValue<RecordList<accounting::JournalEntry>>& value = m_container.read(journalsProvider(accounting::JournalsKey{}));
    showUnreadable(m_unreadableLabel, QStringLiteral("jurnal"), value.hasValue() ? value.value().unreadable : QStringList());
    if (value.isLoading()) {
        if (!m_shown) {
            m_view = View::Loading;
            m_stack->setCurrentIndex(0);
        }
        return;
    }
    // Set for a failure as well, so loading again after an error keeps the message in place
    // instead of switching to the busy page.
    m_shown = true;
    if (accounting_ui::showFailure(value, QStringLiteral("Terjadi Kesalahan: "), m_error, m_stack, 1)) {
        m_view = View::Error;
        return;
    }
    // The cards are built anew with their lines hidden, so an entry the user had unfolded comes
    // back folded.
    clearLayout(m_listLayout);
    for (const accounting::JournalEntry& entry : value.value())
        m_listLayout->addWidget(buildCard(entry, m_listHost));
    m_view = value.value().isEmpty() ? View::Empty : View::List;
    m_stack->setCurrentIndex(m_view == View::Empty ? 2 : 3);
}

// Builds one entry as a clickable head above a hidden block with its lines. The widgets are
// parented from the card downward, so deleting the card deletes them all.
QWidget* JournalScreen::buildCard(const accounting::JournalEntry& entry, QWidget* parent)
{
    QFrame* card = accounting_ui::card(parent, QStringLiteral("journalCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* head = new QPushButton(card);
    head->setObjectName(QStringLiteral("journalHead"));
    head->setFlat(true);
    // The button has no text of its own, only labels laid out inside it, so a screen reader needs
    // this name.
    head->setAccessibleName(entry.reference);
    head->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    // The day as received; the date is not converted to another zone.
    auto* day = new QLabel(entry.date.toString(QStringLiteral("dd")), head);
    day->setObjectName(QStringLiteral("journalDay"));
    day->setFixedSize(42, 42);
    day->setAlignment(Qt::AlignCenter);
    day->setStyleSheet(QStringLiteral("background: #EEF2FF; color: %1; border-radius: 10px; font-weight: 800; font-size: 15px;")
                           .arg(accounting_ui::colorName(kJeIndigo)));
    row->addWidget(day);
    auto* texts = new QVBoxLayout;
    ElidedLabel* title = accounting_ui::elidedText(entry.description, 15, 700, AppColors::textPrimary, head);
    title->setObjectName(QStringLiteral("journalTitle"));
    texts->addWidget(title);
    auto* meta = new QHBoxLayout;
    QLabel* reference = accounting_ui::text(entry.reference, 11, 500, AppColors::textSecondary, head);
    reference->setObjectName(QStringLiteral("journalReference"));
    reference->setStyleSheet(reference->styleSheet() + QStringLiteral("font-family: monospace;"));
    meta->addWidget(reference);
    // An exact, case-sensitive match: "posted" gets the green badge and any other status the grey
    // one. Upper case is applied to the shown text alone.
    const bool posted = entry.status == QLatin1String("posted");
    auto* status = new QLabel(entry.status.toUpper(), head);
    status->setObjectName(QStringLiteral("journalStatus"));
    status->setProperty("posted", posted);
    status->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 1px 8px; font-size: 10px; "
                                         "font-weight: 700;")
                              .arg(posted ? QStringLiteral("#D1FAE5") : QStringLiteral("#F3F4F6"),
                                   posted ? QStringLiteral("#047857") : QStringLiteral("#4B5563")));
    meta->addWidget(status);
    meta->addStretch();
    texts->addLayout(meta);
    row->addLayout(texts, 1);
    // QPushButton takes its size hint from its own text and icon, not from a layout placed in it.
    // Without a minimum height the head could end up lower than the 42 pixel day box.
    head->setMinimumHeight(48);
    column->addWidget(head);

    auto* lines = new QWidget(card);
    lines->setObjectName(QStringLiteral("journalLines"));
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(54, 4, 0, 0);
    for (const accounting::JournalLine& line : entry.lines) {
        auto* lineRow = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        ElidedLabel* account = accounting_ui::elidedText(line.accountName(), 13, 600, AppColors::textPrimary, lines);
        account->setObjectName(QStringLiteral("lineAccount"));
        left->addWidget(account);
        if (!line.description.isEmpty())
            left->addWidget(accounting_ui::elidedText(line.description, 11, 400, AppColors::textSecondary, lines));
        lineRow->addLayout(left, 1);
        // Only positive sides are listed. A line with a debit of 50,000 and no credit gives one
        // "Db" text, a line with both gives two rows, and a line with neither leaves the label
        // empty.
        QStringList amounts;
        if (line.debit > accounting::Money())
            amounts << QStringLiteral("Db ") + accounting::formatMoney(line.debit);
        if (line.credit > accounting::Money())
            amounts << QStringLiteral("Kr ") + accounting::formatMoney(line.credit);
        QLabel* amount = accounting_ui::text(amounts.join(QLatin1Char('\n')), 13, 600, AppColors::textPrimary, lines);
        amount->setObjectName(QStringLiteral("lineAmounts"));
        amount->setAlignment(Qt::AlignRight);
        lineRow->addWidget(amount);
        linesColumn->addLayout(lineRow);
    }
    lines->hide();
    column->addWidget(lines);
    // Folds or unfolds the block on each click. With the block as context object, the connection
    // ends when the block is destroyed.
    connect(head, &QPushButton::clicked, lines, [lines] { lines->setVisible(!lines->isVisible()); });
    return card;
}

// ---- AddJournalEntryScreen

AddJournalEntryScreen::AddJournalEntryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_date(appClock().now().toLocalTime())
{
    setObjectName(QStringLiteral("AddJournalEntryScreen"));
    setWindowTitle(QStringLiteral("Entri Jurnal Baru"));
    // Starts with two empty lines, the same minimum that removeLine() keeps.
    m_lines = {JournalFormLine{}, JournalFormLine{}};

    m_submit = new QToolButton(this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setIcon(appIcon(AppIcon::Check, QColor::fromRgba(AppColors::primary)));
    m_submit->setAccessibleName(QStringLiteral("Posting"));
    m_submit->setToolTip(QStringLiteral("Posting"));
    m_submit->setAutoRaise(true);
    PageHeader::of(this)->addAction(m_submit);
    connect(m_submit, &QToolButton::clicked, this, [this] { _submit(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // rebuildChart() and _submit() address these pages by number: 0 busy, 1 chart error, 2 form.
    // The order of the addWidget() calls must stay in step with that.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(makeBusyPage(QStringLiteral("Entri Jurnal Baru")));
    m_chartError = accounting_ui::text(QString(), 14, 500, AppColors::error, m_stack);
    m_chartError->setObjectName(QStringLiteral("chartError"));
    m_chartError->setAlignment(Qt::AlignCenter);
    m_chartError->setWordWrap(true);
    m_stack->addWidget(m_chartError);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // Puts a caption above a field and ties the two together for keyboard and screen reader use.
    // Just a QLineEdit also gets the hint and a hidden error label; the date field is a QDateEdit,
    // so it gets neither.
    auto makeField = [form](const QString& label, const QString& hint, QWidget* field, QVBoxLayout* into) {
        auto* caption = new QLabel(label, form);
        AppTheme::markFieldLabel(caption);
        caption->setBuddy(field);
        field->setAccessibleName(label);
        into->addWidget(caption);
        into->addWidget(field);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setPlaceholderText(hint);
            QLabel* error = accounting_ui::text(QString(), 12, 400, AppColors::error, form);
            error->hide();
            // The label is stored as a QObject pointer, so _submit() and fieldError() must ask for
            // that type and cast it back to QLabel.
            edit->setProperty("errorLabel", QVariant::fromValue<QObject*>(error));
            into->addWidget(error);
        }
    };
    auto* top = new QHBoxLayout;
    auto* dateColumn = new QVBoxLayout;
    m_dateEdit = new QDateEdit(form);
    m_dateEdit->setObjectName(QStringLiteral("dateField"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Reaches today and beyond, not only up to a fixed year.
    m_dateEdit->setDateRange(QDate(2020, 1, 1), QDate(2100, 1, 1));
    // Set before dateChanged is connected, so this first fill does not run setEntryDate().
    m_dateEdit->setDate(m_date.date());
    makeField(QStringLiteral("Tanggal"), QString(), m_dateEdit, dateColumn);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this](QDate date) { setEntryDate(date); });
    auto* referenceColumn = new QVBoxLayout;
    m_reference = new QLineEdit(form);
    m_reference->setObjectName(QStringLiteral("referenceField"));
    makeField(QStringLiteral("Referensi"), QStringLiteral("contoh: ADJ-001"), m_reference, referenceColumn);
    top->addLayout(dateColumn, 1);
    top->addLayout(referenceColumn, 2);
    column->addLayout(top);
    m_description = new QLineEdit(form);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    makeField(QStringLiteral("Deskripsi"), QString(), m_description, column);

    auto* header = new QHBoxLayout;
    header->addWidget(accounting_ui::text(QStringLiteral("Akun"), 12, 700, AppColors::textSecondary, form), 3);
    header->addWidget(accounting_ui::text(QStringLiteral("Debit"), 12, 700, AppColors::textSecondary, form), 2);
    header->addWidget(accounting_ui::text(QStringLiteral("Kredit"), 12, 700, AppColors::textSecondary, form), 2);
    // Leaves room for the delete button at the end of each row, so the headings, with the same
    // 3:2:2 stretch as the rows, stand above their columns.
    header->addSpacing(36);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);

    auto* footer = new QHBoxLayout;
    auto* add = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(AppColors::primary), 18),
                                QStringLiteral("Tambah Baris"), form);
    add->setObjectName(QStringLiteral("addLineButton"));
    AppTheme::markTextButton(add);
    footer->addWidget(add, 0, Qt::AlignTop);
    footer->addStretch();
    auto* totals = new QVBoxLayout;
    m_totalDebit = accounting_ui::text(QString(), 13, 600, AppColors::textPrimary, form);
    m_totalDebit->setObjectName(QStringLiteral("totalDebit"));
    m_totalCredit = accounting_ui::text(QString(), 13, 600, AppColors::textPrimary, form);
    m_totalCredit->setObjectName(QStringLiteral("totalCredit"));
    m_balance = accounting_ui::text(QString(), 13, 700, kJeGreen, form);
    m_balance->setObjectName(QStringLiteral("balanceState"));
    for (QLabel* l : {m_totalDebit, m_totalCredit, m_balance}) {
        l->setAlignment(Qt::AlignRight);
        totals->addWidget(l);
    }
    footer->addLayout(totals);
    column->addLayout(footer);
    column->addStretch();
    connect(add, &QPushButton::clicked, this, &AddJournalEntryScreen::addLine);
    scroll->setWidget(form);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack);

    m_container.listen(coaProvider, this, [this] { rebuildChart(); });
    // The chart goes first and the rows second. Accounts that are already there reach the new
    // pickers through rebuildRows(); accounts that arrive later are handed over by rebuildChart().
    // The rows also need the footer labels made above, because building them ends in
    // refreshFooter().
    rebuildChart();
    rebuildRows();
}

// Takes the calendar day as entered and stamps it as midnight UTC, without converting. 5 March
// 2025, 01:00 in a UTC+7 zone, gives 2025-03-05T00:00:00.000Z; converting the moment itself would
// land on 4 March.
QString AddJournalEntryScreen::dateForServer(const QDateTime& entryDate)
{
    return QDateTime(entryDate.date(), QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
}

// Keeps m_date and the date field in step, whichever side the change comes from; an invalid date
// is ignored. Setting the field emits dateChanged, which calls back here, but by then both dates
// agree and the chain ends.
void AddJournalEntryScreen::setEntryDate(QDate date)
{
    if (!date.isValid())
        return;
    m_date = QDateTime(date, QTime(0, 0));
    if (m_dateEdit->date() != date)
        m_dateEdit->setDate(date);
}

// Follows the state of the chart of accounts. While it loads, the busy page is shown only if no
// accounts are known and the form is not already open, so loading again leaves an open form in
// place. New accounts are handed to the existing pickers instead of rebuilding the rows, so the
// amount fields and the focus are untouched.
void AddJournalEntryScreen::rebuildChart()
{
    const AsyncValue<RecordList<accounting::Account>>& value = m_container.read(coaProvider);
    if (value.isLoading()) {
        if (m_accounts.isEmpty() && m_stack->currentIndex() != 2)
            m_stack->setCurrentIndex(0);
        return;
    }
    if (accounting_ui::showFailure(value, QStringLiteral("Error: "), m_chartError, m_stack, 1))
        return;
    m_accounts = value.value();
    for (int i = 0; i < m_rowWidgets.size(); ++i)
        picker(i)->setAccounts(m_accounts);
    m_stack->setCurrentIndex(2);
}

// Discards the row widgets and makes new ones from m_lines. Afterwards m_rowWidgets has the same
// length and order as m_lines, which the index lookups below rely on.
void AddJournalEntryScreen::rebuildRows()
{
    // This can run inside the click signal of a delete button that sits in one of these rows, so
    // the rows must not be destroyed at once. Hiding takes them off the form until deleteLater()
    // takes effect.
    for (QWidget* w : std::as_const(m_rowWidgets)) {
        w->hide();
        w->deleteLater();
    }
    m_rowWidgets.clear();
    for (int i = 0; i < m_lines.size(); ++i) {
        // m_rows is nested in the form's column layout, so parentWidget() gives the form.
        auto* row = new QWidget(m_rows->parentWidget());
        row->setObjectName(QStringLiteral("journalLineRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* picker = new AccountPicker(QStringLiteral("Akun"), row);
        // The accounts go in first, because select() can only find an id in the list the picker
        // already has.
        picker->setAccounts(m_accounts);
        if (m_lines[i].accountId)
            picker->select(*m_lines[i].accountId);
        auto* debit = new QLineEdit(row);
        debit->setObjectName(QStringLiteral("debitField"));
        debit->setAccessibleName(QStringLiteral("Debit"));
        debit->setText(jeMoneyEntryText(m_lines[i].debit));
        auto* credit = new QLineEdit(row);
        credit->setObjectName(QStringLiteral("creditField"));
        credit->setAccessibleName(QStringLiteral("Kredit"));
        credit->setText(jeMoneyEntryText(m_lines[i].credit));
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteLineButton"));
        remove->setIcon(appIcon(AppIcon::Delete, QColor::fromRgba(AppColors::hint)));
        remove->setAccessibleName(QStringLiteral("Hapus baris"));
        remove->setAutoRaise(true);
        line->addWidget(picker, 3);
        line->addWidget(debit, 2);
        line->addWidget(credit, 2);
        line->addWidget(remove);
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
        // Each row finds its line by its place at the time of the edit.
        auto indexOf = [this, row] { return int(m_rowWidgets.indexOf(row)); };
        connect(picker, &AccountPicker::accountChosen, this, [this, indexOf](qint64 id) {
            // A row that has been dropped from m_rowWidgets yields -1, and a late signal from it
            // then changes nothing.
            if (const int at = indexOf(); at >= 0)
                m_lines[at].accountId = id;
        });
        // Ties an amount field to the debit or the credit of its line and refreshes the totals
        // after each edit. textEdited is not emitted for setText(), so filling the field above
        // does not write back into the line.
        auto bindAmount = [this, indexOf](QLineEdit* field, bool isDebit) {
            // Attached before the connect below: Qt runs the slots of one signal in the order they
            // were connected, so a handler the formatter puts on the same signal gets its turn
            // before the text is read.
            AmountInputFormatter().wholeRupiah().attachWithReason(field, AmountInputFormatter::Place::InField);
            // Read as the field shows it once regrouped, not the keys as they came.
            connect(field, &QLineEdit::textEdited, this, [this, field, indexOf, isDebit] {
                const qint64 value = jeAmountValue(field->text());
                if (const int at = indexOf(); at >= 0)
                    (isDebit ? m_lines[at].debit : m_lines[at].credit) = value;
                refreshFooter();
            });
        };
        bindAmount(debit, true);
        bindAmount(credit, false);
        // The index is looked up at the click, not when the row is built, and removeLine() refuses
        // a -1.
        connect(remove, &QToolButton::clicked, this, [this, indexOf] { removeLine(indexOf()); });
    }
    refreshFooter();
}

// Accounts and amounts entered so far survive the rebuild, because the new rows are filled from
// m_lines.
void AddJournalEntryScreen::addLine()
{
    m_lines.append(JournalFormLine{});
    rebuildRows();
}

// With two lines left it only tells the user that two are needed. With three, removing index 1
// moves the line at index 2 to index 1, and the rebuild lines the rows up with that again.
void AddJournalEntryScreen::removeLine(int index)
{
    if (m_lines.size() <= 2) {
        accounting_ui::showSnack(this, QStringLiteral("Minimal 2 baris diperlukan"), false);
        return;
    }
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    rebuildRows();
}

// value(i) gives a null pointer for an index out of range, so this lookup and the three below
// return nullptr for a row that does not exist.
AccountPicker* AddJournalEntryScreen::picker(int i) const
{
    return m_rowWidgets.value(i) ? m_rowWidgets[i]->findChild<AccountPicker*>() : nullptr;
}

QLineEdit* AddJournalEntryScreen::debitField(int i) const
{
    return m_rowWidgets.value(i) ? m_rowWidgets[i]->findChild<QLineEdit*>(QStringLiteral("debitField")) : nullptr;
}

QLineEdit* AddJournalEntryScreen::creditField(int i) const
{
    return m_rowWidgets.value(i) ? m_rowWidgets[i]->findChild<QLineEdit*>(QStringLiteral("creditField")) : nullptr;
}

QToolButton* AddJournalEntryScreen::deleteButton(int i) const
{
    return m_rowWidgets.value(i) ? m_rowWidgets[i]->findChild<QToolButton*>(QStringLiteral("deleteLineButton")) : nullptr;
}

// Adds up m_lines and not the field texts. An amount that jeAmountValue() could not read counts as
// zero here.
qint64 AddJournalEntryScreen::totalDebit() const
{
    qint64 sum = 0;
    for (const JournalFormLine& l : m_lines)
        sum += l.debit;
    return sum;
}

qint64 AddJournalEntryScreen::totalCredit() const
{
    qint64 sum = 0;
    for (const JournalFormLine& l : m_lines)
        sum += l.credit;
    return sum;
}

// Equal sides are not enough: a fresh form has 0 on both and must not pass, so the total has to be
// above zero as well.
bool AddJournalEntryScreen::_isBalanced() const
{
    // Whole rupiah: "less than 0.01 apart" is "equal".
    return totalDebit() == totalCredit() && totalDebit() > 0;
}

QString AddJournalEntryScreen::footerText() const
{
    return m_totalDebit->text() + QLatin1Char('\n') + m_totalCredit->text() + QLatin1Char('\n') + m_balance->text();
}

// Has to run after a change to an amount or to the number of lines, since the labels do not update
// themselves. A debit of 100,000 against a credit of 75,000 shows a difference of 25,000 in red.
// With 0 on both sides the difference is 0 and still red, because _isBalanced() asks for a
// positive total.
void AddJournalEntryScreen::refreshFooter()
{
    m_totalDebit->setText(QStringLiteral("Total Debit: ") + CurrencyFormatter::format(double(totalDebit())));
    m_totalCredit->setText(QStringLiteral("Total Kredit: ") + CurrencyFormatter::format(double(totalCredit())));
    const bool balanced = _isBalanced();
    m_balance->setText(balanced ? QStringLiteral("Seimbang")
                                : QStringLiteral("Selisih: ") + CurrencyFormatter::format(double(qAbs(totalDebit() - totalCredit()))));
    m_balance->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: %1;")
                                 .arg(accounting_ui::colorName(balanced ? kJeGreen : kJeRed)));
}

// isHidden() reports whether the label itself was hidden, so the answer does not depend on the
// window being on screen. A field without the errorLabel property gives an empty string.
QString AddJournalEntryScreen::fieldError(QLineEdit* field) const
{
    auto* error = qobject_cast<QLabel*>(field->property("errorLabel").value<QObject*>());
    return error && !error->isHidden() ? error->text() : QString();
}

// Changes only the flag and the icon. The button stays enabled; the m_busy test in _submit() is
// what drops a second click.
void AddJournalEntryScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setIcon(busy ? appIcon(AppIcon::Clock, QColor::fromRgba(AppColors::hint))
                           : appIcon(AppIcon::Check, QColor::fromRgba(AppColors::primary)));
}

// Validates the form, posts the entry and leaves the page on success. The checks run from the
// required texts to the balance to the accounts, and the first group that fails ends the call with
// its own message before anything is sent. A click while busy, or while the form is not the
// current page of the stack, is dropped.
QCoro::Task<> AddJournalEntryScreen::_submit()
{
    if (m_busy || m_stack->currentIndex() != 2)
        co_return;
    bool ok = true;
    // Both fields are gone through before giving up, so two missing texts are reported together,
    // and the message of a field that has since been filled is hidden again.
    for (QLineEdit* field : {m_reference, m_description}) {
        auto* error = qobject_cast<QLabel*>(field->property("errorLabel").value<QObject*>());
        const bool empty = field->text().isEmpty();
        error->setText(QStringLiteral("Wajib diisi"));
        error->setVisible(empty);
        ok = ok && !empty;
    }
    if (!ok)
        co_return;
    if (!_isBalanced()) {
        accounting_ui::showSnack(this, QStringLiteral("Entri harus seimbang (Debit = Kredit)"), true);
        co_return;
    }
    // A line needs an account even when both its amounts are zero. The loop that builds the body
    // dereferences accountId on the strength of this check.
    for (const JournalFormLine& line : std::as_const(m_lines))
        if (!line.accountId) {
            accounting_ui::showSnack(this, QStringLiteral("Semua baris harus memilih akun"), true);
            co_return;
        }
    // Taken before the wait, because the page, and m_container with it, may be out of reach
    // afterwards. self tells whether the page still exists and alive whether the container does;
    // the plain pointer reaches the container without going through this object.
    QPointer<AddJournalEntryScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    ProviderContainer* container = &m_container;
    setBusy(true);
    QJsonArray lines;
    for (const JournalFormLine& line : std::as_const(m_lines))
        lines.append(QJsonObject{{QStringLiteral("account_id"), *line.accountId},
                                 {QStringLiteral("debit"), double(line.debit)},
                                 {QStringLiteral("credit"), double(line.credit)},
                                 {QStringLiteral("description"), line.description}});
    const QJsonObject body{{QStringLiteral("date"), dateForServer(m_date)},
                           {QStringLiteral("reference"), m_reference->text().trimmed()},
                           {QStringLiteral("description"), m_description->text().trimmed()},
                           {QStringLiteral("status"), QStringLiteral("posted")},
                           {QStringLiteral("lines"), lines}};
    // Held in the coroutine's frame, so the repository stays alive until the call has finished.
    std::shared_ptr<accounting::AccountingRepository> repository = m_container.read(accountingRepositoryProvider);
    // A repeat of the same entry after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(body)};
    auto task = repository->createJournalEntry(body, write);
    // What follows runs after a suspension during which the page may have been destroyed, so only
    // locals may be used until self has been tested.
    const VoidResult result = co_await std::move(task);
    // The container is tested first because the reload needs it. The reload does not need the
    // page, so it happens even when the user has left the form meanwhile.
    if (!*alive)
        co_return;
    // Posted, or perhaps posted: the journal and the balances are read again.
    if (result || write.outcomeUnknown()) {
        reloadBooks(*container);
    }
    // A page that is gone or no longer shown gets neither a message nor a pop, since popping then
    // could remove another page.
    if (!self || !isPageStillShown(self))
        co_return;
    if (result) {
        // The page below is fetched before the pop, while the depth still counts this one: at
        // depth 2 it is page 0. The success message goes there because this page is leaving, or to
        // the navigator when nothing lies below. After the pop this object is not touched again.
        Navigator* nav = navigatorHolding(self);
        QWidget* below = nav && nav->depth() > 1 ? nav->pageAt(nav->depth() - 2) : nullptr;
        if (nav)
            nav->pop();
        accounting_ui::showSnack(below ? below : nav, QStringLiteral("Entri Jurnal berhasil diposting"), false, true);
        co_return;
    }
    // On failure, an unknown outcome included, the form stays with what was entered so that the
    // user can try again. The busy state is lifted for that reason; after a success the page is on
    // its way out.
    accounting_ui::showSnack(this, QStringLiteral("Gagal memposting jurnal: ") + result.error(), true);
    setBusy(false);
}
