#include "features/profile/presentation/image_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "core/widgets/dialogs.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable imagePickerTexts({
    {"image_picker_title", "Choose a picture", "Pilih gambar"},
    {"image_picker_filter", "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)",
     "Gambar (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"},
});

} // namespace

const Provider<ImagePicker> imagePickerProvider(QStringLiteral("imagePickerProvider"),
                                                [](Ref&) -> ImagePicker { return pickImageWithFileDialog; });

QCoro::Task<std::optional<QString>> pickImageWithFileDialog(QWidget* parent)
{
    const auto& texts = AppLocalizations::current();
    auto* dialog = new QFileDialog(parent, texts.text("image_picker_title"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   texts.text("image_picker_filter"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const std::optional<QString> file = co_await showDialog(dialog, [](QFileDialog& d) {
        const QStringList files = d.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    });
    if (!file || file->isEmpty())
        co_return std::nullopt;
    co_return *file;
}
