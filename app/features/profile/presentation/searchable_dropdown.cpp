/*
 * Shows a choice as a button with a clear button beside it, and opens a popup with a search line
 * over a list. The list rows mirror m_items and carry the item id in a data role, so picks are
 * made by id and not by text or row. Mouse, keyboard and the search line's Return key meet in
 * choose(), which stores the id and emits selectionChanged. setCurrent() and clear() change the
 * choice silently. Changes to the items or the choice end in refreshButton(), which keeps the
 * button in step.
 */
#include "features/profile/presentation/searchable_dropdown.h"

#include <QFrame>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_button.h"

namespace {

constexpr int kMenuMaxHeight = 350;
constexpr int kIdRole = Qt::UserRole + 1;

// A list view sizes its rows for unbounded width, so a long name would never wrap and would run
// off the menu: size each row for the width the list has.
class WrappingDelegate : public QStyledItemDelegate {
public:
    // The list is also the parent: a view does not take ownership of its delegate, so this is what
    // deletes it, and it keeps m_list valid for the delegate's life.
    explicit WrappingDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The viewport leaves out the vertical scroll bar. The floor of 1 keeps the rectangle
        // valid before the list has been laid out.
        const int width = std::max(1, m_list->viewport()->width());
        QStyleOptionViewItem bounded(option);
        bounded.rect = QRect(0, 0, width, std::max(1, option.rect.height()));
        // One word longer than the row cannot wrap: it is cut with "…" instead.
        QSize size = QStyledItemDelegate::sizeHint(bounded, index);
        size.setWidth(std::min(size.width(), width));
        return size;
    }

private:
    QListWidget* m_list;
};

} // namespace

SearchableDropdown::SearchableDropdown(const QString& label, const QString& searchLabel, QWidget* parent)
    : QWidget(parent), m_label(label)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_button = new ElidedButton(this);
    // A long choice keeps a few characters at the narrowest; its whole text is in the tooltip.
    m_button->setMinimumShownText(QStringLiteral("xxxxxxxx\u2026"));
    m_button->setToolTipWhenCut(true);
    m_button->setObjectName(QStringLiteral("dropdownButton"));
    m_button->setSizePolicy(QSizePolicy::Preferred, m_button->sizePolicy().verticalPolicy());
    AppTheme::markFieldButton(m_button);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("dropdownClear"));
    m_clear->setIcon(appIcon(AppIcon::Close, QColor::fromRgba(AppColors::textSecondary), 18));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(QStringLiteral("Hapus pilihan ") + label);
    m_clear->setToolTip(m_clear->accessibleName());
    layout->addWidget(m_button, 1);
    layout->addWidget(m_clear);

    // Qt::Popup makes the frame a window of its own that closes on a click outside it, while the
    // parent still owns and deletes it.
    m_menu = new QFrame(this, Qt::Popup);
    m_menu->setObjectName(QStringLiteral("dropdownMenu"));
    m_menu->setFrameShape(QFrame::StyledPanel);
    AppTheme::markPopup(m_menu);
    m_menu->setMaximumHeight(kMenuMaxHeight);
    auto* menuLayout = new QVBoxLayout(m_menu);
    menuLayout->setContentsMargins(6, 6, 6, 6);
    menuLayout->setSpacing(6);
    m_search = new QLineEdit(m_menu);
    m_search->setObjectName(QStringLiteral("dropdownSearch"));
    m_search->setPlaceholderText(searchLabel);
    m_search->setAccessibleName(searchLabel);
    m_search->setClearButtonEnabled(true);
    m_list = new QListWidget(m_menu);
    m_list->setObjectName(QStringLiteral("dropdownList"));
    m_list->setAccessibleName(label);
    // Whole names in the menu: a long one wraps to the menu's width, and its tooltip holds it too.
    m_list->setWordWrap(true);
    // Lays the rows out again when the list changes width, so their wrapped heights are worked out
    // anew.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(new WrappingDelegate(m_list));
    menuLayout->addWidget(m_search);
    menuLayout->addWidget(m_list, 1);

    connect(m_button, &QPushButton::clicked, this, &SearchableDropdown::openMenu);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (!m_current)
            return;
        // clear() emits nothing, so the user's clear is announced here.
        clear();
        Q_EMIT selectionChanged(std::nullopt);
    });
    connect(m_search, &QLineEdit::textChanged, this, &SearchableDropdown::filter);
    // Return picks the topmost row that the filter left visible; with no match nothing happens and
    // the menu stays open.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < m_list->count(); ++i) {
            if (!m_list->item(i)->isHidden()) {
                choose(m_list->item(i)->data(kIdRole).toLongLong());
                return;
            }
        }
    });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(item->data(kIdRole).toLongLong()); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(kIdRole).toLongLong()); });
    refreshButton();
}

SearchableDropdown::~SearchableDropdown() = default;

// Replaces the rows but leaves the choice alone. New rows start visible, so the current search
// text is applied again, and the button is refreshed because the chosen id may now have another
// text.
void SearchableDropdown::setItems(QList<std::pair<qint64, QString>> items)
{
    m_items = std::move(items);
    m_list->clear();
    for (const auto& [id, text] : m_items) {
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kIdRole, id);
        item->setToolTip(text);
    }
    filter(m_search->text());
    refreshButton();
}

QString SearchableDropdown::currentText() const
{
    if (!m_current)
        return {};
    // The item's own text goes first, so a renamed item shows its new name; the text given to
    // setCurrent() serves only while the id is not among the items.
    for (const auto& [id, text] : m_items)
        if (id == *m_current)
            return text;
    return m_currentText;
}

void SearchableDropdown::setCurrent(std::optional<qint64> id, const QString& text)
{
    m_current = id;
    m_currentText = id ? text : QString();
    refreshButton();
}

void SearchableDropdown::openMenu()
{
    // Comes first so that an owner may call setItems() in answer, and the rows counted below are
    // the new ones.
    Q_EMIT aboutToOpen();
    m_search->clear();
    const int width = std::max(this->width(), 240);
    const int rows = std::max<int>(1, std::min<int>(m_list->count(), 8));
    // Three rows ask for the search line's height plus 24 plus 90. From eight rows on the list
    // scrolls, and kMenuMaxHeight caps the sum.
    const int height = std::min(kMenuMaxHeight, m_search->sizeHint().height() + 24 + rows * 30);
    m_menu->resize(width, height);
    m_menu->move(mapToGlobal(QPoint(0, this->height())));
    m_menu->show();
    m_search->setFocus(Qt::PopupFocusReason);
}

bool SearchableDropdown::isMenuOpen() const
{
    return m_menu->isVisible();
}

void SearchableDropdown::choose(qint64 id)
{
    const bool known = std::any_of(m_items.cbegin(), m_items.cend(), [id](const auto& item) { return item.first == id; });
    if (!known)
        return;
    // Hidden before the signal goes out, so listeners run with the menu closed. Picking the
    // current item again still emits.
    m_menu->hide();
    m_current = id;
    m_currentText.clear();
    refreshButton();
    Q_EMIT selectionChanged(m_current);
}

void SearchableDropdown::clear()
{
    m_current.reset();
    m_currentText.clear();
    refreshButton();
}

void SearchableDropdown::refreshButton()
{
    const QString text = currentText();
    m_button->setFullText(text.isEmpty() ? m_label : text);
    m_button->setAccessibleName(text.isEmpty() ? m_label : m_label + QStringLiteral(": ") + text);
    m_clear->setEnabled(m_current.has_value());
}

// Rows are hidden, not removed, so clearing the text brings them back. The match ignores case and
// looks anywhere in the name: "dun" finds "Bandung", and blanks alone show every row.
void SearchableDropdown::filter(const QString& text)
{
    const QString needle = text.trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
}
