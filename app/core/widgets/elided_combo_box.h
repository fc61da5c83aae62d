#pragma once

#include <QComboBox>

// A drop-down whose chosen entry is cut with "…" to the box (a plain box clips it mid-letter),
// and which is never sized to its longest entry, so a long name cannot widen the page. The
// whole chosen text is its tooltip, and stays its current text (a screen reader's value).
class ElidedComboBox : public QComboBox {
public:
    explicit ElidedComboBox(QWidget* parent = nullptr);
    // The text as drawn in the box.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
