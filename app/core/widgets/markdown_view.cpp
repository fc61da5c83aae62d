#include "core/widgets/markdown_view.h"

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include "core/services/network_image_cache.h"

namespace {

// Stands in for every picture the view will not fetch, so Qt never falls back to reading the name
// as a file.
const QString kRefusedImageName = QStringLiteral("refused-image");

QImage emptyPictureBox()
{
    QImage box(24, 24, QImage::Format_ARGB32_Premultiplied);
    box.fill(QColor(0xE5, 0xE7, 0xEB));
    return box;
}

class WebImageDocument final : public QTextDocument {
public:
    WebImageDocument(std::shared_ptr<NetworkImageCache> images, QObject* parent)
        : QTextDocument(parent), m_images(std::move(images))
    {
        if (m_images)
            connect(m_images.get(), &NetworkImageCache::finished, this, [this](const QString& url) {
                if (m_waiting.remove(url))
                    markContentsDirty(0, characterCount());
            });
    }

    // Every picture that is not a web address is renamed before the text is first laid out: Qt
    // looks for a sharper "@2x" file beside a picture's name on a high-density screen.
    void refuseLocalPictures()
    {
        for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                    continue;
                QTextImageFormat format = fragment.charFormat().toImageFormat();
                if (format.name() == kRefusedImageName || NetworkImageCache::isAllowedUrl(format.name()))
                    continue;
                format.setName(kRefusedImageName);
                QTextCursor cursor(this);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(format);
            }
        }
    }

protected:
    // Never the base class: it reads local files and its caller falls back to reading the name.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return QByteArray();
        const QString url = name.toString();
        if (m_images && NetworkImageCache::isAllowedUrl(url)) {
            switch (m_images->state(url)) {
            case NetworkImageCache::State::Ready: {
                const QImage image = m_images->image(url);
                if (!image.isNull())
                    return image;
                break;
            }
            case NetworkImageCache::State::Loading:
                m_waiting.insert(url);
                break;
            case NetworkImageCache::State::None:
            case NetworkImageCache::State::Failed:
                break;
            }
        }
        return emptyPictureBox();
    }

private:
    std::shared_ptr<NetworkImageCache> m_images;
    QSet<QString> m_waiting;
};

} // namespace

MarkdownView::MarkdownView(std::shared_ptr<NetworkImageCache> images, QWidget* parent)
    : QTextBrowser(parent), m_images(std::move(images))
{
    setOpenLinks(false);
    setMarkdownText({});
}

void MarkdownView::setMarkdownText(const QString& markdown)
{
    // Filled while no view lays it out, so no picture is asked for before its name is checked.
    auto* doc = new WebImageDocument(m_images, this);
    doc->setDefaultFont(font());
    doc->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                              | QTextDocument::MarkdownNoHTML));
    doc->refuseLocalPictures();
    // The view's first document belongs to its text control, which deletes it when replaced.
    const QPointer<QTextDocument> old = document();
    setDocument(doc);
    if (old && old->parent() == this)
        delete old.data();
}
