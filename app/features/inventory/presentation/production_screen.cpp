#include "features/inventory/presentation/production_screen.h"

#include <QLayout>
#include <QPushButton>

#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/import_bom_dialog.h"

ProductionScreen::ProductionScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Produksi"), parent), m_container(container)
{
    setObjectName(QStringLiteral("ProductionScreen"));
    auto* importButton = new QPushButton(QStringLiteral("Import Excel"), this);
    importButton->setObjectName(QStringLiteral("recipeImportButton"));
    connect(importButton, &QPushButton::clicked, this, [this] { showDialog(new ImportBOMDialog(m_container, this)); });
    if (layout())
        layout()->addWidget(importButton);
}
