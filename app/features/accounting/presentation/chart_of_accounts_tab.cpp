/*
 * Shows the chart of accounts as searchable, filterable cards and adds accounts through a form
 * dialog. CoAScreen draws from coaProvider's answer and from its own search text and chip; a
 * change to either ends in rebuild(), which restyles the chips, picks a page of the stack and
 * makes the cards anew. AddAccountDialog checks its two required fields, sends the account through
 * the repository and then invalidates coaProvider. The screen listens to that provider, so the
 * dialog needs no call back into it.
 */
#include "features/accounting/presentation/chart_of_accounts_tab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/request_cards.h"
#include "core/widgets/dialogs.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/presentation/accounting_summary_tab.h"


namespace {

constexpr QRgb kCoaIndigo = 0xFF6366F1;

const QStringList kCoaTypes = {accounting::kAsset, accounting::kLiability, accounting::kEquity, accounting::kRevenue, accounting::kExpense};

QLabel* coaFieldError(QWidget* parent)
{
    QLabel* label = accounting_ui::text(QString(), 12, 400, AppColors::error, parent);
    label->setObjectName(QStringLiteral("fieldError"));
    label->hide();
    return label;
}

} // namespace

// ---- AddAccountDialog

AddAccountDialog::AddAccountDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("addAccountDialog"));
    setWindowTitle(QStringLiteral("Akun Baru"));
    setAccessibleName(QStringLiteral("Akun Baru"));
    setMaximumWidth(450);
    setMinimumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Bank, QColor::fromRgba(kCoaIndigo), 48));
    column->addWidget(icon);
    column->addWidget(accounting_ui::text(QStringLiteral("Akun Baru"), 19, 700, AppColors::textPrimary, this));
    column->addWidget(accounting_ui::text(QStringLiteral("Buat akun baru untuk bagan akun Anda"), 13, 400,
                                          AppColors::textSecondary, this));
    auto addField = [this, column](const QString& label, QWidget* field, QLabel* error) {
        auto* caption = new QLabel(label, this);
        AppTheme::markFieldLabel(caption);
        caption->setBuddy(field);
        field->setAccessibleName(label);
        column->addWidget(caption);
        column->addWidget(field);
        if (error)
            column->addWidget(error);
    };
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setPlaceholderText(QStringLiteral("contoh: 1100"));
    m_codeError = coaFieldError(this);
    addField(QStringLiteral("Kode Akun"), m_code, m_codeError);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("contoh: Kas Kecil"));
    m_nameError = coaFieldError(this);
    addField(QStringLiteral("Nama Akun"), m_name, m_nameError);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeField"));
    // Shows the readable label but keeps the raw type as item data, and it is the raw type that
    // _submit() sends.
    for (const QString& type : kCoaTypes)
        m_type->addItem(accounting::typeLabel(type), type);
    addField(QStringLiteral("Tipe Akun"), m_type, nullptr);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Masukkan deskripsi akun"));
    m_description->setTabChangesFocus(true);
    // Two lines of text plus 20 pixels: a line spacing of 17 gives 17 * 2 + 20 = 54.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 20);
    addField(QStringLiteral("Deskripsi (Opsional)"), m_description, nullptr);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Batal"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(m_cancel);
    m_submit = new QPushButton(QStringLiteral("Buat Akun"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setDefault(true);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
}

QString AddAccountDialog::codeError() const
{
    // The text is set on each check, even a passed one, so the hidden state decides. Unlike
    // isVisible(), isHidden() also holds while the dialog itself is not on screen.
    return m_codeError->isHidden() ? QString() : m_codeError->text();
}

QString AddAccountDialog::nameError() const
{
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

// Locks both buttons while a request is out. The text fields stay editable, but typing there does
// not alter the body _submit() has already built.
void AddAccountDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_submit->setText(busy ? QStringLiteral("\u2026") : QStringLiteral("Buat Akun"));
}

// Validates, sends and reports in one coroutine. Control returns to the event loop at co_await,
// and on resuming the dialog, its parent or the container may be gone. What is needed afterwards
// is therefore copied into locals first and tested before use.
QCoro::Task<> AddAccountDialog::_submit()
{
    if (m_busy)
        co_return;
    auto check = [](QLineEdit* field, QLabel* error, const QString& message) {
        const bool ok = !field->text().isEmpty();
        error->setText(message);
        error->setVisible(!ok);
        return ok;
    };
    // Both checks run before the test below, so two empty fields show two messages in one press.
    // Calling them inside the || would skip the second.
    const bool codeOk = check(m_code, m_codeError, QStringLiteral("Kode wajib diisi"));
    const bool nameOk = check(m_name, m_nameError, QStringLiteral("Nama wajib diisi"));
    if (!codeOk || !nameOk)
        co_return;
    // A QPointer turns null when its widget is destroyed; the shared flag does that job for the
    // container, which is kept as a plain pointer.
    QPointer<AddAccountDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    ProviderContainer* container = &m_container;
    QPointer<QWidget> host = parentWidget();
    setBusy(true);
    const QJsonObject body{{QStringLiteral("code"), m_code->text().trimmed()},
                           {QStringLiteral("name"), m_name->text().trimmed()},
                           {QStringLiteral("type"), m_type->currentData().toString()},
                           {QStringLiteral("description"), m_description->toPlainText().trimmed()},
                           {QStringLiteral("is_active"), true},
                           {QStringLiteral("is_system"), false}};
    // The local shared pointer keeps the repository alive across the wait, even if the container
    // lets go of it.
    std::shared_ptr<accounting::AccountingRepository> repository = m_container.read(accountingRepositoryProvider);
    // A repeat of the same account after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(body)};
    auto task = repository->createAccount(body, write);
    const VoidResult result = co_await std::move(task);
    // The container is tested first, because both the refresh below and the dialog's own reference
    // depend on it.
    if (!*alive)
        co_return;
    // Created, or perhaps created: the chart shows what the server now holds.
    if (result || write.outcomeUnknown())
        container->invalidate(coaProvider);
    // The refresh above runs even when the dialog has gone. From here on members are used, and a
    // dialog closed meanwhile, for example with Escape, gets neither accept() nor a message.
    if (!self || !self->isVisible())
        co_return;
    if (result) {
        accept();
        if (host)
            accounting_ui::showSnack(host, QStringLiteral("Akun berhasil dibuat"), false, true);
        co_return;
    }
    // The form stays open with its entries, so the user can submit again. Without a parent the
    // dialog itself carries the message.
    accounting_ui::showSnack(host ? host.data() : this, QStringLiteral("Gagal membuat akun: ") + result.error(), true);
    setBusy(false);
}

// ---- CoAScreen

const QStringList CoAScreen::kFilterLabels = {QStringLiteral("Semua"),   QStringLiteral("Aset"),
                                              QStringLiteral("Kewajiban"), QStringLiteral("Ekuitas"),
                                              QStringLiteral("Pendapatan"), QStringLiteral("Beban")};

// Takes the raw type, not a chip's label; an unknown type gets grey. This QColor constructor
// ignores alpha, so the six-digit values come out opaque.
QColor CoAScreen::_getTypeColor(const QString& type)
{
    if (type == accounting::kAsset)
        return QColor(0x3B82F6);
    if (type == accounting::kLiability)
        return QColor(0xF59E0B);
    if (type == accounting::kEquity)
        return QColor(0x8B5CF6);
    if (type == accounting::kRevenue)
        return QColor(0x10B981);
    if (type == accounting::kExpense)
        return QColor(0xEF4444);
    return QColor(0x9CA3AF);
}

CoAScreen::CoAScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("CoAScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Cari akun berdasarkan nama atau kode..."));
    m_search->setAccessibleName(QStringLiteral("Cari akun"));
    m_search->addAction(appIcon(AppIcon::Search, QColor::fromRgba(AppColors::hint)), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });

    auto* chips = new QHBoxLayout;
    for (const QString& label : kFilterLabels) {
        auto* chip = new QPushButton(label, this);
        chip->setObjectName(QStringLiteral("chip_") + label);
        chip->setCheckable(true);
        chip->setProperty("label", label);
        chips->addWidget(chip);
        m_chips.append(chip);
        // Uses clicked() because setChecked() in rebuild() does not emit it, so a redraw does not
        // lead back into tapChip().
        connect(chip, &QPushButton::clicked, this, [this, label] { tapChip(label); });
    }
    chips->addStretch();
    layout->addLayout(chips);

    // The pages are 0 busy, 1 failure, 2 empty message and 3 list; rebuild() switches by these
    // numbers.
    std::tie(m_stack, m_error, m_listHost, m_listLayout) = accounting_ui::listStack(
        this, QStringLiteral("Bagan Akun"), QStringLiteral("coaError"), QStringLiteral("coaEmpty"),
        QStringLiteral("Akun tidak ditemukan"), QStringLiteral("Coba sesuaikan pencarian atau filter Anda"));
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableAccounts"), this);
    layout->addWidget(m_unreadableLabel);
    layout->addWidget(m_stack, 1);

    auto* bottom = new QHBoxLayout;
    auto* refresh = new QPushButton(appIcon(AppIcon::Refresh, QColor::fromRgba(AppColors::primary), 18),
                                    QStringLiteral("Muat Ulang"), this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    AppTheme::markTextButton(refresh);
    bottom->addWidget(refresh);
    bottom->addStretch();
    m_addButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 18), QStringLiteral("Tambah Akun"), this);
    m_addButton->setObjectName(QStringLiteral("addAccountButton"));
    bottom->addWidget(m_addButton);
    layout->addLayout(bottom);
    connect(m_addButton, &QPushButton::clicked, this, [this] { showDialog(new AddAccountDialog(m_container, this)); });
    connect(refresh, &QPushButton::clicked, this, [this] { m_container.invalidate(coaProvider); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { m_container.invalidate(coaProvider); });

    // Comes last because rebuild() uses the chips, stack, notice and list made above. The direct
    // call draws the provider's present state, and the listener covers later changes.
    m_container.listen(coaProvider, this, [this] { rebuild(); });
    rebuild();
}

// Serves both typing and calls from code. In the second case setText() fires textChanged, which
// enters this method again; the field then matches, so the nested call goes straight to rebuild()
// and the recursion ends there.
void CoAScreen::setSearch(const QString& text)
{
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    rebuild();
}

void CoAScreen::resetFilters()
{
    // Cleared first, so the rebuild() inside setSearch() already sees both filters gone. That
    // redraw happens even if the search was empty before.
    m_selectedLabel.clear();
    setSearch(QString());
}

// With "Aset" selected, tapping "Aset" empties the choice and "Semua" is drawn as selected, while
// tapping "Beban" moves the choice there.
void CoAScreen::tapChip(const QString& label)
{
    // The selected chip clears the choice again.
    m_selectedLabel = shownChip() == label ? QString() : label;
    rebuild();
}

QString CoAScreen::shownChip() const
{
    return m_selectedLabel.isEmpty() ? QStringLiteral("Semua") : m_selectedLabel;
}

// The label keeps the text of the last failure, so the view is checked before the text is handed
// out.
QString CoAScreen::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

QList<QWidget*> CoAScreen::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget* w = m_listLayout->itemAt(i)->widget())
            out.append(w);
    return out;
}

// Brings chips, notice and page in line with the state. The chips come before the early returns,
// so a tap shows at once even while a reload is running and the former cards are still up.
void CoAScreen::rebuild()
{
    for (QPushButton* chip : std::as_const(m_chips)) {
        const QString label = chip->property("label").toString();
        const bool selected = label == shownChip();
        // A checkable button flips itself when clicked. Without this line, tapping "Semua" while
        // it is selected would leave it unchecked.
        chip->setChecked(selected);
        // The last branch catches whatever label is left, so a further filter needs its own branch
        // or it is drawn in the expense colour.
        const QColor color = label == QLatin1String("Semua") ? QColor(kCoaIndigo) : _getTypeColor(
            label == QLatin1String("Aset") ? accounting::kAsset : label == QLatin1String("Kewajiban") ? accounting::kLiability
            : label == QLatin1String("Ekuitas") ? accounting::kEquity : label == QLatin1String("Pendapatan") ? accounting::kRevenue : accounting::kExpense);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                      "border-radius: 14px; padding: 5px 14px; }")
                                           .arg(color.name())
                                     : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; "
                                                      "border-radius: 14px; padding: 5px 14px; }")
                                           .arg(color.name()));
    }
    const AsyncValue<RecordList<accounting::Account>>& value = m_container.read(coaProvider);
    showUnreadable(m_unreadableLabel, QStringLiteral("akun"), value.hasValue() ? value.value().unreadable : QStringList());
    if (value.isLoading() && !m_shown) {
        m_view = View::Loading;
        m_stack->setCurrentIndex(0);
        return;
    }
    if (value.isLoading())
        return;  // the shown list stays until the reload answers
    // Set for a failure too, so a reload after a failed first load keeps the failure text on
    // screen until the next answer.
    m_shown = true;
    if (accounting_ui::showFailure(value, QStringLiteral("Terjadi Kesalahan: "), m_error, m_stack, 1)) {
        m_view = View::Error;
        return;
    }
    // The old cards go first, or the new matches would be appended below them.
    clearLayout(m_listLayout);
    for (const accounting::Account& account : value.value())
        if (accounting::accountMatches(account, m_searchText, m_selectedLabel))
            m_listLayout->addWidget(buildCard(account, m_listHost));
    // The item count serves as the number of matches. A stretch or spacer added to this layout
    // would count as well and make an empty result show as a list.
    m_view = m_listLayout->count() == 0 ? View::Empty : View::List;
    m_stack->setCurrentIndex(m_view == View::Empty ? 2 : 3);
}

QWidget* CoAScreen::buildCard(const accounting::Account& account, QWidget* parent)
{
    const QColor color = _getTypeColor(account.type);
    QFrame* card = accounting_ui::card(parent, QStringLiteral("accountCard"));
    card->setProperty("accountId", account.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 14, 10);
    QColor tint = color;
    // 30 of 255 is about 12 per cent, a pale wash of the type's colour. name(HexArgb) below keeps
    // that alpha: an asset gives #1e3b82f6.
    tint.setAlpha(30);
    // The first two characters: "1100" gives "11", and a shorter code is shown whole.
    auto* badge = new QLabel(account.code.left(2), card);
    badge->setObjectName(QStringLiteral("codeBadge"));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; font-weight: 800;")
                             .arg(tint.name(QColor::HexArgb), color.name()));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    ElidedLabel* name = accounting_ui::elidedText(account.name, 15, 700, AppColors::textPrimary, card);
    name->setObjectName(QStringLiteral("accountName"));
    texts->addWidget(name);
    auto* meta = new QHBoxLayout;
    QLabel* code = accounting_ui::text(account.code, 11, 500, AppColors::textSecondary, card);
    code->setObjectName(QStringLiteral("accountCode"));
    // Appended to the label's present style, since setting a new one outright would drop it.
    code->setStyleSheet(code->styleSheet() + QStringLiteral("font-family: monospace; background: #F3F4F6; padding: 1px 6px;"));
    meta->addWidget(code);
    QLabel* type = accounting_ui::text(accounting::typeLabel(account.type), 12, 600, color.rgba(), card);
    type->setObjectName(QStringLiteral("accountType"));
    type->setProperty("color", color.name());
    meta->addWidget(type);
    meta->addStretch();
    texts->addLayout(meta);
    row->addLayout(texts, 1);
    QLabel* balance = accounting_ui::text(accounting::formatMoney(account.balance), 15, 700, AppColors::textPrimary, card);
    balance->setObjectName(QStringLiteral("accountBalance"));
    row->addWidget(balance);
    return card;
}
