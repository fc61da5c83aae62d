/*
 * Runs the blog studio as one widget with two stacked pages, the list of posts and the editor. The
 * list is redrawn from the state of blogPostsProvider when that provider reports a change. The
 * editor works from member flags such as m_editorOpen, m_preview, m_saving and m_uploading: a
 * handler changes them and then calls syncEditor, which brings the widgets into line. Saving and
 * deleting go through AdminRepository and then invalidate the provider, which is how the list
 * learns of them. These operations are coroutines that the screen may not outlive, so they check a
 * guarded pointer after a wait before touching members.
 */
#include "features/admin/presentation/admin_blog_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/image_utils.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/admin/providers/admin_providers.h"
#include "features/profile/presentation/image_picker.h"
#include "l10n/app_localizations.h"

using namespace admin_ui;

namespace {

// How close to the list's end the next page is asked for.
constexpr int kBlogLoadMoreDistance = 70;
// Longest side and JPEG quality of an uploaded featured picture.
constexpr int kBlogPictureMaxSide = 1920;
constexpr int kBlogPictureQuality = 70;

// A box with a light indigo gradient and a picture icon a third of its height.
QPixmap blogPlaceholderPixmap(int width, int height)
{
    // A widget not laid out yet can have a side of 0, and a painter cannot work on an empty
    // pixmap, so each side is at least 1.
    QPixmap pixmap(std::max(1, width), std::max(1, height));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0xE8, 0xEA, 0xF6));
    gradient.setColorAt(1, QColor(0xC5, 0xCA, 0xE9));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(pixmap.rect(), 8, 8);
    // A height of 80 gives an icon of 26 pixels and 140 gives one of 46; below 24 the icon stays
    // at 8.
    const int side = std::max(8, height / 3);
    painter.drawPixmap((width - side) / 2, (height - side) / 2,
                       appIconPixmap(AppIcon::AddPhoto, QColor(kIndigo), side, 1.0));
    return pixmap;
}

// A picture from an address, cropped to fill its box; the placeholder while it loads or when it
// cannot be loaded.
class BlogPicture : public QLabel {
public:
    BlogPicture(std::shared_ptr<NetworkImageCache> cache, int placeholderHeight, QWidget* parent)
        : QLabel(parent), m_cache(std::move(cache)), m_placeholderHeight(placeholderHeight)
    {
        setAlignment(Qt::AlignCenter);
        // A QLabel normally asks for at least the size of its pixmap. As the pixmap here is cut to
        // the label's size, that would keep the label from shrinking again, so its size wishes are
        // ignored and the layout decides.
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // The cache is shared, so its signal reports other pictures' addresses too; the comparison
        // keeps a label from redrawing for them. The label is the connection's context, which ends
        // the connection when the label is destroyed. Without a cache the placeholder stays.
        if (m_cache)
            connect(m_cache.get(), &NetworkImageCache::finished, this, [this](const QString& url) {
                if (url == m_url)
                    redraw();
            });
    }
    // An empty address is allowed and shows the placeholder.
    void setUrl(const QString& url)
    {
        m_url = url;
        redraw();
    }
    bool showsPicture() const { return m_showsPicture; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        redraw();
    }

private:
    // Works out the pixmap afresh from the current size and the cache's state. It runs for a new
    // address, a finished load and a resize, so nothing is kept between calls except the address
    // and m_showsPicture.
    void redraw()
    {
        const QSize box = size();
        QImage image;
        if (m_cache && !m_url.isEmpty() && m_cache->state(m_url) == NetworkImageCache::State::Ready)
            image = m_cache->image(m_url);
        m_showsPicture = !image.isNull();
        if (image.isNull()) {
            // The placeholder's height is capped, so in a tall box it sits in the middle instead
            // of stretching.
            setPixmap(blogPlaceholderPixmap(box.width(), std::min(box.height(), m_placeholderHeight)));
            return;
        }
        // Scaled until both sides cover the box, then cut in the middle. A 200 by 100 picture in a
        // 100 by 80 box becomes 160 by 80, and the cut starts at x = (160 - 100) / 2 = 30 and y =
        // 0.
        const QImage scaled = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                         box.height());
        setPixmap(QPixmap::fromImage(scaled.copy(crop)));
    }

    std::shared_ptr<NetworkImageCache> m_cache;
    int m_placeholderHeight;
    QString m_url;
    // Tells whether the last redraw had a loaded picture, as opposed to the placeholder.
    bool m_showsPicture = false;
};

// A small counter: icon and number in one colour on a light tint of it.
QToolButton* blogCompactStat(QRgb color, AppIcon icon, const QString& name, QWidget* parent)
{
    auto* stat = new QToolButton(parent);
    stat->setObjectName(name);
    stat->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    stat->setIcon(appIcon(icon, QColor(color), 16));
    // The button class is used for its icon beside text; the counter does nothing when clicked, so
    // it is kept out of the tab order.
    stat->setFocusPolicy(Qt::NoFocus);
    QColor tint(color);
    stat->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: rgba(%2,%3,%4,30); border: none;"
                                       " border-radius: 8px; padding: 3px 8px; font-weight: 700; }")
                            .arg(AppTheme::colorName(color))
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue()));
    return stat;
}

void blogSetStat(QToolButton* stat, int value, const QString& name)
{
    stat->setText(QString::number(value));
    stat->setToolTip(name);
    // The button shows just the number, so the spoken name joins meaning and value, as in "name:
    // 12".
    stat->setAccessibleName(name + QStringLiteral(": ") + QString::number(value));
}

// A white rounded card: an icon and a label in capitals, the control below.
QFrame* blogEditorSection(AppIcon icon, const QString& label, QWidget* control, QWidget* buddy, QWidget* parent,
                      QWidget* trailing = nullptr)
{
    auto* card = new QFrame(parent);
    // The style is tied to this property because QLabel and the text editors are QFrames too. A
    // plain QFrame rule would give every one of them inside the card its own border and rounding.
    card->setProperty("blogEditorSection", true);
    card->setStyleSheet(QStringLiteral("QFrame[blogEditorSection=\"true\"] { background: white; border: 1px solid %1;"
                                       " border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 14, 12);
    auto* top = new QHBoxLayout;
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(appIconPixmap(icon, QColor(kIndigo), 16));
    auto* text = new QLabel(label.toUpper(), card);
    text->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; color: %1;")
                            .arg(AppTheme::colorName(AppColors::textSecondary)));
    // The buddy is passed apart from the control because the control may be a container: the
    // slug's section holds a box with a prefix label, while the buddy is the line edit inside it.
    text->setBuddy(buddy);
    top->addWidget(iconLabel);
    top->addWidget(text);
    top->addStretch();
    if (trailing)
        top->addWidget(trailing);
    layout->addLayout(top);
    layout->addWidget(control);
    return card;
}

QToolButton* blogSmallActionIcon(AppIcon icon, QRgb color, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(appIcon(icon, QColor(color), 16));
    button->setToolTip(name);
    button->setAccessibleName(name);
    QColor tint(color);
    // The background is the icon's own colour at alpha 25 of 255, about a tenth.
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1,%2,%3,25); border: none; border-radius: 6px;"
                                         " padding: 4px; }")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue()));
    return button;
}

} // namespace

AdminBlogScreen::AdminBlogScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdminBlogScreen"));
    setWindowTitle(admTr()("admBlogStudio"));
    // Back leaves the editor first, then the studio.
    PageHeader::setBackHandler(this, [this] {
        if (m_editorOpen)
            _closeEditor();
        else if (Navigator* navigator = navigatorHolding(this))
            navigator->pop();
    });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(_buildList());
    m_pages->addWidget(_buildEditor());
    root->addWidget(m_pages);
    // Both pages must be built by now: rebuildList writes to widgets made in _buildList, and
    // syncEditor to widgets made in _buildEditor as well as the header actions.
    m_container.listen(blogPostsProvider, this, [this] { rebuildList(); });
    rebuildList();
    syncEditor();
}

AdminBlogScreen::~AdminBlogScreen() = default;

void AdminBlogScreen::clearSearchField()
{
    // The reloaded list has no search; the field says so without starting another load.
    const QSignalBlocker blocker(m_search);
    m_search->clear();
}

bool AdminBlogScreen::stillShown() const
{
    return isPageStillShown(this);
}

// Lowercases, drops everything but a-z, 0-9 and blanks, and then joins the words with hyphens:
// "Hello, World 2024!" gives hello-world-2024. Punctuation goes before the blanks are joined, so
// "A - B" first leaves two blanks and then gives a-b with a single hyphen. Blanks at either end
// become one hyphen, which the last step removes. Accented letters are dropped, not converted, and
// a title with no allowed character gives an empty slug, which _save refuses.
QString AdminBlogScreen::_generateSlug(const QString& title)
{
    static const QRegularExpression notAllowed(QStringLiteral("[^a-z0-9\\s]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression edgeHyphen(QStringLiteral("^-|-$"));
    QString slug = title.toLower();
    slug.remove(notAllowed);
    slug.replace(blanks, QStringLiteral("-"));
    slug.remove(edgeHyphen);
    return slug;
}

QWidget* AdminBlogScreen::_buildList()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("blogList"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 14, 20, 10);
    layout->setSpacing(10);

    // The counters, the refresh and the new-post button sit in the page's header, beside the
    // back arrow and the studio's title that the navigator gives every pushed page.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("blogHeaderActions"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_totalStat = blogCompactStat(kIndigo, AppIcon::EventNote, QStringLiteral("totalStat"), header);
    m_publishedStat = blogCompactStat(kGreen, AppIcon::Check, QStringLiteral("publishedStat"), header);
    m_draftStat = blogCompactStat(kOrange, AppIcon::Pencil, QStringLiteral("draftStat"), header);
    headerRow->addWidget(m_totalStat);
    headerRow->addWidget(m_publishedStat);
    headerRow->addWidget(m_draftStat);
    m_refreshStatus = new QLabel(header);
    m_refreshStatus->setObjectName(QStringLiteral("refreshStatus"));
    m_refreshStatus->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    headerRow->addWidget(m_refreshStatus);
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("blogRefresh"));
    refresh->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textSecondary)));
    refresh->setAccessibleName(admTr()("admRefresh"));
    refresh->setToolTip(admTr()("admPullToRefresh"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { _refresh(); });
    // The shortcut belongs to the list page and its children, so F5 does nothing while the focus
    // is in the editor.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), page);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _refresh(); });
    headerRow->addWidget(refresh);
    m_newPost = new QToolButton(header);
    m_newPost->setObjectName(QStringLiteral("newPost"));
    m_newPost->setIcon(appIcon(AppIcon::Plus, Qt::white));
    m_newPost->setToolTip(admTr()("admNewPost"));
    m_newPost->setAccessibleName(admTr()("admNewPost"));
    m_newPost->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; padding: 6px; }")
                                 .arg(AppTheme::colorName(kIndigo)));
    connect(m_newPost, &QToolButton::clicked, this, [this] { _openEditor(); });
    headerRow->addWidget(m_newPost);
    // Kept because the header lies outside the stacked pages: switching to the editor does not
    // hide these actions, so syncEditor has to.
    m_headerActions = header;
    PageHeader::of(this)->addAction(header);

    // The field stays outside the reloading body, so it keeps its text and focus while a search
    // loads.
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("blogSearch"));
    m_search->setPlaceholderText(admTr()("admSearchArticles"));
    m_search->setAccessibleName(admTr()("admSearchArticles"));
    m_search->addAction(appIcon(AppIcon::Search, QColor(AppColors::hint)), QLineEdit::LeadingPosition);
    // Every change of the text asks for the list again with that text, including changes made by
    // code. That is why clearSearchField blocks the field's signals. The notifier is read at each
    // change instead of being captured, since an invalidated provider may have a new one.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        auto& notifier = m_container.read(blogPostsProvider);
        notifier.refresh(text);
    });
    layout->addWidget(m_search);

    // The busy page must be added first: rebuildList selects it by index 0, and the other two by
    // their widgets.
    m_body = new QStackedWidget(page);
    m_body->addWidget(makeBusyPage(admTr()("admBlogStudio")));
    m_error = new QLabel(page);
    m_error->setObjectName(QStringLiteral("blogError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_body->addWidget(m_error);
    m_listArea = new QScrollArea(page);
    m_listArea->setObjectName(QStringLiteral("blogListArea"));
    m_listArea->setWidgetResizable(true);
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget(m_listArea);
    auto* hostLayout = new QVBoxLayout(m_cardsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The cards have a layout of their own inside the host's, so rebuildList can empty it
    // completely without taking out the empty notice, the footer or the stretch below them.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    hostLayout->addLayout(m_cards);
    m_empty = new QLabel(admTr()("admNoPosts"), m_cardsHost);
    m_empty->setObjectName(QStringLiteral("noPosts"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; padding: 40px;").arg(AppTheme::colorName(AppColors::hint)));
    hostLayout->addWidget(m_empty);
    m_footer = new QLabel(m_cardsHost);
    m_footer->setObjectName(QStringLiteral("blogFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setStyleSheet(QStringLiteral("color: %1; padding: 10px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    hostLayout->addWidget(m_footer);
    hostLayout->addStretch();
    m_listArea->setWidget(m_cardsHost);
    connect(m_listArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    // The range changes when cards are added or the window is resized, with no scrolling by the
    // user. The end of the list can come within reach that way, so it is checked here too.
    connect(m_listArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(); });
    m_body->addWidget(m_listArea);
    layout->addWidget(m_body, 1);
    return page;
}

// Shows the provider's state as one of three pages: busy, error or the list. For a list it redraws
// the counters, replaces all cards and works out whether more pages exist. Cards are not reused,
// so nothing may hold on to a card across a call.
void AdminBlogScreen::rebuildList()
{
    const AsyncValue<BlogResponse>& state = m_container.read(blogPostsProvider).state();
    // Loading and failure must be ruled out before value() is read below. While a load runs the
    // old cards stay in the hidden page and the counters keep their last numbers.
    if (state.isLoading()) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        m_error->setText(admTr()("admFailed") + QStringLiteral(": ") + state.error());
        m_body->setCurrentWidget(m_error);
        return;
    }
    const BlogResponse& response = state.value();
    // The total comes from the server, but published and draft posts are counted among the loaded
    // ones. With 45 posts, 20 of them loaded and 12 of those published, the counters show 45, 12
    // and 8.
    int published = 0;
    for (const BlogPost& post : response.data)
        published += post.isPublished() ? 1 : 0;
    blogSetStat(m_totalStat, response.total, admTr()("admTotalPosts"));
    blogSetStat(m_publishedStat, published, admTr()("admPublishedPosts"));
    blogSetStat(m_draftStat, int(response.data.size()) - published, admTr()("admDraftPosts"));

    // takeAt hands over the layout item, which must be deleted here, but not its widget. The
    // widget is hidden at once so that it does not linger on the screen, and deleted later by the
    // event loop, so a card whose button signal is still being delivered is not destroyed under
    // it.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::shared_ptr<NetworkImageCache> cache = m_container.read(networkImageCacheProvider);
    const QLocale english = AppLocalizations::dateFormatterLocale();
    for (const BlogPost& post : response.data) {
        auto* card = new QFrame(m_cardsHost);
        card->setObjectName(QStringLiteral("PostCard_%1").arg(post.id()));
        card->setProperty("postCard", true);
        card->setAccessibleName(post.title());
        card->setStyleSheet(QStringLiteral("QFrame[postCard=\"true\"] { background: white; border: 1px solid %1;"
                                           " border-radius: 12px; }")
                                .arg(AppTheme::colorName(AppColors::border)));
        card->setMinimumHeight(96);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 10, 0);
        auto* strip = new BlogPicture(cache, 80, card);
        strip->setFixedWidth(100);
        // The picture makes no claim on the height, so the texts and the card's minimum of 96
        // decide it and the picture fills whatever results.
        strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        strip->setUrl(post.featuredImage().value_or(QString()));
        auto* dot = new QLabel(strip);
        dot->setObjectName(QStringLiteral("statusDot"));
        dot->setFixedSize(10, 10);
        dot->move(8, 8);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; border: 1px solid white;")
                               .arg(AppTheme::colorName(post.isPublished() ? kGreen : kOrange)));
        dot->setAccessibleName(post.isPublished() ? admTr()("admPublished") : admTr()("admDraft"));
        row->addWidget(strip);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 8, 0, 8);
        auto* title = new QLabel(card);
        title->setObjectName(QStringLiteral("postTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        // The title is cut at 520 pixels so that a long one cannot widen the card; the tooltip and
        // the card's accessible name keep it whole.
        title->setText(title->fontMetrics().elidedText(post.title(), Qt::ElideRight, 520));
        title->setToolTip(post.title());
        // Two lines at most, a long word broken inside itself, so the actions stay in view.
        auto* summary = new TwoLineLabel(post.summary().isEmpty() ? admTr()("admNoSummary") : post.summary(), card);
        summary->setObjectName(QStringLiteral("postSummary"));
        summary->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        texts->addWidget(title);
        texts->addWidget(summary);
        auto* bottom = new QHBoxLayout;
        // The creation time may be held in UTC, so it is turned to local time first; otherwise a
        // post written near midnight could show the neighbouring day.
        auto* created = new QLabel(english.toString(post.createdAt().toLocalTime(), QStringLiteral("dd MMM yy")), card);
        created->setObjectName(QStringLiteral("postDate"));
        created->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::hint)));
        bottom->addWidget(created);
        bottom->addStretch();
        auto* edit = blogSmallActionIcon(AppIcon::Pencil, kIndigo, admTr()("admEdit"), card);
        edit->setObjectName(QStringLiteral("editPost"));
        auto* remove = blogSmallActionIcon(AppIcon::Delete, kRed, admTr()("admDelete"), card);
        remove->setObjectName(QStringLiteral("deletePost"));
        // The buttons keep copies. The loop's reference points into the provider's state, which a
        // reload can replace while the card still exists.
        const BlogPost copy = post;
        connect(edit, &QToolButton::clicked, this, [this, copy] { _openEditor(copy); });
        const qint64 id = post.id();
        connect(remove, &QToolButton::clicked, this, [this, id] { _delete(id); });
        bottom->addWidget(edit);
        bottom->addWidget(remove);
        texts->addLayout(bottom);
        row->addLayout(texts, 1);
        m_cards->addWidget(card);
        card->show();
    }
    m_empty->setVisible(response.data.isEmpty());
    // With 20 of 45 posts loaded there is more to fetch; with 45 of 45 there is not. This is set
    // before the list area is shown, because showing it can change the scroll range and so run
    // maybeLoadMore, which reads it.
    m_noMore = response.data.size() >= response.total;
    m_footer->setText(m_noMore && !response.data.isEmpty() ? admTr()("admNoMorePosts") : QString());
    m_footer->setVisible(!response.data.isEmpty());
    m_body->setCurrentWidget(m_listArea);
}

void AdminBlogScreen::maybeLoadMore()
{
    // Runs on every scroll and range change, so it must refuse cheaply. The last test covers the
    // busy and error pages, where the scroll bar still describes the old cards.
    if (m_editorOpen || m_loadingMore || m_noMore || m_body->currentWidget() != m_listArea)
        return;
    const QScrollBar* bar = m_listArea->verticalScrollBar();
    // With a maximum of 1000, position 930 leaves 70 and asks for the next page, while 929 leaves
    // 71 and does not. A list that fits without scrolling has maximum and position 0, so it asks
    // at once.
    if (bar->maximum() - bar->value() <= kBlogLoadMoreDistance)
        _loadMore();
}

// Fetches the next page through the notifier and reports in the footer whether anything was added.
// The provider's state supplies the cards; this method adds none itself.
QCoro::Task<> AdminBlogScreen::_loadMore()
{
    if (m_loadingMore)
        co_return;
    QPointer<AdminBlogScreen> self(this);
    // Set before the wait, because scrolling goes on meanwhile and would otherwise start the same
    // page again.
    m_loadingMore = true;
    m_footer->setText(admTr()("admLoadingMore"));
    // The notifier is held: a save or delete may replace it while the page loads.
    auto& notifier = m_container.read(blogPostsProvider);
    QPointer<BlogPostsNotifier> guard(&notifier);
    auto task = notifier.loadMore();
    const bool appended = co_await std::move(task);
    if (!self)
        co_return;
    m_loadingMore = false;
    // A page that added nothing stops further requests until the next rebuildList works m_noMore
    // out again from the counts.
    if (!appended)
        m_noMore = true;
    m_footer->setText(appended ? admTr()("admLoaded") : admTr()("admNoMorePosts"));
    Q_EMIT loadMoreFinished(appended);
}

QCoro::Task<> AdminBlogScreen::_refresh()
{
    QPointer<AdminBlogScreen> self(this);
    m_refreshStatus->setText(admTr()("admRefreshing"));
    auto& notifier = m_container.read(blogPostsProvider);
    auto task = notifier.refresh();
    co_await std::move(task);
    if (!self)
        co_return;
    m_refreshStatus->setText(admTr()("admRefreshed"));
    QPointer<QLabel> status(m_refreshStatus);
    // The confirmation stays for one second. The screen may close within it, so the callback holds
    // a guarded pointer to the label and not the screen.
    appClock().singleShot(1000, m_refreshStatus, [status] {
        if (status)
            status->clear();
    });
}

QWidget* AdminBlogScreen::_buildEditor()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("blogEditor"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("editorHeader"));
    bar->setStyleSheet(QStringLiteral("#editorHeader { background: white; border-bottom: 1px solid %1; }")
                           .arg(AppTheme::colorName(AppColors::border)));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 8, 14, 8);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("closeEditor"));
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textPrimary)));
    close->setAccessibleName(admTr()("admClose"));
    close->setToolTip(admTr()("admClose"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &AdminBlogScreen::_closeEditor);
    auto* title = new QLabel(admTr()("admPreview"), bar);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800;"));
    m_saveButton = new QPushButton(bar);
    m_saveButton->setObjectName(QStringLiteral("savePost"));
    m_saveButton->setIcon(appIcon(AppIcon::Check, Qt::white, 18));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    barLayout->addWidget(close);
    barLayout->addWidget(title);
    barLayout->addStretch();
    barLayout->addWidget(m_saveButton);
    layout->addWidget(bar);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 14, 20, 20);
    columnLayout->setSpacing(12);

    m_title = new QLineEdit(column);
    m_title->setObjectName(QStringLiteral("postTitleField"));
    m_title->setPlaceholderText(admTr()("admTitleHint"));
    m_title->setAccessibleName(admTr()("admTitle"));
    // The slug follows the title on every change, overwriting one typed by hand.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) { m_slug->setText(_generateSlug(text)); });
    columnLayout->addWidget(blogEditorSection(AppIcon::EventNote, admTr()("admTitle"), m_title, m_title, column));

    auto* pair = new QHBoxLayout;
    // The title's change handler above writes into this field, so the title's text must not be set
    // before this line has run.
    m_slug = new QLineEdit(column);
    m_slug->setObjectName(QStringLiteral("postSlugField"));
    m_slug->setPlaceholderText(admTr()("admSlugHint"));
    m_slug->setAccessibleName(admTr()("admSlug"));
    auto* slugBox = new QWidget(column);
    auto* slugRow = new QHBoxLayout(slugBox);
    slugRow->setContentsMargins(0, 0, 0, 0);
    auto* prefix = new QLabel(QStringLiteral("/blog/"), slugBox);
    prefix->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    slugRow->addWidget(prefix);
    slugRow->addWidget(m_slug, 1);
    pair->addWidget(blogEditorSection(AppIcon::OutwardArrow, admTr()("admSlug"), slugBox, m_slug, column), 1);
    auto* imageBox = new QWidget(column);
    auto* imageRow = new QHBoxLayout(imageBox);
    imageRow->setContentsMargins(0, 0, 0, 0);
    m_imageButton = new QPushButton(imageBox);
    m_imageButton->setObjectName(QStringLiteral("uploadImage"));
    AppTheme::markSecondaryButton(m_imageButton);
    connect(m_imageButton, &QPushButton::clicked, this, [this] { _pickAndUploadImage(); });
    auto* spinner = new QProgressBar(imageBox);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(80);
    spinner->setAccessibleName(admTr()("admUploadImage"));
    m_uploadSpinner = spinner;
    imageRow->addWidget(m_imageButton);
    imageRow->addWidget(m_uploadSpinner);
    imageRow->addStretch();
    pair->addWidget(blogEditorSection(AppIcon::AddPhoto, admTr()("admFeaturedImage"), imageBox, m_imageButton, column), 1);
    columnLayout->addLayout(pair);

    m_picture = new BlogPicture(m_container.read(networkImageCacheProvider), 140, column);
    m_picture->setObjectName(QStringLiteral("featuredPicture"));
    m_picture->setFixedHeight(140);
    // Replaces the policy set in BlogPicture's constructor: the width still follows the column,
    // but the height is held at 140, since an ignored height could be squeezed by the layout.
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    columnLayout->addWidget(m_picture);

    m_summary = new QPlainTextEdit(column);
    m_summary->setObjectName(QStringLiteral("postSummaryField"));
    m_summary->setPlaceholderText(admTr()("admSummaryHint"));
    m_summary->setAccessibleName(admTr()("admSummary"));
    // Tab moves on to the next field here. The content field keeps the default, where Tab types a
    // tab character.
    m_summary->setTabChangesFocus(true);
    // Room for two lines and 16 pixels of margin: with a line spacing of 18 that is 52 pixels. The
    // content field is sized the same way for 15 lines, which gives 286.
    m_summary->setFixedHeight(m_summary->fontMetrics().lineSpacing() * 2 + 16);
    columnLayout->addWidget(blogEditorSection(AppIcon::Info, admTr()("admSummary"), m_summary, m_summary, column));

    m_contentStack = new QStackedWidget(column);
    // The text field is added first and the preview second; syncEditor chooses between them by
    // index 0 and 1.
    m_content = new QPlainTextEdit(m_contentStack);
    m_content->setObjectName(QStringLiteral("postContentField"));
    m_content->setPlaceholderText(QStringLiteral("Type here..."));
    m_content->setAccessibleName(admTr()("admContent"));
    m_content->setFixedHeight(m_content->fontMetrics().lineSpacing() * 15 + 16);
    m_contentStack->addWidget(m_content);
    auto* previewBox = new QWidget(m_contentStack);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewView = new MarkdownView(m_container.read(networkImageCacheProvider), previewBox);
    m_previewView->setObjectName(QStringLiteral("postPreview"));
    m_previewView->setMinimumHeight(400);
    m_previewView->setAccessibleName(admTr()("admPreview"));
    m_previewEmpty = new QLabel(admTr()("admNoMorePosts"), previewBox);
    m_previewEmpty->setObjectName(QStringLiteral("previewEmpty"));
    m_previewEmpty->setAlignment(Qt::AlignCenter);
    m_previewEmpty->setMinimumHeight(400);
    m_previewEmpty->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::hint)));
    previewLayout->addWidget(m_previewView);
    previewLayout->addWidget(m_previewEmpty);
    m_contentStack->addWidget(previewBox);
    m_previewToggle = new QToolButton(column);
    m_previewToggle->setObjectName(QStringLiteral("previewToggle"));
    m_previewToggle->setAutoRaise(true);
    connect(m_previewToggle, &QToolButton::clicked, this, [this] {
        m_preview = !m_preview;
        syncEditor();
    });
    columnLayout->addWidget(
        blogEditorSection(AppIcon::EventNote, admTr()("admContent"), m_contentStack, m_content, column, m_previewToggle));

    m_statusCard = new QFrame(column);
    m_statusCard->setObjectName(QStringLiteral("statusCard"));
    auto* statusRow = new QHBoxLayout(m_statusCard);
    statusRow->setContentsMargins(14, 10, 14, 10);
    m_statusIcon = new QLabel(m_statusCard);
    auto* statusTexts = new QVBoxLayout;
    m_statusWord = new QLabel(m_statusCard);
    m_statusWord->setObjectName(QStringLiteral("statusWord"));
    m_statusWord->setStyleSheet(QStringLiteral("font-weight: 800;"));
    m_statusLine = new QLabel(m_statusCard);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    statusTexts->addWidget(m_statusWord);
    statusTexts->addWidget(m_statusLine);
    m_publish = new QCheckBox(m_statusCard);
    m_publish->setObjectName(QStringLiteral("publishSwitch"));
    m_publish->setAccessibleName(admTr()("admPublishSwitch"));
    // Listens to clicked and not toggled, because syncEditor sets the box itself. With toggled,
    // that call would run _togglePublish again and flip the post back.
    connect(m_publish, &QCheckBox::clicked, this, [this] { _togglePublish(); });
    statusRow->addWidget(m_statusIcon);
    statusRow->addLayout(statusTexts, 1);
    statusRow->addWidget(m_publish);
    columnLayout->addWidget(m_statusCard);
    columnLayout->addStretch();
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
    return page;
}

// Writes the editor's whole state from the members to the widgets. It changes none of those
// members and can be called any number of times, so a handler calls it after each change. The text
// fields are left alone, as they hold the user's text themselves.
void AdminBlogScreen::syncEditor()
{
    // The indexes follow the order in which the constructor adds the pages: the list is 0 and the
    // editor 1.
    m_pages->setCurrentIndex(m_editorOpen ? 1 : 0);
    m_headerActions->setVisible(!m_editorOpen);
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? admTr()("admSaving") : admTr()("admSavePost").toUpper());
    m_imageButton->setVisible(!m_uploading);
    m_uploadSpinner->setVisible(m_uploading);
    const bool hasImage = !m_featuredImage.isEmpty();
    m_imageButton->setText(hasImage ? admTr()("admReplaceImage") : admTr()("admUploadImage"));
    m_imageButton->setIcon(appIcon(hasImage ? AppIcon::Refresh : AppIcon::Upload, QColor(kIndigo), 16));
    m_picture->setVisible(hasImage);
    // The cast relies on _buildEditor having made m_picture a BlogPicture. An empty address is
    // passed too, so a removed picture does not stay behind in the hidden label.
    static_cast<BlogPicture*>(m_picture)->setUrl(m_featuredImage);

    m_contentStack->setCurrentIndex(m_preview ? 1 : 0);
    m_previewToggle->setIcon(appIcon(m_preview ? AppIcon::Pencil : AppIcon::Eye, QColor(kIndigo), 18));
    const QString toggleTip = m_preview ? admTr()("admEdit") : admTr()("admPreview");
    m_previewToggle->setToolTip(toggleTip);
    m_previewToggle->setAccessibleName(toggleTip);
    // The preview is rendered when it is shown, not at each keystroke; the text field is hidden
    // behind it, so the text cannot be typed into meanwhile.
    if (m_preview) {
        const QString content = m_content->toPlainText();
        m_previewView->setMarkdownText(content);
        m_previewView->setVisible(!content.isEmpty());
        m_previewEmpty->setVisible(content.isEmpty());
    }

    // With no post open this is false, and the card shows the draft state.
    const bool published = m_editing && m_editing->isPublished();
    m_statusIcon->setPixmap(appIconPixmap(published ? AppIcon::ShieldCheck : AppIcon::Pencil,
                                          published ? QColor(kGreen) : QColor(AppColors::hint), 24));
    m_statusWord->setText(published ? admTr()("admPublished") : admTr()("admDraft"));
    m_statusLine->setText(published ? admTr()("admOnline") : admTr()("admOffline"));
    m_statusCard->setStyleSheet(QStringLiteral("#statusCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                    .arg(published ? QStringLiteral("#E8F5E9") : QStringLiteral("white"),
                                         AppTheme::colorName(AppColors::border)));
    // A click has already switched the box by itself. This sets it from the post, so the two agree
    // even if there was no post to change.
    m_publish->setChecked(published);
}

// Fills the editor from a post, or empties it for a new one, and then shows it. All fields are
// written in both cases, because _closeEditor leaves the last post's text in them.
void AdminBlogScreen::_openEditor(std::optional<BlogPost> post)
{
    if (!post) {
        BlogPost::Fields fresh;
        fresh.createdAt = appClock().now();
        // A new post is a draft with id 0, and that id is what makes _save create instead of
        // update.
        m_editing = BlogPost(fresh);
        m_openedPost.reset();
        m_title->clear();
        // Clearing the title empties the slug through the change handler, but the signal comes
        // only if the title had text. A slug typed under an empty title needs this clear of its
        // own.
        m_slug->clear();
        m_content->clear();
        m_summary->clear();
        m_featuredImage.clear();
    } else {
        // Two copies with different jobs: m_editing takes the changes of the publish switch, while
        // m_openedPost stays as it was opened, so that _save can tell what the user changed.
        m_editing = *post;
        m_openedPost = *post;
        {
            // Opening a post shows its own slug, not one made from its title.
            const QSignalBlocker blocker(m_title);
            m_title->setText(post->title());
        }
        m_slug->setText(post->slug());
        m_content->setPlainText(post->content());
        m_summary->setPlainText(post->summary());
        m_featuredImage = post->featuredImage().value_or(QString());
    }
    // Starts afresh at each opening. Repeated presses of Save within one opening can then share a
    // key, while another new post with the same text is not tied to the earlier one.
    m_createKey = RepeatKey();
    m_editorOpen = true;
    m_preview = false;
    syncEditor();
    m_title->setFocus();
}

void AdminBlogScreen::_closeEditor()
{
    // Closes at once, without asking about unsaved text.
    m_editorOpen = false;
    m_editing.reset();
    syncEditor();
}

void AdminBlogScreen::_togglePublish()
{
    // Changes the local copy alone; nothing reaches the server before _save. The time is set to
    // now in both directions, so switching off and on again gives the post a new publication time.
    if (m_editing)
        m_editing = m_editing->copyWith(!m_editing->isPublished(), appClock().now());
    syncEditor();
}

// Checks the fields, freezes them into a post, and then creates it or merges it over the server's
// copy. It waits several times, and after each wait the container and the screen may be gone.
// Paths that leave early with the screen alive must reset m_saving and call syncEditor, or the
// Save button stays disabled.
QCoro::Task<> AdminBlogScreen::_save()
{
    if (m_saving)
        co_return;
    const QString title = m_title->text();
    const QString slug = m_slug->text();
    const QString content = m_content->toPlainText();
    // Summary and picture may be empty. The check comes before m_saving is set, so this way out
    // has nothing to undo.
    if (title.isEmpty() || slug.isEmpty() || content.isEmpty()) {
        showMessage(this, admTr()("admRequiredFields"), SnackBarKind::Error);
        co_return;
    }
    QPointer<AdminBlogScreen> self(this);
    // Taken into locals before the first wait, because m_container cannot be reached through a
    // destroyed screen. The alive flag is shared, so it can still be read once the container
    // itself is gone.
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    m_saving = true;
    syncEditor();
    // The post is complete before the first wait, so typing while the save runs does not change
    // what is sent.
    BlogPost::Fields f;
    f.id = m_editing ? m_editing->id() : 0;
    f.title = title;
    f.slug = slug;
    f.content = content;
    f.summary = m_summary->toPlainText();
    // An empty address stays unset, which toJson writes as null and not as an empty string.
    if (!m_featuredImage.isEmpty())
        f.featuredImage = m_featuredImage;
    f.isPublished = m_editing && m_editing->isPublished();
    // A time the post already has is kept; otherwise the moment of saving is used, for drafts as
    // well.
    f.publishedAt = m_editing && m_editing->publishedAt() ? *m_editing->publishedAt() : appClock().now();
    const BlogPost post(f);
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    Result<BlogPost> result;
    KeyedWrite write;
    if (f.id != 0) {
        // Only what the user changed goes, over the post as the server holds it now.
        auto reading = repository->getServerBlogPost(f.id);
        const Result<BlogPost> current = co_await std::move(reading);
        if (!*containerAlive || !self)
            co_return;
        // The server's post is turned into the same JSON form as the other two, so all three
        // compare key by key. If it could not be fetched, the error is passed on and editToSend
        // decides what follows.
        const Result<QJsonObject> currentBody = current ? Result<QJsonObject>(current->toJson())
                                                        : Result<QJsonObject>(Err(current.error()));
        const QJsonObject opened = m_openedPost ? m_openedPost->toJson() : QJsonObject();
        auto merging = editToSend(this, opened, post.toJson(), currentBody, EditFieldNames{});
        const EditToSend edit = co_await std::move(merging);
        if (!*containerAlive || !self)
            co_return;
        // No body means that nothing is to be sent. The reason is shown if there is one, and the
        // editor stays open with the user's text.
        if (!edit.body) {
            if (!edit.refusal.isEmpty())
                showMessage(this, edit.refusal, SnackBarKind::Error);
            m_saving = false;
            syncEditor();
            Q_EMIT saveFinished(false);
            co_return;
        }
        QJsonObject merged = *edit.body;
        // Set again by hand, so the body names the right post whatever keys the merge kept.
        merged.insert(QStringLiteral("id"), f.id);
        // The update takes a BlogPost, so the merged body is read back into one. It has no author
        // or creation time; fromJson fills the latter from the clock, which does no harm because
        // toJson does not send it.
        const Result<BlogPost> toSend = BlogPost::fromJson(merged);
        auto task = repository->updateBlogPost(f.id, toSend ? *toSend : post, write);
        result = co_await std::move(task);
    } else {
        // A repeat after a lost answer goes under the same key; the publication time, taken
        // anew at each press, does not make it another post.
        QJsonObject content = post.toJson();
        content.remove(QStringLiteral("published_at"));
        write.key = m_createKey.forBody(content);
        auto task = repository->createBlogPost(post, write);
        result = co_await std::move(task);
    }
    // Tested before the screen: the list provider belongs to the container and can be refreshed
    // even when the screen has closed during the save.
    if (!*containerAlive)
        co_return;
    // Saved, or perhaps saved: the list shows what the server now holds.
    if (result || write.outcomeUnknown())
        container.invalidate(blogPostsProvider);
    if (!self)
        co_return;
    // When the outcome is unknown the list reloads without a search, so the field is emptied to
    // match. The editor stays open, which lets the user press Save again.
    if (!result && write.outcomeUnknown())
        clearSearchField();
    if (result) {
        clearSearchField();
        _closeEditor();
        // The user may have moved to another page while the save ran; the message is then left
        // out, but the state below is still put right.
        if (stillShown())
            showMessage(this, admTr()("admPostSaved"), SnackBarKind::Success);
    } else if (stillShown()) {
        showMessage(this, admTr()("admSaveFailed") + QStringLiteral(": ") + result.error(), SnackBarKind::Info);
    }
    m_saving = false;
    syncEditor();
    // Sent last, when the flags and widgets are settled, so a receiver sees the finished state.
    Q_EMIT saveFinished(bool(result));
}

// Asks first, deletes, and then reloads the list. The card is not removed here; it goes when the
// provider's new state arrives.
QCoro::Task<> AdminBlogScreen::_delete(qint64 id)
{
    QPointer<AdminBlogScreen> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    auto confirm = showConfirmDialog(this, admTr()("admDeleteQuestion"), admTr()("admDeleteText"), admTr()("admDelete"),
                                     admTr()("admCancel"), true);
    const bool confirmed = co_await std::move(confirm);
    // Declining leaves without deleteFinished being sent, since no deletion was tried.
    if (!confirmed || !self)
        co_return;
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    // The repository receives this by value, and the outcome is asked from this object afterwards,
    // so the copies have to share what they note.
    const KeyedWrite write;
    auto task = repository->deleteBlogPost(id, write);
    const VoidResult result = co_await std::move(task);
    if (!*containerAlive)
        co_return;
    // Deleted, or perhaps deleted: the list shows what the server now holds.
    const bool reload = result || write.outcomeUnknown();
    if (reload)
        container.invalidate(blogPostsProvider);
    if (!self)
        co_return;
    // After a clear failure nothing was reloaded, so the search text still fits the list and is
    // kept.
    if (reload)
        clearSearchField();
    if (stillShown())
        showMessage(this, result ? admTr()("admPostDeleted") : admTr()("admDeleteFailed") + QStringLiteral(": ") + result.error(),
                    result ? SnackBarKind::Success : SnackBarKind::Info);
    Q_EMIT deleteFinished(bool(result));
}

// Picks a picture, shrinks it, uploads it and keeps the address the server returns. The post
// itself is not stored by this; the address goes out with the next _save.
QCoro::Task<> AdminBlogScreen::_pickAndUploadImage()
{
    if (m_uploading)
        co_return;
    QPointer<AdminBlogScreen> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    const ImagePicker picker = container.read(imagePickerProvider);
    auto pick = picker(this);
    const std::optional<QString> picked = co_await std::move(pick);
    // A cancelled choice ends here before m_uploading is set, so there is nothing to undo and no
    // signal is sent.
    if (!self || !picked)
        co_return;
    m_uploading = true;
    syncEditor();
    // The picture goes up as a JPEG of quality 70, its longer side at most 1920 pixels.
    auto shrink = ImageUtils::compressImage(*picked, kBlogPictureMaxSide, kBlogPictureQuality);
    const Result<QString> shrunk = co_await std::move(shrink);
    // Starts out as the result of the shrinking, so a failure there reaches the same error message
    // below as a failed upload. After a good shrink it holds a local path until the upload
    // replaces it; if the container is gone and no upload ran, the check below returns before that
    // path could be used.
    Result<QString> uploaded = shrunk;
    if (shrunk && *containerAlive) {
        std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
        auto task = repository->uploadImage(*shrunk);
        uploaded = co_await std::move(task);
        // Done after the upload whether it succeeded or not, and before the screen is checked, so
        // closing the studio during the upload does not leave the shrunk file behind.
        ImageUtils::removeCompressed(*picked, *shrunk);
    }
    if (!self || !*containerAlive)
        co_return;
    if (uploaded) {
        // The members are changed first; syncEditor below then shows the picture, switches the
        // button to its replace text and hides the spinner.
        m_featuredImage = *uploaded;
        if (stillShown())
            showMessage(this, admTr()("admImageUploaded"), SnackBarKind::Success);
    } else if (stillShown()) {
        showMessage(this, admTr()("admImageUploadFailed") + QStringLiteral(": ") + uploaded.error(), SnackBarKind::Info);
    }
    m_uploading = false;
    syncEditor();
    Q_EMIT uploadFinished(bool(uploaded));
}
