#pragma once

#include "core/utils/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

class ImageUtils {
public:
    // Shrinks a picture before upload: the longer side to at most maxWidth pixels (aspect kept),
    // JPEG at the given quality, written to <temp>/<base name>_optimized.jpg (overwritten, readable
    // by the owner only), whose path is returned. A file that does not decode as a picture comes back as the given path.
    // An unreadable file or a failed write is an error. The work runs off the UI thread.
    static QCoro::Task<Result<QString>> compressImage(QString path, int maxWidth = 1024, int quality = 80);

    // The same work, synchronously, for callers already off the UI thread.
    static Result<QString> compressImageNow(const QString& path, int maxWidth = 1024, int quality = 80);

    // Deletes the shrunk copy that compressImage made of `original`, once it has been uploaded
    // (or the upload failed). The picked file itself, handed back when it was not a picture, stays.
    static void removeCompressed(const QString& original, const QString& compressed);
};
