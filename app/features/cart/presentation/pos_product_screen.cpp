#include "features/cart/presentation/pos_product_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/auth/providers/auth_providers.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/product_sync_provider.h"
#include "features/product/providers/product_view_mode_provider.h"

PosProductScreen::PosProductScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("PosProductScreen"));
    setWindowTitle(QStringLiteral("POS"));
    (void)m_container.read(productSyncProvider);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(16, 10, 16, 0);
    auto* title = new QLabel(catText("catSellingScreen"), this);
    QFont f = title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    bar->addWidget(title, 1);
    m_back = new QPushButton(catText("catBackToManagement"), this);
    m_back->setObjectName(QStringLiteral("backToManagementButton"));
    AppTheme::markTextButton(m_back);
    connect(m_back, &QPushButton::clicked, this,
            [this] { setState(m_container, productViewModeProvider, ProductViewMode::management); });
    bar->addWidget(m_back);
    column->addLayout(bar);

    m_filters = new ProductFiltersWidget(m_container, this);
    connect(m_filters, &ProductFiltersWidget::toggleRequested, this, [this] {
        m_expanded = !m_expanded;
        m_filters->setExpanded(m_expanded);
    });
    connect(m_filters, &ProductFiltersWidget::resetRequested, m_filters, &ProductFiltersWidget::resetAll);
    column->addWidget(m_filters);

    auto* chipsScroll = new QScrollArea(this);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setFixedHeight(52);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsHost = new QWidget();
    m_chips = new QHBoxLayout(m_chipsHost);
    m_chips->setContentsMargins(16, 6, 16, 6);
    chipsScroll->setWidget(m_chipsHost);
    column->addWidget(chipsScroll);

    auto* note = new QLabel(catText("catNotAvailableYet"), this);
    note->setObjectName(QStringLiteral("posPlaceholderNote"));
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note, 1);

    auto refreshRole = [this] {
        const auto& user = m_container.read(currentUserProvider);
        m_back->setVisible(user && (user->isOwner() || user->isManager()));
        rebuildChips();
    };
    m_container.listen(currentUserProvider, this, refreshRole);
    m_container.listen(categoryListProvider, this, [this] { rebuildChips(); });
    m_container.listen(branchListProvider, this, [this] { rebuildChips(); });
    m_container.listen(productBranchFilterProvider, this, [this] { rebuildChips(); });
    m_container.listen(selectedCategoryIdProvider, this, [this] { rebuildChips(); });
    refreshRole();
}

void PosProductScreen::rebuildChips()
{
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto& user = m_container.read(currentUserProvider);
    const bool foodCourt = user && user->store() && user->store()->isFoodcourt();
    auto chip = [this](const QString& text, bool checked, const char* objectName, std::function<void()> onTap) {
        auto* b = new QPushButton(text, m_chipsHost);
        b->setObjectName(QLatin1String(objectName));
        b->setCheckable(true);
        b->setChecked(checked);
        connect(b, &QPushButton::clicked, this, [onTap] { onTap(); });
        m_chips->addWidget(b);
    };
    const auto& branch = m_container.read(productBranchFilterProvider);
    const auto& selectedCategory = m_container.read(selectedCategoryIdProvider);
    if (foodCourt) {
        chip(catText("catAll"), !branch, "tenantChipAll", [this] {
            setState(m_container, productBranchFilterProvider, std::optional<Branch>());
            setState(m_container, selectedCategoryIdProvider, std::optional<qint64>());
        });
        const auto& branches = m_container.read(branchListProvider);
        if (branches.hasValue())
            for (const Branch& b : branches.value())
                chip(b.name(), branch && branch->id() == b.id(), "tenantChip", [this, b] {
                    const auto& current = m_container.read(productBranchFilterProvider);
                    const bool same = current && current->id() == b.id();
                    setState(m_container, productBranchFilterProvider, same ? std::optional<Branch>() : std::optional<Branch>(b));
                    setState(m_container, selectedCategoryIdProvider, std::optional<qint64>());
                });
    }
    if (!foodCourt || branch) {
        const auto& categories = m_container.read(categoryListProvider);
        if (categories.hasValue())
            for (const auto& c : categories.value())
                chip(c.name(), selectedCategory == c.id(), "categoryChip", [this, id = c.id()] {
                    const auto& current = m_container.read(selectedCategoryIdProvider);
                    setState(m_container, selectedCategoryIdProvider,
                             current == id ? std::optional<qint64>() : std::optional<qint64>(id));
                });
    }
    m_chips->addStretch(1);
}
