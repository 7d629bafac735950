// A caption-less panel in the button-face colour with an optional raised 1-pixel bevel
// (light top and left, shadow bottom and right). The owner lays out the children inside
// ClientInset().
#pragma once
#include <QWidget>

namespace kx {

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(bool raisedBevel, QWidget* parent = nullptr);
    int ClientInset() const { return raised_ ? 1 : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool raised_;
};

}  // namespace kx
