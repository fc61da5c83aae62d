/*
 * Draws one payment row's method picker and the bottom sheet it opens. A left click, or Space,
 * Return or Enter on the row, starts showSelectionSheet(), which gives the sheet the methods and
 * the chosen id and waits until it closes. A tapped card emits methodChosen; the row's callback
 * gets the id first and the sheet is dismissed after it. Inside the sheet the filter key decides
 * what is shown: setFilter() stores it and rebuildGrid() restyles the chips and builds the cards
 * anew.
 */
#include "features/payment/presentation/payment_selection_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/focus_order.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian text. The NoneBefore and NoneAfter
// texts go around the upper-cased filter key, so each language can place its words on either side:
// "cash" gives "No CASH methods found" and "Metode CASH tidak ditemukan".
const L10nTable paymentPickerTexts({
    {"paymentPickerSelect", "Select Payment", "Pilih Pembayaran"},
    {"paymentPickerAll", "All", "Semua"},
    {"paymentPickerCash", "Cash Payment", "Pembayaran Tunai"},
    {"paymentPickerCard", "Card", "Kartu"},
    {"paymentPickerDigital", "Digital", "Digital"},
    {"paymentPickerNoneBefore", "No ", "Metode "},
    {"paymentPickerNoneAfter", " methods found", " tidak ditemukan"},
    {"paymentPickerClose", "Close", "Tutup"},
});

QString pickerText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The type is matched exactly, letter case included. Whatever is neither "cash" nor "card", an
// empty type too, falls through to the Qr icon.
AppIcon pickerIconFor(const QString& type)
{
    if (type == QLatin1String("cash"))
        return AppIcon::Money;
    if (type == QLatin1String("card"))
        return AppIcon::Payment;
    return AppIcon::Qr;
}

} // namespace

// The shown name, its colour and the tool tip are worked out once, here. No method of the class
// changes m_selectedMethodId afterwards, so a new choice appears on the row when its owner builds
// the widget again.
PaymentSelectionWidget::PaymentSelectionWidget(QList<PaymentMethod> methods, qint64 selectedMethodId,
                                               std::function<void(qint64)> onMethodSelected, bool hideCardFilter,
                                               QWidget* parent)
    : QFrame(parent),
      m_methods(std::move(methods)),
      m_selectedMethodId(selectedMethodId),
      m_onMethodSelected(std::move(onMethodSelected)),
      m_hideCardFilter(hideCardFilter)
{
    // The style sheet below selects by this object name. A plain QFrame rule would also reach the
    // labels inside, since a QLabel is a QFrame, and put a border around them.
    setObjectName(QStringLiteral("PaymentSelectionWidget"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#PaymentSelectionWidget { background: white; border: 1px solid #E5E7EB; "
                                 "border-radius: 8px; } #PaymentSelectionWidget:focus { border-color: %1; }")
                      .arg(AppTheme::colorName(AppColors::primary)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Payment, QColor(AppColors::primary), 24));
    row->addWidget(icon);
    m_name = new QLabel(displayText(), this);
    m_name->setObjectName(QStringLiteral("paymentPickerName"));
    // displayText() falls back to the placeholder when no method has the id, so comparing the two
    // texts tells whether to draw the row dark and bold or grey.
    const bool known = displayText() != pickerText("paymentPickerSelect");
    m_name->setStyleSheet(known ? QStringLiteral("color: #111827; font-weight: 600;")
                                : QStringLiteral("color: #9CA3AF;"));
    // A label otherwise asks for the width of its whole text; with this small minimum a long
    // method name can be squeezed instead of forcing the row wider.
    m_name->setMinimumWidth(20);
    row->addWidget(m_name, 1);
    auto* arrow = new QLabel(QStringLiteral("▾"), this);
    arrow->setStyleSheet(QStringLiteral("color: #6B7280;"));
    row->addWidget(arrow);
    setAccessibleName(pickerText("paymentPickerSelect") + QStringLiteral(": ") + displayText());
    setToolTip(pickerText("paymentPickerSelect"));
}

// The first method with the id wins. An empty list, or an id that is not in it, gives the
// placeholder.
QString PaymentSelectionWidget::displayText() const
{
    for (const PaymentMethod& m : m_methods)
        if (m.id() == m_selectedMethodId)
            return m.name();
    return pickerText("paymentPickerSelect");
}

// Opens on release and only while the pointer is still over the row, so a press can be called off
// by dragging away.
void PaymentSelectionWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The coroutine starts at the call, and letting its Task go does not stop it: the rest
        // runs once the sheet has closed.
        auto task = showSelectionSheet();
        Q_UNUSED(task);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void PaymentSelectionWidget::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // listed.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto task = showSelectionSheet();
        Q_UNUSED(task);
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<void> PaymentSelectionWidget::showSelectionSheet()
{
    // The callback may lead the owner to rebuild its rows and destroy this widget during the wait.
    // The guarded pointer is null then, and the signal at the end is skipped.
    QPointer<PaymentSelectionWidget> self(this);
    auto* sheet = new PaymentSelectionSheet(m_methods, m_selectedMethodId, m_hideCardFilter);
    // 70 % of the window's height.
    sheet->setMinimumHeight(int(window()->height() * 0.7) - 48);
    // Copied so that the lambda holds the callback itself and needs nothing from this widget when
    // a card is tapped.
    auto callback = m_onMethodSelected;
    connect(sheet, &PaymentSelectionSheet::methodChosen, sheet, [sheet, callback](qint64 id) {
        if (callback)
            callback(id);
        if (auto* s = ModalBottomSheet::of(sheet))
            s->dismiss();
    });
    connect(sheet, &PaymentSelectionSheet::closeRequested, sheet, [sheet] {
        if (auto* s = ModalBottomSheet::of(sheet))
            s->dismiss();
    });
    BottomSheetOptions options;
    options.title = pickerText("paymentPickerSelect");
    auto task = showModalBottomSheet(this, sheet, options);
    co_await std::move(task);
    if (self)
        Q_EMIT self->sheetClosed();
}

// hideCardFilter drops just the "card" chip; methods of type "card" stay in m_methods and still
// appear under "all". The chips and m_body must exist before the closing rebuildGrid() call, which
// styles the former and adds the grid to the latter.
PaymentSelectionSheet::PaymentSelectionSheet(QList<PaymentMethod> methods, qint64 selectedMethodId,
                                             bool hideCardFilter, QWidget* parent)
    : QWidget(parent), m_methods(std::move(methods)), m_selectedMethodId(selectedMethodId)
{
    setObjectName(QStringLiteral("PaymentSelectionSheet"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(pickerText("paymentPickerSelect"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("paymentPickerClose"));
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary)));
    close->setAccessibleName(pickerText("paymentPickerClose"));
    close->setToolTip(pickerText("paymentPickerClose"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &PaymentSelectionSheet::closeRequested);
    header->addWidget(close);
    m_body->addLayout(header);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    struct Chip {
        const char* key;
        const char* text;
    };
    // The first string is compared with PaymentMethod::type(), the second is the key of the label.
    // The first must equal the type letter for letter, or its chip lists nothing.
    QList<Chip> list{{"all", "paymentPickerAll"}, {"cash", "paymentPickerCash"}};
    if (!hideCardFilter)
        list.append(Chip{"card", "paymentPickerCard"});
    list.append(Chip{"digital", "paymentPickerDigital"});
    for (const Chip& chip : list) {
        auto* b = new QPushButton(pickerText(chip.text), this);
        b->setObjectName(QStringLiteral("paymentFilterChip"));
        b->setProperty("filterKey", QString::fromLatin1(chip.key));
        b->setCheckable(true);
        const QString key = QString::fromLatin1(chip.key);
        connect(b, &QPushButton::clicked, this, [this, key] { setFilter(key); });
        chips->addWidget(b);
        m_chips.append(b);
    }
    chips->addStretch();
    m_body->addLayout(chips);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    m_body->addWidget(divider);
    rebuildGrid();
}

// Qt toggles a checkable button before it emits clicked, so clicking the active chip again would
// leave it unchecked; rebuildGrid() sets the checked states from m_filter in both cases.
void PaymentSelectionSheet::setFilter(const QString& key)
{
    if (key != m_filter) {
        m_filter = key;
        rebuildGrid();
    } else {
        rebuildGrid();  // keeps the chosen chip checked
    }
}

QList<PaymentMethod> PaymentSelectionSheet::visibleMethods() const
{
    QList<PaymentMethod> out;
    for (const PaymentMethod& m : m_methods)
        if (m_filter == QLatin1String("all") || m.type() == m_filter)
            out.append(m);
    return out;
}

void PaymentSelectionSheet::rebuildGrid()
{
    const QString accent = AppTheme::colorName(AppColors::primary);
    for (QPushButton* chip : std::as_const(m_chips)) {
        const bool on = chip->property("filterKey").toString() == m_filter;
        chip->setChecked(on);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; "
                                                "border-radius: 14px; padding: 4px 14px; border: none; }")
                                     .arg(accent)
                               : QStringLiteral("QPushButton { background: #F3F4F6; color: #374151; font-weight: "
                                                "700; border: 1px solid #D1D5DB; border-radius: 14px; padding: 4px "
                                                "14px; }"));
    }
    // The old grid is deleted only when control is back in the event loop. Until then the sheet
    // has two children with the same object name, and m_grid points to the new one.
    if (m_grid)
        m_grid->deleteLater();
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("paymentMethodGrid"));
    const QList<PaymentMethod> shown = visibleMethods();
    if (shown.isEmpty()) {
        auto* column = new QVBoxLayout(m_grid);
        column->addStretch();
        auto* icon = new QLabel(m_grid);
        icon->setPixmap(appIconPixmap(AppIcon::Search, QColor(AppColors::hint), 48));
        icon->setAlignment(Qt::AlignCenter);
        const QString text = pickerText("paymentPickerNoneBefore") + m_filter.toUpper()
                             + pickerText("paymentPickerNoneAfter");
        auto* label = new QLabel(text, m_grid);
        label->setObjectName(QStringLiteral("paymentPickerEmpty"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #6B7280;"));
        column->addWidget(icon);
        column->addWidget(label);
        column->addStretch();
    } else {
        auto* grid = new QGridLayout(m_grid);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setSpacing(16);
        for (int i = 0; i < shown.size(); ++i) {
            const PaymentMethod& m = shown[i];
            const bool chosen = m.id() == m_selectedMethodId;
            auto* card = new QPushButton(m_grid);
            card->setObjectName(QStringLiteral("paymentMethodCard"));
            card->setProperty("methodId", m.id());
            card->setProperty("selected", chosen);
            card->setMinimumSize(150, 100);
            card->setAccessibleName(m.name());
            const QColor color = chosen ? QColor(AppColors::primary) : QColor(AppColors::textSecondary);
            card->setIcon(QIcon(appIconPixmap(pickerIconFor(m.type()), color, 28)));
            card->setIconSize(QSize(28, 28));
            card->setText(m.name() + QLatin1Char('\n') + m.type().toUpper());
            card->setStyleSheet(chosen ? QStringLiteral("QPushButton { border: 2px solid %1; background: #ECFDF5; "
                                                        "color: %1; font-weight: 700; border-radius: 12px; }")
                                             .arg(accent)
                                       : QStringLiteral("QPushButton { border: 1px solid #E5E7EB; background: white; "
                                                        "color: #111827; font-weight: 700; border-radius: 12px; }"));
            // The card's lambda outlives the local list that m refers into, so it captures the id
            // by value.
            const qint64 id = m.id();
            connect(card, &QPushButton::clicked, this, [this, id] { Q_EMIT methodChosen(id); });
            // Fills row by row, two to a row: index 3 lands in row 1, column 1.
            grid->addWidget(card, i / 2, i % 2);
        }
        // Gives the spare height to the first row below the cards, which keeps them at the top.
        // Five methods use rows 0 to 2, and (5 + 1) / 2 = 3 is the empty row that stretches.
        grid->setRowStretch(int((shown.size() + 1) / 2), 1);
    }
    m_body->addWidget(m_grid, 1);
    // The cards are made after the chips (and again on every filter): Shift+Tab must meet them
    // where Tab does.
    setTabOrderAsLaidOut(this);
}
