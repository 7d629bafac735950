#include "matches_list.h"

#include "base/base_file.h"
#include "platform/cp1251.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Measured widths kept at most (a few texts a keystroke); past that the store starts again.
constexpr qsizetype kMeasuredKept = 20000;

// Shaping may set two characters further apart than their advances (kerning) and rounds
// each glyph's position: the bound allows for that per character and once.
constexpr float kSlackPerCharacter = 0.5f;
constexpr float kSlack = 2.0f;

// The style's item drawing asks for the check, decoration and text rectangles one by one,
// and each time lays out the whole text to size it. Where the text takes the whole width
// left by the decoration (a table shows its decoration as selected, beside the text), none
// of them depends on the text: they are asked for an empty one.
//
// Then it lays the text out twice to draw it: once to see whether it must be cut short,
// once more to draw what is left. A text drawn whole on one line from the left edge is the
// same laid out once, wherever it is drawn and however wide its cell: that layout is kept
// per text and font and drawn again at the next paint. Everything else about the cell (its
// background, a focus frame, a text cut short) is drawn by the style as before.
class ItemStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (item && TextTakesTheWidth(*item) &&
            (element == SE_ItemViewItemCheckIndicator || element == SE_ItemViewItemDecoration ||
             element == SE_ItemViewItemText)) {
            QStyleOptionViewItem bare = *item;
            bare.text.clear();
            return QProxyStyle::subElementRect(element, &bare, widget);
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element != CE_ItemViewItem || !item || !DrawnFromKeptLayout(*item))
            return QProxyStyle::drawControl(element, option, painter, widget);
        // The cell without its text, as the style draws it; its rectangles do not depend on
        // the text.
        QStyleOptionViewItem bare = *item;
        bare.text.clear();
        const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = proxy()
                                   ->subElementRect(SE_ItemViewItemText, &bare, widget)
                                   .adjusted(margin, 0, -margin, 0);
        const Laid& laid = LaidOut(*item, textRect.width());
        // Where the text lies: centred as a whole in the height as the style centres it.
        const int top = QStyle::alignedRect(Qt::LayoutDirectionAuto, item->displayAlignment,
                                            laid.size, textRect)
                            .top();
        // Several lines, a text cut short, or a line above the cell: the style's own way.
        if (laid.lines != 1 || laid.width > textRect.width() || laid.height + top <= textRect.top())
            return QProxyStyle::drawControl(element, option, painter, widget);
        QProxyStyle::drawControl(element, &bare, painter, widget);
        QPalette::ColorGroup group =
            item->state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item->state & State_Active)) group = QPalette::Inactive;
        painter->save();
        painter->setClipRect(item->rect);
        painter->setPen(item->palette.color(
            group, item->state & State_Selected ? QPalette::HighlightedText : QPalette::Text));
        laid.layout->draw(painter, QPointF(textRect.x(), top));
        painter->restore();
    }

    // A scroll bar drawn in the state it was drawn in before is copied from that drawing.
    // The raster engine hands every fill taller than some 96 lines (the groove, its edges)
    // to a thread pool and waits for it: on a small machine that wait was a third of the
    // list's repaint at each keystroke, though the bar looked the same. What the style draws
    // depends only on the option and the backdrop, so a drawing made on the same backdrop,
    // in the same pixel format, is the same pixels.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || !DrawnFromKeptBar(*bar, painter, widget))
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    // Off for a comparison with the style's own drawing; how many bars were copied.
    static inline bool keepBars = true;
    static inline int barsCopied = 0;

private:
    // What a scroll bar's drawing depends on: the option's fields, the pixel format and the
    // colour of the backdrop it is drawn on.
    struct BarKey {
        QSize size;
        QStyle::State state;
        Qt::LayoutDirection direction;
        qint64 palette;
        Qt::Orientation orientation;
        int minimum, maximum, position, value, singleStep, pageStep;
        bool upsideDown;
        QStyle::SubControls controls, active;
        QImage::Format format;
        QRgb backdrop;
        bool operator==(const BarKey&) const = default;
    };
    struct KeptBar {
        BarKey key;
        QImage image;
    };

    bool DrawnFromKeptBar(const QStyleOptionSlider& bar, QPainter* painter,
                          const QWidget* widget) const {
        // Styles that animate their bars (a hover fading out) draw more than the option says;
        // a bar under the pointer or pressed is drawn by the style as it comes.
        if (!keepBars || !baseStyle() || bar.rect.isEmpty() ||
            (bar.state & (State_MouseOver | State_Sunken)) || bar.activeSubControls != SC_None ||
            proxy()->styleHint(SH_ScrollBar_Transient, &bar, widget))
            return false;
        const QString name = baseStyle()->name();
        if (name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0)
            return false;
        // Drawn straight onto an image of 32-bit pixels, moved by whole pixels only, opaque.
        QPaintEngine* engine = painter->paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
            engine->paintDevice()->devType() != QInternal::Image)
            return false;
        const auto* device = static_cast<const QImage*>(engine->paintDevice());
        const QTransform move = painter->deviceTransform();
        if (device->depth() != 32 || device->devicePixelRatio() != 1.0 ||
            move.type() > QTransform::TxTranslate || move.dx() != std::floor(move.dx()) ||
            move.dy() != std::floor(move.dy()) || painter->opacity() != 1.0 ||
            painter->compositionMode() != QPainter::CompositionMode_SourceOver)
            return false;
        const QRect onDevice = move.mapRect(bar.rect);
        if (!device->rect().contains(onDevice)) return false;
        // The backdrop: one colour under the whole bar, or the style draws it.
        const QRgb backdrop =
            reinterpret_cast<const QRgb*>(device->constScanLine(onDevice.top()))[onDevice.left()];
        for (int y = onDevice.top(); y <= onDevice.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(device->constScanLine(y));
            for (int x = onDevice.left(); x <= onDevice.right(); ++x)
                if (line[x] != backdrop) return false;
        }
        const BarKey key{bar.rect.size(),  bar.state,
                         bar.direction,    bar.palette.cacheKey(),
                         bar.orientation,  bar.minimum,
                         bar.maximum,      bar.sliderPosition,
                         bar.sliderValue,  bar.singleStep,
                         bar.pageStep,     bar.upsideDown,
                         bar.subControls,  bar.activeSubControls,
                         device->format(), backdrop};
        auto kept = std::find_if(bars_.begin(), bars_.end(),
                                 [&](const KeptBar& k) { return k.key == key; });
        if (kept == bars_.end()) {
            if (bars_.size() >= kBarsKept) bars_.pop_back();
            kept = bars_.insert(bars_.begin(), {key, QImage(bar.rect.size(), device->format())});
            kept->image.fill(backdrop);
            QPainter p(&kept->image);
            // The state a widget's painter starts in, where the bar is.
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setBackground(painter->background());
            p.setFont(painter->font());
            p.setLayoutDirection(painter->layoutDirection());
            p.setRenderHints(painter->renderHints());
            p.translate(-bar.rect.topLeft());
            // In bands short enough for the engine to fill them itself.
            for (int top = 0; top < bar.rect.height(); top += kBand) {
                p.setClipRect(QRect(bar.rect.left(), bar.rect.top() + top, bar.rect.width(),
                                    std::min(kBand, bar.rect.height() - top)));
                QProxyStyle::drawComplexControl(CC_ScrollBar, &bar, &p, widget);
            }
        } else if (kept != bars_.begin()) {
            bars_.splice(bars_.begin(), bars_, kept);
            kept = bars_.begin();
        }
        // Copied as it is (every pixel of the drawing replaces the backdrop's, as drawn on
        // it), in the same short bands.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        for (int top = 0; top < bar.rect.height(); top += kBand) {
            const int height = std::min(kBand, bar.rect.height() - top);
            painter->drawImage(
                QRect(bar.rect.left(), bar.rect.top() + top, bar.rect.width(), height), kept->image,
                QRect(0, top, bar.rect.width(), height));
        }
        painter->restore();
        ++barsCopied;
        return true;
    }

    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;   // the line's natural width
        qreal height = 0;  // the line's
        int lines = 0;
        QSize size;  // the layout's bounds, as the style rounds them
    };
    // The layouts of one font and text option.
    struct Kept {
        QFont font;
        Qt::Alignment alignment;
        std::unordered_map<QString, Laid> laid;
        qsizetype characters = 0;  // of the texts kept
    };

    static bool TextTakesTheWidth(const QStyleOptionViewItem& item) {
        return !item.text.isEmpty() && item.showDecorationSelected &&
               (item.decorationPosition == QStyleOptionViewItem::Left ||
                item.decorationPosition == QStyleOptionViewItem::Right);
    }

    // Left to right from the left edge, not wrapped, not being edited, without a focus frame
    // drawn over it.
    static bool DrawnFromKeptLayout(const QStyleOptionViewItem& item) {
        return TextTakesTheWidth(item) && !(item.state & (State_HasFocus | State_Editing)) &&
               !(item.features & QStyleOptionViewItem::WrapText) &&
               item.direction == Qt::LeftToRight &&
               (visualAlignment(item.direction, item.displayAlignment) & Qt::AlignLeft);
    }

    const Laid& LaidOut(const QStyleOptionViewItem& item, int lineWidth) const {
        const Qt::Alignment alignment = visualAlignment(item.direction, item.displayAlignment);
        auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
            return k.alignment == alignment && k.font == item.font;
        });
        if (kept == kept_.end()) {
            if (kept_.size() >= kFontsKept) kept_.clear();
            kept = kept_.emplace(kept_.end());
            kept->font = item.font;
            kept->alignment = alignment;
        }
        if (const auto it = kept->laid.find(item.text); it != kept->laid.end()) return it->second;
        // A layout costs some 60 bytes a character: a few dozen screens of cells are kept.
        if (kept->characters + item.text.size() > kCharactersKept) {
            kept->laid.clear();
            kept->characters = 0;
        }
        kept->characters += item.text.size();
        Laid laid;
        laid.layout = std::make_unique<QTextLayout>(item.text, item.font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(item.direction);
        option.setAlignment(alignment);
        laid.layout->setTextOption(option);
        laid.layout->setCacheEnabled(true);
        laid.layout->beginLayout();
        for (QTextLine line = laid.layout->createLine(); line.isValid();
             line = laid.layout->createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, laid.height));
            laid.height += line.height();
            laid.width = std::max(laid.width, line.naturalTextWidth());
            ++laid.lines;
        }
        laid.layout->endLayout();
        laid.size = laid.layout->boundingRect().size().toSize();
        return kept->laid.emplace(item.text, std::move(laid)).first->second;
    }

    // Fonts: upright and italic, and a change of font.
    static constexpr qsizetype kCharactersKept = 100000;
    static constexpr size_t kFontsKept = 4;
    mutable std::list<Kept> kept_;
    // Bars: the list's two, each in a few recent states.
    static constexpr size_t kBarsKept = 8;
    // Lines of one fill the engine draws itself (it shares out 96 and more).
    static constexpr int kBand = 64;
    mutable std::list<KeptBar> bars_;
};

// The list's header, each caption's size worked out once per text and font. Every
// keystroke resets the model, after which the view asks the header for its size and the
// header works out every caption's size anew; the captions (plain text) change with the
// language only.
class CaptionHeader : public QHeaderView {
public:
    explicit CaptionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // As the view's own header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        if (!model()) return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString caption =
            model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        if (const auto it = sizes_.constFind(caption); it != sizes_.cend()) return *it;
        if (sizes_.size() >= kCaptionsKept) sizes_.clear();
        return *sizes_.insert(caption, QHeaderView::sectionSizeFromContents(logicalIndex));
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            sizes_.clear();
        QHeaderView::changeEvent(event);
    }

private:
    static constexpr qsizetype kCaptionsKept = 100;  // two languages' captions, and more
    mutable QHash<QString, QSize> sizes_;
};

}  // namespace

MatchesList::MatchesList(MatchesModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setHorizontalHeader(new CaptionHeader(this));
    setModel(model);
    // The application's style, drawing items as it does, less the needless layouts.
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) {
        auto* style = new ItemStyle(base);
        style->setParent(this);
        setStyle(style);
        // A widget's style is not its children's: the bars are given it too.
        verticalScrollBar()->setStyle(style);
        horizontalScrollBar()->setStyle(style);
    }
}

float MatchesList::FontWidths::Advance(char16_t unit) {
    float& a = advances[unit];
    if (a < 0) a = static_cast<float>(QFontMetricsF(font).horizontalAdvance(QChar(unit)));
    return a;
}

void MatchesList::Prepare() {
    initViewItemOption(&option_);
    if (prepared_ && widths_[0].font == option_.font) return;
    QFont italic = option_.font;
    italic.setItalic(true);
    for (int i = 0; i < 2; ++i) {
        FontWidths& w = widths_[i];
        w.font = i == 0 ? option_.font : italic;
        w.advances.assign(0x10000, -1.0f);
        w.measured.clear();
        w.measuredCp1251.clear();
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString text = ToUnicode(std::string_view(&c, 1));
            // Control characters (a tab goes to the next stop) are measured, never bounded.
            w.cp1251[static_cast<size_t>(byte)] =
                byte < 0x20 ? 1e9f : w.Advance(text.at(0).unicode());
        }
    }
    // The margins the style puts round an item's text.
    padding_ = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    prepared_ = true;
}

int MatchesList::Bound(FontWidths& widths, const QString& text) const {
    float sum = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Control characters and characters beyond the first plane are measured.
        if (u < 0x20 || ch.isSurrogate()) return INT_MAX;
        sum += widths.Advance(u);
    }
    return static_cast<int>(
               std::ceil(sum + kSlack + kSlackPerCharacter * static_cast<float>(text.size()))) +
           padding_;
}

int MatchesList::Bound(const FontWidths& widths, std::string_view cp1251) const {
    float sum = 0;
    for (const unsigned char c : cp1251) sum += widths.cp1251[c];
    if (sum >= 1e9f) return INT_MAX;
    return static_cast<int>(
               std::ceil(sum + kSlack + kSlackPerCharacter * static_cast<float>(cp1251.size()))) +
           padding_;
}

bool MatchesList::Cp1251Field(int row, MatchesModel::Column column, std::string_view& bytes) const {
    const Match& m = model_->Row(row);
    const int baseColumn = MatchesModel::BaseColumn(column);
    if (m.kind == MatchKind::Computed || baseColumn < 0) return false;
    const BaseTable& t = model_->BaseOf(m).base->Table();
    if (t.Encoding() != BaseEncoding::Cp1251) return false;
    bytes = t.Field(m.line, static_cast<size_t>(baseColumn));
    return true;
}

bool MatchesList::SameAsAbove(int row, MatchesModel::Column column) const {
    if (row == 0 || model_->Italic(row) != model_->Italic(row - 1)) return false;
    const Match& m = model_->Row(row);
    const Match& a = model_->Row(row - 1);
    if (m.kind == MatchKind::Computed || a.kind == MatchKind::Computed) return false;
    // What the model's texts depend on: the base's name, the kind, the reason.
    switch (column) {
        case MatchesModel::Base: return m.base == a.base;
        case MatchesModel::Kind: return m.kind == a.kind;
        case MatchesModel::Why: return m.reason == a.reason;
        default: return false;
    }
}

int MatchesList::KnownOrBound(int row, MatchesModel::Column column, bool& known) {
    FontWidths& widths = Widths(model_->Italic(row));
    std::string_view bytes;
    if (Cp1251Field(row, column, bytes)) {
        const auto it = widths.measuredCp1251.find(bytes);
        known = it != widths.measuredCp1251.end();
        return known ? it->second : Bound(widths, bytes);
    }
    const QString text = model_->Text(row, column);
    const auto it = widths.measured.constFind(text);
    known = it != widths.measured.cend();
    return known ? *it : Bound(widths, text);
}

int MatchesList::Measure(int row, MatchesModel::Column column) {
    bool known = false;
    const int width = KnownOrBound(row, column, known);
    if (known) return width;
    const QModelIndex index = model_->index(row, column);
    const int measured = itemDelegateForIndex(index)->sizeHint(option_, index).width();
    FontWidths& widths = Widths(model_->Italic(row));
    std::string_view bytes;
    if (Cp1251Field(row, column, bytes)) {
        if (widths.measuredCp1251.size() >= kMeasuredKept) widths.measuredCp1251.clear();
        widths.measuredCp1251.emplace(bytes, measured);
    } else {
        if (widths.measured.size() >= kMeasuredKept) widths.measured.clear();
        widths.measured.insert(model_->Text(row, column), measured);
    }
    ++measurements_;
    return measured;
}

int MatchesList::UpperBound(int row, MatchesModel::Column column) {
    Prepare();
    FontWidths& widths = Widths(model_->Italic(row));
    std::string_view bytes;
    if (Cp1251Field(row, column, bytes)) return Bound(widths, bytes);
    return Bound(widths, model_->Text(row, column));
}

int MatchesList::Measured(int row, MatchesModel::Column column) {
    Prepare();
    return Measure(row, column);
}

void MatchesList::FitColumns() {
    Prepare();
    const int rows = model_->rowCount();
    // Every cell's bound first, row by row (a row's fields lie together); then, column by
    // column, the texts are taken from the highest bound down, each width from the store or
    // measured, until no bound is above the widest width found: most texts are never
    // looked up.
    for (auto& column : candidates_) column.clear();
    reasonsMet_.clear();
    // The text each column showed in the row above: a run of rows showing the same text
    // (one code's rows, one kind, one base) counts once.
    std::array<std::string_view, MatchesModel::ColumnCount> above{};
    std::array<bool, MatchesModel::ColumnCount> aboveCp1251{};
    for (int r = 0; r < rows; ++r) {
        const Match& m = model_->Row(r);
        const bool italic = model_->Italic(r);
        const bool italicAbove = r > 0 && model_->Italic(r - 1) == italic;
        FontWidths& widths = Widths(italic);
        const BaseTable* cp1251 = nullptr;
        if (m.kind != MatchKind::Computed) {
            const BaseTable& t = model_->BaseOf(m).base->Table();
            if (t.Encoding() == BaseEncoding::Cp1251) cp1251 = &t;
        }
        for (int c = 0; c < MatchesModel::ColumnCount; ++c) {
            const auto column = static_cast<MatchesModel::Column>(c);
            const int baseColumn = MatchesModel::BaseColumn(column);
            if (cp1251 && baseColumn >= 0) {
                const std::string_view bytes =
                    cp1251->Field(m.line, static_cast<size_t>(baseColumn));
                const bool same = aboveCp1251[c] && italicAbove && bytes == above[c];
                above[c] = bytes;
                aboveCp1251[c] = true;
                if (!same) candidates_[c].emplace_back(Bound(widths, bytes), r);
            } else {
                aboveCp1251[c] = false;
                // One code's lines, spread over the list, share their reason: it counts once.
                if (column == MatchesModel::Why && m.sameReason != Match::kOwnReason) {
                    if (m.sameReason >= reasonsMet_.size()) reasonsMet_.resize(m.sameReason + 1);
                    if (reasonsMet_[m.sameReason]) continue;
                    reasonsMet_[m.sameReason] = true;
                }
                if (!SameAsAbove(r, column))
                    candidates_[c].emplace_back(Bound(widths, model_->Text(r, column)), r);
            }
        }
    }
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < MatchesModel::ColumnCount; ++c) {
        auto& bounds = candidates_[c];
        int widest = 0;
        std::make_heap(bounds.begin(), bounds.end());
        resolved_.clear();
        for (auto end = bounds.end(); end != bounds.begin() && bounds.front().first > widest;
             --end) {
            std::pop_heap(bounds.begin(), end);
            // A column of a few texts over many rows (packages, makers) brings each one up
            // again and again: bounds come down in order, so a text met at this bound is
            // among the last few met.
            const auto [bound, row] = *(end - 1);
            std::string_view bytes;
            if (Cp1251Field(row, MatchesModel::Column(c), bytes)) {
                const bool italic = model_->Italic(row);
                bool met = false;
                for (auto r = resolved_.rbegin();
                     !met && r != resolved_.rend() && r - resolved_.rbegin() < kMetLooked &&
                     r->bound == bound;
                     ++r)
                    met = r->italic == italic && r->bytes == bytes;
                if (met) continue;
                resolved_.push_back({bound, italic, bytes});
            }
            widest = std::max(widest, Measure(row, MatchesModel::Column(c)));
        }
        // As the view's own sizing: the grid line, the caption, the header's limits.
        if (showGrid()) ++widest;
        widest = std::clamp(std::max(widest, header->sectionSizeHint(c)),
                            header->minimumSectionSize(), header->maximumSectionSize());
        header->resizeSection(c, widest);
    }
}

void MatchesList::KeepDrawnBars(bool keep) { ItemStyle::keepBars = keep; }

int MatchesList::BarsCopied() { return ItemStyle::barsCopied; }

void MatchesList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        prepared_ = false;
    QTableView::changeEvent(event);
}

}  // namespace kx
