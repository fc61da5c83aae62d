#include "features/promotion/presentation/promotion_selection_sheet.h"

#include "core/widgets/dialogs.h"
#include "core/widgets/placeholder_screen.h"

QCoro::Task<std::optional<promotion::Promotion>> PromotionSelectionSheet::show(ProviderContainer&, QWidget* parent,
                                                                               double)
{
    auto* content = new PlaceholderScreen(QStringLiteral("Pilih Promo"));
    content->setObjectName(QStringLiteral("PromotionSelectionSheet"));
    auto task = showModalBottomSheet(parent, content, BottomSheetOptions{.title = QStringLiteral("Pilih Promo")});
    co_await std::move(task);
    co_return std::nullopt;
}
