/*
 * Shows the store's membership levels and lets the user add, edit and delete them. The screen
 * holds a stack of four pages and picks one in rebuild() from the state of
 * membershipLevelListProvider, which it reads anew on each change. Neither dialog hands anything
 * back to the screen: writes go through the list's notifier, which fetches the levels again, and
 * the cards follow from that. An edit is first merged with the level as the server holds it now,
 * then sent under a key that marks repeats. Since dialog and container can both go during a wait,
 * the code checks for them after each answer before touching a member.
 */
#include "features/crm/presentation/membership_level_screen.h"

#include <QCheckBox>
#include <QColor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/crm/data/customer_repository.h"
#include "features/crm/presentation/customer_list_model.h"
#include "features/crm/providers/customer_providers.h"

namespace {

// A level's number as its field shows it.
QString levelNumberText(double v)
{
    // Serves both the card's line and the dialog's discount field, so a discount looks the same in
    // the two places.
    return crmDecimalText(v);
}

} // namespace

// Takes the text with or without the leading "#". "#6200EE" loses its "#", parses as 0x6200EE and
// becomes 0xFF6200EE once the alpha byte is set. Empty text fails to parse and ends in the
// fallback colour.
QColor membershipLevelColor(const QString& hexColor)
{
    QString hex = hexColor;
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    // A successful parse is not enough: "FFF" is valid hex but would come out as 0x000FFF, a blue,
    // and eight digits would spill into the alpha byte. So exactly six characters are asked for.
    if (!ok || hex.size() != 6)
        return QColor(0x62, 0x00, 0xEE);
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// ---- MembershipLevelScreen

MembershipLevelScreen::MembershipLevelScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("MembershipLevelScreen"));
    setWindowTitle(QStringLiteral("Level Membership"));
    auto* add = makeHeaderIconButton(AppIcon::Plus, QStringLiteral("Tambah Level Membership"), this);
    add->setObjectName(QStringLiteral("membershipLevelAdd"));
    connect(add, &QToolButton::clicked, this, [this] { _showAddEditLevelDialog(); });
    PageHeader::of(this)->addAction(add);

    auto* column = new QVBoxLayout(this);
    // rebuild() picks pages by number, so the order in which they are added here is fixed: 0 busy,
    // 1 error, 2 empty, 3 cards. A page put in between means changing the numbers there too.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    auto* busyPage = new QWidget(m_stack);
    auto* busyColumn = new QVBoxLayout(busyPage);
    auto* busy = new QProgressBar(busyPage);
    // A range of 0 to 0 makes Qt draw a moving bar without a percentage, as the length of the wait
    // is not known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(240);
    busy->setAccessibleName(QStringLiteral("Memuat level"));
    busyColumn->addStretch(1);
    busyColumn->addWidget(busy, 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    m_stack->addWidget(busyPage);

    m_error = new QLabel(m_stack);
    m_error->setObjectName(QStringLiteral("membershipLevelError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);

    auto* empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("membershipLevelEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* medal = new QLabel(empty);
    medal->setPixmap(appIconBadge(AppIcon::ShieldCheck, QColor(0x9E, 0x9E, 0x9E), 72));
    emptyColumn->addWidget(medal, 0, Qt::AlignCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("Belum ada level membership"), empty);
    QFont ef = emptyTitle->font();
    ef.setBold(true);
    emptyTitle->setFont(ef);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignCenter);
    emptyColumn->addWidget(new QLabel(QStringLiteral("Tambahkan level membership untuk pelanggan Anda"), empty), 0,
                           Qt::AlignCenter);
    auto* first = new QPushButton(QStringLiteral("Tambah Level Pertama"), empty);
    first->setObjectName(QStringLiteral("membershipLevelAddFirst"));
    connect(first, &QPushButton::clicked, this, [this] { _showAddEditLevelDialog(); });
    emptyColumn->addWidget(first, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(QStringLiteral("membershipLevelCards"));
    m_cardColumn = new QVBoxLayout(m_cards);
    // The stretch pushes the cards to the top and must stay the last item: rebuild() clears down
    // to it and inserts in front of it.
    m_cardColumn->addStretch(1);
    scroll->setWidget(m_cards);
    m_stack->addWidget(scroll);

    // rebuild() reads the state itself instead of being handed it, so one function serves the
    // later changes and the first display just below.
    m_container.listen(membershipLevelListProvider, this, [this] { rebuild(); });
    rebuild();
}

// The order of the checks matters: value() is read only after loading and error are ruled out. The
// early returns leave old cards in place but hidden, because the card page is cleared only when
// there are new levels to show.
void MembershipLevelScreen::rebuild()
{
    const AsyncValue<QList<MembershipLevel>>& state = m_container.read(membershipLevelListProvider).state();
    if (state.isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        m_error->setText(QStringLiteral("Error: ") + state.error());
        m_stack->setCurrentIndex(1);
        return;
    }
    if (state.value().isEmpty()) {
        m_stack->setCurrentIndex(2);
        return;
    }
    // Stops at one item, the stretch. takeAt() gives up the layout item, which must be deleted by
    // hand, but does not delete the widget it stood for. The widget goes by deleteLater(), so a
    // card is not destroyed while one of its own buttons may still be handling a click.
    while (m_cardColumn->count() > 1) {
        QLayoutItem* item = m_cardColumn->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Inserting at count() - 1 keeps the list's order: with only the stretch, count() is 1 and the
    // first card lands at 0; then count() is 2 and the second lands at 1, still before the
    // stretch.
    for (const MembershipLevel& level : state.value())
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, buildCard(level));
    m_stack->setCurrentIndex(3);
}

// The card is a child of m_cards from the start, but it gets its place only when rebuild() inserts
// it into the column.
QWidget* MembershipLevelScreen::buildCard(const MembershipLevel& level)
{
    auto* card = new QFrame(m_cards);
    card->setObjectName(QStringLiteral("membershipLevelCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAccessibleName(level.name());
    auto* row = new QHBoxLayout(card);
    auto* badge = new QLabel(crmInitial(level.name()), card);
    badge->setObjectName(QStringLiteral("levelBadge"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    // The stored colour text does not go into the style sheet as it is; it passes through
    // membershipLevelColor(), so what arrives is a well-formed "#rrggbb". The radius of 20 is half
    // the fixed size of 40, which makes the badge round.
    badge->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:20px;font-weight:bold;")
                             .arg(membershipLevelColor(level.hexColor()).name()));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout();
    auto* nameRow = new QHBoxLayout();
    // A long name is cut with "…" rather than pushing the edit and delete buttons off the card.
    auto* name = new ElidedLabel(card);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setFullText(level.name());
    name->setObjectName(QStringLiteral("levelName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    nameRow->addWidget(name);
    if (level.isDefault()) {
        auto* chip = new QLabel(QStringLiteral("Default"), card);
        chip->setObjectName(QStringLiteral("levelDefaultChip"));
        chip->setStyleSheet(QStringLiteral("background:#E0E0E0;border-radius:8px;padding:1px 8px;font-size:11px;"));
        nameRow->addWidget(chip);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    // Both values go in with one arg() call, so text put in for the first is not searched for
    // place markers again. The last "%" has no digit after it and stays as the percent sign.
    auto* line = new QLabel(QStringLiteral("Min Poin: %1 | Diskon: %2%")
                                .arg(crmWholeNumber(level.minPoints()), levelNumberText(level.discountPercent())),
                            card);
    line->setObjectName(QStringLiteral("levelLine"));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("levelEdit"));
    edit->setIcon(appIcon(AppIcon::Pencil, QColor(0x61, 0x61, 0x61)));
    edit->setAccessibleName(QStringLiteral("Ubah ") + level.name());
    edit->setToolTip(QStringLiteral("Ubah"));
    // The level is captured by value: the reference points into the list of the current state,
    // which is replaced by the next fetch while the button may still be there.
    connect(edit, &QToolButton::clicked, this, [this, level] { _showAddEditLevelDialog(level); });
    row->addWidget(edit);
    auto* del = new QToolButton(card);
    del->setObjectName(QStringLiteral("levelDelete"));
    del->setIcon(appIcon(AppIcon::Delete, QColor(0xD3, 0x2F, 0x2F)));
    del->setAccessibleName(QStringLiteral("Hapus ") + level.name());
    del->setToolTip(QStringLiteral("Hapus"));
    connect(del, &QToolButton::clicked, this, [this, level] { confirmDelete(level); });
    row->addWidget(del);
    return card;
}

// The level is taken by value because a coroutine's reference parameter could dangle over a wait.
// Without a level the dialog works in add mode.
QCoro::Task<void> MembershipLevelScreen::_showAddEditLevelDialog(std::optional<MembershipLevel> level)
{
    auto* dialog = new MembershipLevelDialog(m_container, std::move(level), this);
    // Sent before the wait, since whatever stands after it runs only when the dialog has closed. A
    // listener thus gets the dialog while it can still be used.
    Q_EMIT dialogOpened(dialog);
    auto task = showDialog(dialog);
    co_await std::move(task);
}

// Asks first, and sends the delete from the confirm button while the dialog is still open. Success
// closes the dialog; a refusal shows a snack bar and leaves it open for another try. The card goes
// when the notifier's new fetch arrives, not here.
QCoro::Task<void> MembershipLevelScreen::confirmDelete(MembershipLevel level)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("deleteLevelDialog"));
    dialog->setWindowTitle(QStringLiteral("Hapus Level?"));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Hapus Level?"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Apakah Anda yakin ingin menghapus level membership ini?"), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Batal"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* confirm = new QPushButton(QStringLiteral("Hapus"), dialog);
    confirm->setObjectName(QStringLiteral("deleteLevelConfirm"));
    confirm->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The handler below gets the container and the id rather than the screen, so it has no need of
    // the screen once the answer comes.
    ProviderContainer* container = &m_container;
    const qint64 id = level.id();
    QPointer<QDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, dialog, [container, id, guard, confirm]() -> QCoro::Task<void> {
        // Copies: the lambda object may go before the answer.
        ProviderContainer* c = container;
        const qint64 levelId = id;
        QPointer<QDialog> d = guard;
        QPointer<QPushButton> button = confirm;
        // Taken before the request, because after the wait the container itself may be gone and
        // could no longer be asked.
        auto alive = c->aliveFlag();
        // Off until the answer is in, so that a second click does not send a second delete.
        button->setEnabled(false);
        auto task = c->read(membershipLevelListProvider).deleteLevel(levelId);
        const VoidResult deleted = co_await std::move(task);
        // With the container or the dialog gone there is nobody left to tell. The delete itself is
        // not undone by this.
        if (!*alive || !d)
            co_return;
        if (button)
            button->setEnabled(true);
        if (deleted) {
            d->accept();
            co_return;
        }
        if (auto* messenger = ScaffoldMessenger::of(d))
            messenger->showSnackBar(deleted.error(), SnackBarKind::Error);
    });
    Q_EMIT dialogOpened(dialog);
    auto task = showDialog(dialog);
    co_await std::move(task);
}

// ---- MembershipLevelDialog

MembershipLevelDialog::MembershipLevelDialog(ProviderContainer& container, std::optional<MembershipLevel> level,
                                             QWidget* parent)
    : QDialog(parent), m_container(container), m_level(std::move(level))
{
    // m_level decides between the two modes throughout the dialog: set, the fields start from that
    // level; empty, from a blank name, zeros and an unticked default box.
    setObjectName(QStringLiteral("MembershipLevelDialog"));
    const QString title = m_level ? QStringLiteral("Ubah Level Membership") : QStringLiteral("Tambah Level Membership");
    setWindowTitle(title);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPixelSize(18);
    heading->setFont(hf);
    column->addWidget(heading);
    auto* form = new QFormLayout();
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_name = new QLineEdit(m_level ? m_level->name() : QString(), this);
    m_name->setObjectName(QStringLiteral("levelNameField"));
    form->addRow(QStringLiteral("Nama Level (cth: Gold)"), m_name);
    // save() compares this field with amountFieldText() of the same value to see whether it was
    // touched. Both places must use the same formatter, or an untouched minimum would count as
    // edited.
    m_minPoints = new QLineEdit(m_level ? amountFieldText(m_level->minPoints()) : QStringLiteral("0"), this);
    m_minPoints->setObjectName(QStringLiteral("levelMinPointsField"));
    m_minPoints->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(QStringLiteral("Minimal Poin"), m_minPoints);
    m_discount = new QLineEdit(m_level ? levelNumberText(m_level->discountPercent()) : QStringLiteral("0"), this);
    m_discount->setObjectName(QStringLiteral("levelDiscountField"));
    m_discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(QStringLiteral("Diskon (%)"), m_discount);
    column->addLayout(form);
    m_default = new QCheckBox(QStringLiteral("Level Default"), this);
    m_default->setObjectName(QStringLiteral("levelDefaultBox"));
    m_default->setChecked(m_level && m_level->isDefault());
    column->addWidget(m_default);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("levelDialogError"));
    m_error->setStyleSheet(QStringLiteral("color:#B3261E;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Batal"), this);
    cancel->setObjectName(QStringLiteral("levelDialogCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Simpan"), this);
    m_save->setObjectName(QStringLiteral("levelDialogSave"));
    // Makes Enter in one of the fields press this button.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
}

// Runs in three stages: check the fields without any wait, for an edit merge with the server's
// present level, then send. Every failure leaves the dialog open with what was typed; only an
// accepted save closes it.
QCoro::Task<void> MembershipLevelDialog::save()
{
    // The disabled button alone would not do, as save() is public and can be called without it. No
    // wait lies between this check and setting the flag, so two calls cannot both get through.
    if (m_saving)
        co_return;
    // Left as the dialog showed it, the minimum stays as stored (a fraction from elsewhere too).
    const bool pointsAsShown = m_level && m_minPoints->text() == amountFieldText(m_level->minPoints());
    const std::optional<double> minPoints =
        pointsAsShown ? std::optional<double>(m_level->minPoints()) : crmReadPoints(m_minPoints->text());
    if (!minPoints) {
        m_error->setText(QStringLiteral("Minimal Poin harus bilangan bulat 0 atau lebih (contoh: 1.500)"));
        m_error->show();
        m_minPoints->setFocus();
        co_return;
    }
    // The discount is a percentage: it reads a decimal comma as the others do.
    const std::optional<double> discount = parseDecimalText(m_discount->text());
    if (!discount) {
        m_error->setText(QStringLiteral("Minimal Poin dan Diskon harus berupa angka (contoh: 100 atau 7,5)"));
        m_error->show();
        co_return;
    }
    // Above 100 % the member would pay less than nothing.
    if (*discount < 0 || *discount > 100) {
        m_error->setText(QStringLiteral("Diskon harus antara 0 dan 100%"));
        m_error->show();
        m_discount->setFocus();
        co_return;
    }
    // An id of 0 stands for a level not yet stored. The dialog has no field for the colour, so an
    // edit carries the old one along, and a new level gets the same violet that
    // membershipLevelColor() falls back to.
    MembershipLevelFields f;
    f.id = m_level ? m_level->id() : 0;
    f.name = m_name->text();
    f.minPoints = *minPoints;
    f.discountPercent = *discount;
    f.isDefault = m_default->isChecked();
    f.hexColor = m_level ? m_level->hexColor() : QStringLiteral("#6200EE");
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    // Each wait below is followed by a check of both: self turns null when the dialog is
    // destroyed, and the flag tells whether the container still exists. Members, and the notifier
    // reference taken here, are used only after that check.
    QPointer<MembershipLevelDialog> self(this);
    auto alive = m_container.aliveFlag();
    MembershipLevelListNotifier& levels = m_container.read(membershipLevelListProvider);
    MembershipLevel level(std::move(f));
    if (m_level) {
        // Only what the user changed goes, over the level as head office holds it now.
        std::shared_ptr<MembershipRepository> repository = m_container.read(membershipRepositoryProvider);
        const qint64 id = m_level->id();
        auto reading = repository->getMembershipLevels();
        const Result<QList<MembershipLevel>> all = co_await std::move(reading);
        if (!self || !*alive)
            co_return;
        // Starts out as a failure, carrying the read's own error or, if the list came, "not
        // found". The loop replaces it only when the id turns up, so a level deleted elsewhere
        // reaches the merge as an error.
        Result<QJsonObject> current = Err(all ? QStringLiteral("level %1 not found").arg(id) : all.error());
        // After a failed read the loop runs over an empty list and leaves the error standing.
        for (const MembershipLevel& l : all ? *all : QList<MembershipLevel>())
            if (l.id() == id)
                current = l.toJson();
        // Gives JSON keys the labels the user sees in the form; a key without a label here is
        // passed on as it is.
        const EditFieldNames names{[](const QString& key) {
                                       return key == QLatin1String("min_points")         ? QStringLiteral("Minimal Poin")
                                              : key == QLatin1String("discount_percent") ? QStringLiteral("Diskon (%)")
                                              : key == QLatin1String("name")             ? QStringLiteral("Nama Level")
                                                                                         : key;
                                   },
                                   {}};
        // Three versions go in: the level as the dialog was opened with, as the form has it now,
        // and as the server holds it. Comparing the first two tells what the user changed.
        auto merging = editToSend(this, m_level->toJson(), level.toJson(), current, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self || !*alive)
            co_return;
        // No body means nothing is sent. The dialog is unlocked again, and a message appears only
        // if there is a refusal to show.
        if (!edit.body) {
            m_saving = false;
            m_save->setEnabled(true);
            if (!edit.refusal.isEmpty()) {
                m_error->setText(edit.refusal);
                m_error->show();
            }
            co_return;
        }
        QJsonObject merged = *edit.body;
        merged.insert(QStringLiteral("id"), id);
        if (Result<MembershipLevel> read = MembershipLevel::fromJson(merged))
            level = *read;
    }
    // A repeat of the same save after an unknown outcome goes under the same key, so a second
    // press does not make the level twice.
    QJsonObject content = level.toJson();
    content.insert(QStringLiteral("id"), level.id());
    const KeyedWrite write{m_key.forBody(content)};
    Result<MembershipLevel> saved;
    if (m_level) {
        // The id comes from m_level, not from the level being moved away in the same call.
        auto task = levels.updateLevel(m_level->id(), std::move(level), write);
        saved = co_await std::move(task);
    } else {
        auto task = levels.addLevel(std::move(level), write);
        saved = co_await std::move(task);
    }
    if (!self || !*alive)
        co_return;
    // Unlocked before the result is looked at, so after a refusal the user can correct the fields
    // and press again. The key holder lives as long as the dialog and is there for that second
    // press.
    m_saving = false;
    m_save->setEnabled(true);
    if (!saved) {
        m_error->setText(saved.error());
        m_error->show();
        co_return;
    }
    accept();
}
