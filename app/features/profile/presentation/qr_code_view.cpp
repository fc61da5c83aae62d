/*
 * Encodes a text once, in the constructor, into a small greyscale image with one pixel per module,
 * and enlarges that image on each paint. A text that cannot be encoded leaves the image null, and
 * painting stops after the white background.
 */
#include "features/profile/presentation/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

namespace {

constexpr int kQuietZone = 4;  // modules of white around the code, as scanners expect

} // namespace

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent)
    : QWidget(parent), m_text(text), m_modules(encode(text)), m_size(size)
{
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("QR code"));
}

QImage QrCodeView::encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the text. The result must be
    // released with QRcode_free.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    const int width = code->width;
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        uchar* line = image.scanLine(y + kQuietZone);
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit tells dark from light; the other bits carry details of the
            // encoding.
            if (code->data[y * width + x] & 1)
                line[x + kQuietZone] = 0;
        }
    }
    QRcode_free(code);
    return image;
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_modules.isNull())
        return;
    // Whole pixels per module keep every module the same size, which scanners like best.
    const int side = std::min(width(), height());
    // A code of 21 modules is 29 wide with its margins: in 200 pixels that gives 6 per module, 174
    // drawn and 13 left on each side.
    const int moduleSize = std::max(1, side / m_modules.width());
    const int drawn = moduleSize * m_modules.width();
    const int left = (width() - drawn) / 2;
    const int top = (height() - drawn) / 2;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(left, top, drawn, drawn), m_modules);
}
