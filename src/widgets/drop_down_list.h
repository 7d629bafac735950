// A pick-only drop-down list that draws its items itself with the default item drawing
// (fill, text 2 pixels in at the rectangle's top, dotted focus rectangle), item height 13,
// up to 8 items open, and type-ahead by a case-insensitive prefix.
#pragma once
#include <QComboBox>

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TDropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownList(QWidget* parent = nullptr);

    void AddItem(const std::string& text);  // 1251 bytes
    void ClearItems();
    int ItemCount() const { return count(); }
    std::string Item(int i) const;  // "" out of range
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int i);  // -1 = none; out of range -> none; raises nothing
    std::string Text() const;  // the shown text ("" when none)

    std::function<void()> OnChange;  // raised only by the user

    // Milliseconds of a monotonic clock; tests replace it to step time by hand.
    std::function<int64_t()> Clock;
    static constexpr int64_t kTypeAheadPause = 500;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UserSelected(int index);
    int FirstItemStartingWith(const std::string& prefix) const;  // -1 when none

    std::string prefix_;   // typed so far, 1251 bytes
    int64_t lastKey_ = 0;  // time of the last typed character
    bool fromCode_ = false;
};

}  // namespace kx
