#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

// A one-page PDF written directly: text in the two standard Helvetica faces (nothing embedded,
// every PDF reader has them), lines, box outlines and pictures. Receipts need no more, and skipping
// a general PDF engine keeps a long receipt's document quick to build. Coordinates are points from
// the page's top left corner.
class RollPdfWriter {
public:
    // True when every character of the text exists in the standard faces' encoding.
    static bool canWrite(const QString& text);
    // Width in points of the text set in that face and size.
    static double textWidth(const QString& text, bool bold, double size);
    // Distance from the top of a line to its baseline, and from line to line, in points.
    static double ascent(double size) { return size * 0.931; }
    static double lineSpacing(double size) { return size * 1.156; }

    RollPdfWriter(double pageWidth, double pageHeight);

    void text(QPointF baseline, const QString& text, bool bold, double size, const QColor& colour = Qt::black);
    void line(QPointF from, QPointF to, double width, const QColor& colour);
    void roundedRect(const QRectF& rect, double radius, double width, const QColor& colour);
    void image(const QRectF& rect, const QImage& picture);

    // The finished document.
    QByteArray finish(const QString& title) const;

private:
    void setFill(const QColor& colour);
    void setStroke(const QColor& colour, double width);
    static void number(QByteArray& out, double value);

    double m_width;
    double m_height;
    QByteArray m_content;
    QList<QImage> m_images;
    QColor m_fill;
    QColor m_stroke;
    double m_strokeWidth = -1;
    int m_font = -1;
    double m_fontSize = 0;
};
