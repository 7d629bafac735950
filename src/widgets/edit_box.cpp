#include "widgets/edit_box.h"

#include "platform/cp1251.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <limits>

namespace kx {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());  // no length limit (Qt's default is 32767)
}

std::string TEdit::Text() const { return FromUnicode(text()); }

void TEdit::Clear() { clear(); }

void TEdit::keyPressEvent(QKeyEvent* event) {
    // Only keys that produce one character reach the hook (Enter as 13, Backspace as 8,
    // Esc as 27, Ctrl+letters as control codes), as the described key-press event does.
    const QString typed = event->text();
    // Delete is an editing key, not a typed character (Qt gives it the text DEL).
    if (!OnKeyPress || typed.size() != 1 || event->key() == Qt::Key_Delete) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const std::string bytes = FromUnicode(typed);
    char key = bytes.empty() ? '\0' : bytes[0];
    const char before = key;
    OnKeyPress(key);
    if (key == 0) {
        event->accept();
        return;
    }
    if (key == before) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The hook replaced the character: the box takes the new one instead.
    QKeyEvent replaced(QEvent::KeyPress, 0, event->modifiers(),
                       ToUnicode(std::string_view(&key, 1)));
    QLineEdit::keyPressEvent(&replaced);
}

void TEdit::focusInEvent(QFocusEvent* event) {
    // Entered with the keyboard: the whole text is selected. Entered by a press: the caret
    // goes where the press was (QLineEdit places it on the press itself).
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: selectAll(); break;
        default: break;
    }
}

}  // namespace kx
