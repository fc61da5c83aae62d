#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A QR code of a text, drawn crisp on a white padded square.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(const QString& text, int size = 200, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // False when the text does not fit in a QR code (nothing but the white square is drawn).
    bool isValid() const { return !m_modules.isNull(); }

    // One pixel per module, quiet zone included; a null image when the text cannot be encoded.
    static QImage encode(const QString& text);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_modules;
    int m_size;
};
