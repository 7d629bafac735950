#include "widgets/drop_down_list.h"

#include "platform/canvas.h"
#include "platform/cp1251.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace kx {

namespace {

constexpr int kItemHeight = 13;
constexpr int kClosedHeight = 19;

// The default item drawing, for a list item or the selection field: fill (highlight when
// selected), text 2 pixels in with its top at the rectangle's top, dotted focus rectangle.
void DrawItem(QPainter& p, const QRect& r, const QString* text, bool selected, bool focused,
              const QFont& font) {
    const bool lit = text && selected;
    p.fillRect(r, QColor::fromRgb(lit ? syscolor::Highlight : syscolor::Window));
    if (text) {
        p.save();
        p.setClipRect(r);
        p.setFont(font);
        p.setPen(QColor::fromRgb(lit ? syscolor::HighlightText : syscolor::WindowText));
        p.drawText(QRect(r.left() + 2, r.top(), std::max(0, r.width() - 2), r.height() + 8),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *text);
        p.restore();
    }
    if (focused) {
        // Dotted and inverting, as the platform's focus rectangle.
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        QPen pen(Qt::black, 1, Qt::CustomDashLine);
        pen.setDashPattern({1, 1});
        p.setPen(pen);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.restore();
    }
}

class ItemDrawing : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        DrawItem(*p, option.rect, &text, option.state & QStyle::State_Selected,
                 option.state & QStyle::State_HasFocus, option.font);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kItemHeight};
    }
};

// The list opens under the control as a plain list of at most maxVisibleItems rows, not as
// a menu over the control, whatever the desktop style prefers.
class ListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

int64_t SteadyMilliseconds() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

TDropDownList::TDropDownList(QWidget* parent) : QComboBox(parent), Clock(SteadyMilliseconds) {
    setEditable(false);
    auto* popupStyle = new ListPopupStyle;  // follows the application style
    popupStyle->setParent(this);
    setStyle(popupStyle);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setItemDelegate(new ItemDrawing(this));
    setFocusPolicy(Qt::StrongFocus);
    // Every index change that did not come from our own code is the user's.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!fromCode_ && OnChange) OnChange();
    });
}

void TDropDownList::AddItem(const std::string& text) {
    // QComboBox selects the first item added to an empty box; the list keeps "none".
    const int keep = currentIndex();
    fromCode_ = true;
    addItem(ToUnicode(text));
    setCurrentIndex(keep);
    fromCode_ = false;
}

void TDropDownList::ClearItems() {
    fromCode_ = true;
    clear();
    fromCode_ = false;
    prefix_.clear();
}

std::string TDropDownList::Item(int i) const {
    if (i < 0 || i >= count()) return {};
    return FromUnicode(itemText(i));
}

void TDropDownList::SetItemIndex(int i) {
    fromCode_ = true;
    setCurrentIndex(i >= 0 && i < count() ? i : -1);
    fromCode_ = false;
}

std::string TDropDownList::Text() const { return Item(currentIndex()); }

QSize TDropDownList::sizeHint() const { return {QComboBox::sizeHint().width(), kClosedHeight}; }
QSize TDropDownList::minimumSizeHint() const {
    return {QComboBox::minimumSizeHint().width(), kClosedHeight};
}

void TDropDownList::showPopup() {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (!popup || popup == window()) return;
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // An empty list still opens, one item high (QComboBox shows nothing for it).
    if (count() == 0) {
        popup->setGeometry(QRect(below, QSize(width(), kItemHeight + 2)));
        popup->show();
        return;
    }
    // Right under the control (the style overlaps it by a pixel), unless it opened above.
    if (popup->y() >= mapToGlobal(QPoint(0, 0)).y()) popup->move(popup->x(), below.y());
}

void TDropDownList::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    field.setHeight(std::min(field.height(), std::max(kItemHeight, height() - 2 * field.top())));
    const int index = currentIndex();
    const QString text = index >= 0 ? itemText(index) : QString();
    // The selection field of a focused list is drawn as a selected, focused item.
    DrawItem(p, field, index >= 0 ? &text : nullptr, hasFocus(), hasFocus(), font());
}

int TDropDownList::FirstItemStartingWith(const std::string& prefix) const {
    for (int i = 0; i < count(); ++i) {
        const std::string item = Item(i);
        if (item.size() >= prefix.size() &&
            SameText(std::string_view(item).substr(0, prefix.size()), prefix))
            return i;
    }
    return -1;
}

void TDropDownList::UserSelected(int index) {
    fromCode_ = true;
    setCurrentIndex(index);
    fromCode_ = false;
    if (OnChange) OnChange();
}

void TDropDownList::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    const bool backspace = event->key() == Qt::Key_Backspace;
    const bool printable =
        typed.size() == 1 && typed[0].unicode() >= 0x20 && typed[0].unicode() != 0x7f;
    if (mods != Qt::NoModifier || (!backspace && !printable)) {
        QComboBox::keyPressEvent(event);  // arrows, Home, End, PgUp, PgDn, F4, Alt+Down
        return;
    }
    event->accept();
    const int64_t now = Clock();
    if (now - lastKey_ >= kTypeAheadPause) prefix_.clear();
    lastKey_ = now;
    if (backspace) {
        // Backspace shortens the prefix and reports a change, leaving the selection as it is.
        if (!prefix_.empty()) prefix_.pop_back();
        if (OnChange) OnChange();
        return;
    }
    const std::string letter = FromUnicode(typed);
    prefix_ += letter;
    int found = FirstItemStartingWith(prefix_);
    // As the platform's list does: when the prefix leads nowhere, the last letter alone is
    // tried and starts the prefix afresh ("b" then "z" reaches a "Z..." item).
    if (found < 0 && prefix_ != letter) {
        found = FirstItemStartingWith(letter);
        if (found >= 0) prefix_ = letter;
    }
    // Only a move to another item is a change; a match of the selected item is just consumed.
    if (found >= 0 && found != currentIndex()) UserSelected(found);
    // A character that no item begins with does nothing visible.
}

void TDropDownList::wheelEvent(QWheelEvent* event) {
    // Only a focused list reacts to the wheel; an unfocused one leaves it to its parent.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

}  // namespace kx
