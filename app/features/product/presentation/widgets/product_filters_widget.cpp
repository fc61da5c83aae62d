/*
 * Connects a search field and a collapsible filter panel to the product filter providers. Typing
 * or choosing a branch writes straight into a provider through setState; the widget itself neither
 * queries nor filters products. In the other direction, listeners on the user and branch providers
 * refresh the branch row and the dropdown's text. The toggle and reset buttons only emit signals:
 * the panel moves when setExpanded is called, and the fields are cleared when resetAll is called.
 */
#include "features/product/presentation/widgets/product_filters_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/profile/presentation/searchable_dropdown.h"

namespace {

// False when nobody is signed in or the user has no store, so the branch filter is then hidden.
bool isFoodCourtUser(ProviderContainer& container)
{
    const auto& user = container.read(currentUserProvider);
    return user && user->store() && user->store()->isFoodcourt();
}

// Fills the dropdown once the branches arrive. The arguments are taken by value because the
// coroutine outlives the call that started it, and references could dangle after the co_await.
QCoro::Task<> loadFilterBranches(QPointer<SearchableDropdown> dropdown, std::shared_ptr<BranchRepository> repository,
                                 std::shared_ptr<QList<Branch>> store)
{
    auto task = repository->getBranches();
    auto branches = co_await std::move(task);
    // The filter widget may have been destroyed during the wait; the QPointer is then null and
    // nothing is touched.
    if (!dropdown)
        co_return;
    *store = branches ? *branches : QList<Branch>();
    QList<std::pair<qint64, QString>> items;
    for (const Branch& b : *store)
        items.append({b.id(), b.name()});
    // The choice is read before the items are replaced and put back afterwards with its text, so
    // it stays shown even if the new list lacks it. A failed request gives an empty list and keeps
    // the choice as well.
    const auto current = dropdown->currentId();
    const QString text = dropdown->currentText();
    dropdown->setItems(items);
    dropdown->setCurrent(current, text);
}

} // namespace

ProductFiltersWidget::ProductFiltersWidget(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ProductFiltersWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 4);
    column->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("productSearchField"));
    m_search->setPlaceholderText(catText("catSearchProduct"));
    m_search->setAccessibleName(catText("catSearchProduct"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(appIcon(AppIcon::Search, QColor(AppColors::textSecondary), 18), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    row->addWidget(m_search, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("filterToggleButton"));
    m_toggle->setFixedSize(48, 48);
    m_toggle->setIconSize(QSize(22, 22));
    m_toggle->setToolTip(catText("catToggleFilters"));
    m_toggle->setAccessibleName(catText("catToggleFilters"));
    m_toggle->setCheckable(false);
    row->addWidget(m_toggle);
    column->addLayout(row);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("filterPanelContent"));
    auto* panelColumn = new QVBoxLayout(content);
    panelColumn->setContentsMargins(0, 4, 0, 4);
    panelColumn->setSpacing(8);

    m_branchRow = new QWidget(content);
    auto* branchRow = new QHBoxLayout(m_branchRow);
    branchRow->setContentsMargins(0, 0, 0, 0);
    auto* storeIcon = new QLabel(m_branchRow);
    storeIcon->setPixmap(appIconPixmap(AppIcon::Store, QColor(AppColors::textSecondary), 20));
    branchRow->addWidget(storeIcon);
    m_branch = new SearchableDropdown(catText("catFilterByBranch"), catText("catSearchHint"), m_branchRow);
    m_branch->setObjectName(QStringLiteral("branchFilterDropdown"));
    m_branch->setAccessibleName(catText("catFilterByBranch"));
    // The reset is the way back to every branch.
    m_branch->clearButton()->hide();
    branchRow->addWidget(m_branch, 1);
    panelColumn->addWidget(m_branchRow);

    auto* prices = new QHBoxLayout();
    prices->setSpacing(8);
    // Adds the "Rp " label and the field to the row as it creates them, so the order of the calls,
    // with the dash between them, is the order on screen.
    auto makePrice = [&](const char* key, const char* objectName) {
        auto* field = new QLineEdit(content);
        field->setObjectName(QLatin1String(objectName));
        field->setPlaceholderText(catText(key));
        field->setAccessibleName(catText(key));
        auto* prefix = new QLabel(QStringLiteral("Rp "), content);
        prefix->setBuddy(field);
        prices->addWidget(prefix);
        prices->addWidget(field, 1);
        return field;
    };
    m_minPrice = makePrice("catMinPrice", "minPriceField");
    prices->addWidget(new QLabel(QStringLiteral("-"), content));
    m_maxPrice = makePrice("catMaxPrice", "maxPriceField");
    panelColumn->addLayout(prices);
    // The currency stands in a label outside the field, so the formatter is the one without a
    // symbol.
    for (QLineEdit* field : {m_minPrice, m_maxPrice})
        AmountInputFormatter::withoutSymbol().attachWithReason(field);

    m_reset = new QPushButton(appIcon(AppIcon::Refresh, QColor(AppColors::error), 18), catText("catResetFilters"), content);
    m_reset->setObjectName(QStringLiteral("resetFiltersButton"));
    m_reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px; }"
                                          "QPushButton:focus { text-decoration: underline; }")
                               .arg(QColor(AppColors::error).name()));
    panelColumn->addWidget(m_reset);
    panelColumn->addStretch(1);

    m_panel = new QScrollArea(this);
    m_panel->setObjectName(QStringLiteral("filterPanel"));
    m_panel->setFrameShape(QFrame::NoFrame);
    // The content follows the panel's width but keeps its minimum height, so it is clipped or
    // scrolled, not squashed, while the panel slides.
    m_panel->setWidgetResizable(true);
    m_panel->setWidget(content);
    // The panel is opened and closed through its maximum height, so it starts at 0 and hidden.
    m_panel->setMaximumHeight(0);
    m_panel->setVisible(false);
    column->addWidget(m_panel);
    m_animation = new QPropertyAnimation(m_panel, "maximumHeight", this);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        // Hiding waits until the closing slide has ended. The flag is tested because the same
        // signal also ends an opening slide.
        if (!m_expanded)
            m_panel->setVisible(false);
    });

    connect(m_toggle, &QToolButton::clicked, this, &ProductFiltersWidget::toggleRequested);
    connect(m_reset, &QPushButton::clicked, this, &ProductFiltersWidget::resetRequested);
    // Runs on every change of the text, with no delay at this point.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { setState(m_container, productSearchProvider, text); });
    // The field as it stands: the regrouping of a keystroke changes the text again inside the
    // edit, and the edit's own signal then carries the text before the regrouping.
    connect(m_minPrice, &QLineEdit::textChanged, this,
            [this] { setState(m_container, productMinPriceProvider, parsePriceBound(m_minPrice->text())); });
    connect(m_maxPrice, &QLineEdit::textChanged, this,
            [this] { setState(m_container, productMaxPriceProvider, parsePriceBound(m_maxPrice->text())); });

    // Shared by the two handlers below: loading fills it, and choosing looks up the whole Branch
    // in it, since the dropdown reports only an id. The handlers' copies of the pointer keep the
    // list alive after the constructor ends.
    auto branches = std::make_shared<QList<Branch>>();
    connect(m_branch, &SearchableDropdown::aboutToOpen, this, [this, branches] {
        // Branches are fetched afresh each time the dropdown opens. The returned task is dropped,
        // since a QCoro coroutine starts at once and runs on without it.
        loadFilterBranches(QPointer<SearchableDropdown>(m_branch), m_container.read(branchRepositoryProvider), branches);
    });
    connect(m_branch, &SearchableDropdown::selectionChanged, this, [this, branches](std::optional<qint64> id) {
        // An empty choice leaves the filter as it is, and so does an id that is not in the loaded
        // list.
        if (!id)
            return;
        for (const Branch& b : *branches)
            if (b.id() == *id) {
                setState(m_container, productBranchFilterProvider, std::optional<Branch>(b));
                return;
            }
    });

    m_container.listen(currentUserProvider, this, [this] { refreshStore(); });
    m_container.listen(productBranchFilterProvider, this, [this] { refreshBranchChoice(); });
    // Called directly as well, so the first state is shown without waiting for a provider to
    // change.
    refreshStore();
    refreshBranchChoice();
    setExpanded(false, false);
}

// Food court users have the extra branch row, so their panel has its own height.
int ProductFiltersWidget::openHeight() const
{
    return isFoodCourtUser(m_container) ? kFoodCourtPanelHeight : kPanelHeight;
}

void ProductFiltersWidget::refreshStore()
{
    m_branchRow->setVisible(isFoodCourtUser(m_container));
    // An open panel takes its new height at once. During a slide the height is left to the
    // animation, which would overwrite it on its next step.
    if (m_expanded && m_animation->state() != QAbstractAnimation::Running)
        m_panel->setMaximumHeight(openHeight());
}

// Keeps the dropdown in step when the filter is changed elsewhere, for instance when a reset
// empties it.
void ProductFiltersWidget::refreshBranchChoice()
{
    const auto& branch = m_container.read(productBranchFilterProvider);
    if (branch)
        m_branch->setCurrent(branch->id(), branch->name());
    else
        m_branch->setCurrent(std::nullopt);
}

// Sets the button's look and the panel's height together. Call it with animate false to jump
// straight to the end state, as the constructor does.
void ProductFiltersWidget::setExpanded(bool expanded, bool animate)
{
    m_expanded = expanded;
    const QColor primary(AppColors::primary);
    m_toggle->setIcon(appIcon(AppIcon::Filter, expanded ? QColor(Qt::white) : QColor(AppColors::textSecondary), 22));
    m_toggle->setStyleSheet(expanded ? QStringLiteral("QToolButton { background: %1; border: 1px solid %1; border-radius: 10px; }")
                                           .arg(primary.name())
                                     : QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 10px; }")
                                           .arg(QColor(AppColors::border).name()));
    m_toggle->setProperty("expanded", expanded);
    // A slide still under way is halted first. Stopping does not emit finished, so the handler
    // that hides the panel does not run at this point.
    m_animation->stop();
    const int target = expanded ? openHeight() : 0;
    // Made visible before the height grows, because a hidden widget takes no space in the layout
    // and the slide would not be seen.
    if (expanded)
        m_panel->setVisible(true);
    if (!animate) {
        m_panel->setMaximumHeight(target);
        m_panel->setVisible(expanded);
        return;
    }
    // Starting from the present height makes a reversal smooth: a panel halted at 100 while
    // opening closes from 100 to 0 without a jump.
    m_animation->setStartValue(m_panel->maximumHeight());
    m_animation->setEndValue(target);
    m_animation->start();
}

// Clearing a field that holds text fires its textChanged and so updates its provider too. The
// branch dropdown is not cleared here: it follows productBranchFilterProvider through
// refreshBranchChoice.
void ProductFiltersWidget::resetAll()
{
    m_search->clear();
    m_minPrice->clear();
    m_maxPrice->clear();
    resetProductFilters(m_container);
}
