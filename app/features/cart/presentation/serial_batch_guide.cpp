#include "features/cart/presentation/serial_batch_guide.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/widgets/dialogs.h"
#include "features/product/presentation/catalogue_texts.h"

QCoro::Task<> showSerialBatchGuide(QWidget* context)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("serialBatchGuide"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(12);
    for (const char* key : {"catGuideSerial", "catGuideBatch", "catGuideHow"}) {
        auto* line = new QLabel(catText(key), content);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    auto* close = new QPushButton(catText("catClose"), content);
    close->setObjectName(QStringLiteral("guideCloseButton"));
    QObject::connect(close, &QPushButton::clicked, content, [content] {
        if (auto* sheet = ModalBottomSheet::of(content))
            sheet->dismiss();
    });
    column->addWidget(close, 0, Qt::AlignRight);
    BottomSheetOptions options;
    options.title = catText("catGuideTitle");
    co_await showModalBottomSheet(context, content, options);
}
