#include "features/crm/presentation/customer_selection_sheet.h"

#include "core/widgets/dialogs.h"
#include "core/widgets/placeholder_screen.h"

QCoro::Task<void> CustomerSelectionSheet::show(ProviderContainer&, QWidget* parent)
{
    auto* content = new PlaceholderScreen(QStringLiteral("Pilih Pelanggan"));
    content->setObjectName(QStringLiteral("CustomerSelectionSheet"));
    auto task = showModalBottomSheet(parent, content, BottomSheetOptions{.title = QStringLiteral("Pilih Pelanggan")});
    co_await std::move(task);
}
