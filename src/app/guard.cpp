#include "guard.h"

#include "platform/dialogs.h"
#include "platform/errors.h"

#include <exception>
#include <new>

namespace kx {

void Guarded(const std::function<void()>& handler) noexcept {
    // Showing the box may itself fail (no memory left for the text); then the error is
    // dropped rather than taking the process down.
    try {
        try {
            handler();
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        } catch (const std::bad_alloc&) {
            ShowErrorBox("Out of memory");
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        } catch (...) {
            ShowErrorBox("Unknown error");
        }
    } catch (...) {}
}

}  // namespace kx
