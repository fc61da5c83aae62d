/*
 * Shows a dialog that searches suppliers while the user types and hands back the one picked. A
 * change of the search text, the retry button and the constructor each start a fetch, which shows
 * the busy page, waits for the repository and then rebuilds the cards or shows the empty or error
 * page. A generation counter shared by the running fetches lets only the newest one touch the
 * widgets. Clicking a card stores its supplier and accepts the dialog, and showSupplierPicker
 * wraps the whole exchange into one awaitable call.
 */
#include "features/purchasing/presentation/supplier_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/purchasing/data/supplier_repository.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

namespace {

// A card that chooses its supplier when clicked or activated from the keyboard.
class SupplierPickerCard : public QPushButton {
public:
    // Lays labels out on top of a push button, so focus, keyboard activation and clicked() come
    // from QPushButton itself. The children let mouse events through, so a press anywhere on the
    // card reaches the button. Contact and phone are optional, and a supplier without them simply
    // gets no such row.
    SupplierPickerCard(const Supplier& supplier, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("supplierPickerCard"));
        setAccessibleName(supplier.name());
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton#supplierPickerCard{background:white;border:1px solid #E0E0E0;"
                                     "border-radius:14px;text-align:left;} QPushButton#supplierPickerCard:focus{"
                                     "border:2px solid #2BB390;}"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto* tile = new QLabel(this);
        tile->setPixmap(appIconBadge(AppIcon::Store, QColor(0x2B, 0xB3, 0x90), 40));
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(tile);
        auto* texts = new QVBoxLayout();
        // Cut with "…" to the dialog's width; the whole name stays in its tooltip.
        auto* name = new ElidedLabel(this);
        name->setObjectName(QStringLiteral("supplierPickerName"));
        name->setStyleSheet(QStringLiteral("font-weight:bold;"));
        name->setFullText(supplier.name());
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (supplier.contactName()) {
            QWidget* contact = purchasing_ui::infoRow(AppIcon::Person, *supplier.contactName(), this, true);
            contact->setObjectName(QStringLiteral("supplierPickerContact"));
            contact->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(contact);
        }
        row->addLayout(texts, 1);
        if (supplier.phone()) {
            QWidget* phone = purchasing_ui::infoRow(AppIcon::Phone, *supplier.phone(), this);
            phone->setObjectName(QStringLiteral("supplierPickerPhone"));
            phone->setStyleSheet(QStringLiteral("background:#F5F5F5;border-radius:8px;"));
            phone->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(phone);
        }
        setMinimumHeight(64);
    }
    // QPushButton works out its own hint from its text and icon, both unset here, and ignores the
    // layout. The layout's hint keeps the card large enough for the labels inside it.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

} // namespace

// Builds all four pages once; later fetches only switch between them and replace the cards. The
// connections and the first fetch at the end use m_search, m_stack, m_error and m_listColumn, so
// these must exist by then.
SupplierPicker::SupplierPicker(ProviderContainer& container, QWidget* parent) : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("SupplierPicker"));
    setWindowTitle(purchasingText("supplierTitle"));
    setModal(true);
    resize(500, 650);
    setMaximumSize(500, 650);
    setStyleSheet(QStringLiteral("QDialog#SupplierPicker{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("supplierPickerClose"));
    close->setIcon(appIcon(AppIcon::Close, QColor(0x61, 0x61, 0x61)));
    close->setAccessibleName(purchasingText("supplierClose"));
    close->setToolTip(purchasingText("supplierClose"));
    // Rejecting leaves m_chosen empty, because only choose() writes it.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    column->addWidget(purchasing_ui::sectionHeader(purchasingText("supplierTitle"), purchasingText("supplierPickerSubtitle"),
                                                   close, this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("supplierPickerSearch"));
    m_search->setPlaceholderText(purchasingText("supplierSearch"));
    m_search->setAccessibleName(purchasingText("supplierSearch"));
    m_search->addAction(appIcon(AppIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    // Every change is a new search, at once, untrimmed.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search_text = text;
        fetch();
    });
    column->addWidget(m_search);

    // Pages must be added in the order of the View enum, since showView uses the enum value as the
    // index: Loading 0, List 1, Empty 2, Error 3.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(makeBusyPage(purchasingText("supplierLoading")));
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(m_listPage);
    m_listColumn->setContentsMargins(0, 8, 0, 8);
    m_listColumn->setSpacing(8);
    // The stretch stays the last item of the column and pushes the cards to the top; fetch()
    // counts on it when it inserts cards.
    m_listColumn->addStretch(1);
    scroll->setWidget(m_listPage);
    m_stack->addWidget(scroll);

    auto* empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("supplierPickerEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconBadge(AppIcon::Store, QColor(0x9E, 0x9E, 0x9E), 96));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignCenter);
    auto* emptyTitle = new QLabel(purchasingText("supplierNoneFound"), empty);
    emptyTitle->setStyleSheet(QStringLiteral("font-weight:bold;"));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignCenter);
    auto* emptyHint = new QLabel(purchasingText("supplierTryAnotherName"), empty);
    emptyHint->setStyleSheet(QStringLiteral("color:#757575;"));
    emptyColumn->addWidget(emptyHint, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto* errorPage = new QWidget(m_stack);
    auto* errorColumn = new QVBoxLayout(errorPage);
    errorColumn->addStretch(1);
    auto* errorIcon = new QLabel(errorPage);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor::fromRgba(purchasing_ui::kRed), 48));
    errorColumn->addWidget(errorIcon, 0, Qt::AlignCenter);
    m_error = purchasing_ui::centredText(errorPage, true);
    m_error->setObjectName(QStringLiteral("supplierPickerError"));
    errorColumn->addWidget(m_error);
    m_retry = new QPushButton(purchasingText("supplierRetry"), errorPage);
    m_retry->setObjectName(QStringLiteral("supplierPickerRetry"));
    // Repeats the search with the text last stored, so a retry asks for the same suppliers as the
    // failed attempt.
    connect(m_retry, &QPushButton::clicked, this, [this] { fetch(); });
    errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(errorPage);
    column->addWidget(m_stack, 1);

    m_search->setFocus();
    // The first load runs with an empty search text. The coroutine starts at once and the returned
    // task is not needed, because fetch() reports through the view and the fetched() signal.
    fetch();
}

void SupplierPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing starts searching at once.
    m_search->setFocus(Qt::OtherFocusReason);
}

// The label keeps its last message after a later search succeeds, so the view decides whether that
// message still counts.
QString SupplierPicker::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Changes the stored view and the visible page together, so view() agrees with what is on screen.
void SupplierPicker::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

// Each call takes the next generation number before waiting. If the calls numbered 2 and 3 are
// both under way and 3 answers first, 3 fills the list, and the late answer of 2 finds
// m_generation at 3 and changes nothing but the answer count.
QCoro::Task<void> SupplierPicker::fetch()
{
    const int generation = ++m_generation;
    showView(View::Loading);
    // The dialog or the container may be gone when the wait ends. Both guards are taken before it
    // and checked before any member is touched.
    QPointer<SupplierPicker> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(supplierRepositoryProvider);
    auto task = repository->getSuppliers(m_search_text);
    const Result<RecordList<Supplier>> result = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    ++m_answers;
    // A later search replaced this one: its answer is dropped.
    if (generation != m_generation)
        co_return;
    // Cards and suppliers are emptied together, also when the search failed, so that card i always
    // stands for m_suppliers[i] and choose() cannot pick from an older result.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_suppliers.clear();
    if (!result) {
        m_error->setText(result.error());
        showView(View::Error);
    } else if (result->isEmpty()) {
        showView(View::Empty);
    } else {
        m_suppliers = *result;
        for (qsizetype i = 0; i < m_suppliers.size(); ++i) {
            auto* card = new SupplierPickerCard(m_suppliers.at(i), m_listPage);
            connect(card, &QPushButton::clicked, this, [this, i] { choose(int(i)); });
            // Inserting just before the trailing stretch keeps the order of the answer: the first
            // card goes to index 0, the second to index 1, and so on.
            m_listColumn->insertWidget(m_listColumn->count() - 1, card);
            m_cards.append(card);
        }
        showView(View::List);
    }
    // Emitted once the view and the cards are final; a dropped answer returns earlier and emits
    // nothing.
    Q_EMIT fetched();
}

// An index outside the current list is ignored and the dialog stays open. The supplier is stored
// before accept(), so it is readable as soon as the dialog reports its result.
void SupplierPicker::choose(int index)
{
    if (index < 0 || index >= m_suppliers.size())
        return;
    m_chosen = m_suppliers.at(index);
    accept();
}

QCoro::Task<std::optional<Supplier>> showSupplierPicker(ProviderContainer& container, QWidget* parent)
{
    auto* picker = new SupplierPicker(container, parent);
    auto task = showDialog(picker, [](SupplierPicker& p) { return p.chosen(); });
    // The outer optional tells whether the dialog gave a result at all, the inner one is what
    // chosen() held. Both kinds of nothing reach the caller as a plain nullopt.
    const std::optional<std::optional<Supplier>> result = co_await std::move(task);
    if (!result)
        co_return std::nullopt;
    const std::optional<Supplier> chosen = *result;
    co_return chosen;
}
