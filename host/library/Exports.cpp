// The three routines the host calls. Each runs through the guarded dispatch: no exception
// crosses into the host; errors reach the error dialog (or stderr before the library is ready).
#include "host/library/Library.h"

#include "platform/ui/Application.h"

#include <cstdio>
#include <exception>

#define VORNA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class F> void guarded(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        if (library::stage() == library::Stage::Loaded || library::stage() == library::Stage::Synchronised)
            ui::handleException(e);
        else
            std::fprintf(stderr, "vorna_inventario: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vorna_inventario: unknown error\n");
    }
}

// Loading the library starts it: application object (when the host has none) and global objects.
__attribute__((constructor)) void onLoad() {
    guarded([] { library::Startup(); });
}

} // namespace

VORNA_EXPORT void DBSync(void* /*unused*/, pg_conn* handle, void* /*unused*/) {
    guarded([&] { library::DBSync(handle); });
}

VORNA_EXPORT void Ex_F_Inventario(void* /*unused*/, unsigned char modal) {
    guarded([&] { library::Ex_F_Inventario(modal != 0); });
}

VORNA_EXPORT void LibExit() {
    guarded([] { library::LibExit(); });
}
