/*
 * Supplies the default picture picker: a file dialog with a translated title and filter that opens
 * in the user's pictures folder.
 */
#include "features/profile/presentation/image_picker.h"

#include <QPointer>
#include <QStandardPaths>

#include "core/platform/file_dialogs.h"
#include "l10n/app_localizations.h"

namespace {

// Filters are written as a label with space-separated patterns in brackets; a translation changes
// the label and keeps the patterns.
const L10nTable imagePickerTexts({
    {"image_picker_title", "Choose a picture", "Pilih gambar"},
    {"image_picker_filter", "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)",
     "Gambar (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"},
});

} // namespace

// Callers get the function itself from the provider, so an override replaces the dialog without
// touching them.
const Provider<ImagePicker> imagePickerProvider(QStringLiteral("imagePickerProvider"),
                                                [](Ref&) -> ImagePicker { return pickImageWithFileDialog; });

QCoro::Task<std::optional<QString>> pickImageWithFileDialog(QWidget* parent)
{
    const auto& texts = AppLocalizations::current();
    auto picking = pickExistingFile(parent, texts.text("image_picker_title"),
                                    QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                    texts.text("image_picker_filter"));
    co_return co_await std::move(picking);
}
