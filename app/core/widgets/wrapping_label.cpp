/*
 * Caches QLabel's height and minimum size answers for plain text. Both overrides first call
 * checkKey(), which empties the caches if any property in the key has changed, and only then look
 * up or measure. The caches are mutable because Qt's size queries are const.
 */
#include "core/widgets/wrapping_label.h"

#include <QSizePolicy>
#include <QTextDocument>

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Plain before its first measure, which may come before it is polished.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::Key WrappingLabel::currentKey() const
{
    return {text(),           font().key(),       contentsMargins(), margin(),      indent(),
            int(alignment()), int(textFormat()),  frameWidth(),      minimumWidth(), wordWrap()};
}

bool WrappingLabel::plainText() const
{
    // Auto-format text counts as plain only while Qt would not take it for rich text.
    if (!pixmap().isNull() || movie())
        return false;
    return textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

void WrappingLabel::checkKey() const
{
    Key now = currentKey();
    if (now == key_)
        return;
    key_ = std::move(now);
    heights_.fill({});
    minimum_ = {};
    minimumPolicy_ = -1;
}

int WrappingLabel::heightForWidth(int width) const
{
    if (!plainText())
        return QLabel::heightForWidth(width);
    checkKey();
    for (const Height& h : heights_)
        if (h.width == width)
            return h.height;
    const int height = QLabel::heightForWidth(width);
    // The slots form a ring: once all eight are filled, a ninth width overwrites the oldest.
    heights_[next_] = {width, height};
    next_ = (next_ + 1) % int(heights_.size());
    return height;
}

QSize WrappingLabel::minimumSizeHint() const
{
    if (!plainText())
        return QLabel::minimumSizeHint();
    checkKey();
    // QLabel's minimum depends on its size policy too.
    const int policy = int(sizePolicy().horizontalPolicy()) << 8 | int(sizePolicy().verticalPolicy());
    // The policy is compared here and not in the key, so a change of policy drops only the minimum
    // size and keeps the heights.
    if (!minimum_.isValid() || policy != minimumPolicy_) {
        minimum_ = QLabel::minimumSizeHint();
        minimumPolicy_ = policy;
    }
    return minimum_;
}
