/*
 * Shows either the product administration or the selling screen inside one widget and swaps them
 * when the signed-in user or the view mode changes. Both listeners and the constructor go through
 * rebuild(), which does nothing when the wanted screen is already in place, so an unrelated change
 * does not throw away what the user was doing there.
 */
#include "features/product/presentation/product_list_screen.h"

#include <QVBoxLayout>

#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/pos_product_screen.h"
#include "features/product/presentation/screens/product_management_screen.h"
#include "features/product/providers/product_view_mode_provider.h"

ProductListScreen::ProductListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ProductListScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    m_container.listen(productViewModeProvider, this, [this] { rebuild(); });
    rebuild();
}

void ProductListScreen::rebuild()
{
    const auto& user = m_container.read(currentUserProvider);
    const bool admin = user && (user->isOwner() || user->isManager());
    const bool management = admin && m_container.read(productViewModeProvider) == ProductViewMode::management;
    const int wanted = management ? 1 : 0;
    if (wanted == m_shown)
        return;
    m_shown = wanted;
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        // Deletion waits for the event loop, because the change that led here may have come from a
        // control inside the old screen.
        m_current->deleteLater();
    }
    m_current = management ? static_cast<QWidget*>(new ProductManagementScreen(m_container, this))
                           : static_cast<QWidget*>(new PosProductScreen(m_container, this));
    m_layout->addWidget(m_current);
    setWindowTitle(m_current->windowTitle());
}
