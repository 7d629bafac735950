// A single-line edit box with a key-press hook that sees the typed character (1251 byte)
// before the box does: the hook may change it, or set it to 0 to swallow the key.
#pragma once
#include <QLineEdit>

#include <functional>
#include <string>

namespace kx {

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    std::function<void(char& key)> OnKeyPress;
    std::string Text() const;  // 1251 bytes
    void Clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace kx
